#!/usr/bin/env bash
# Installs every Debian package Tarvel needs, then builds the release configuration in build/.
set -euo pipefail
cd "$(dirname "$0")"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
	build-essential g++ cmake ninja-build pkg-config
	googletest libgtest-dev libgmock-dev libbenchmark-dev
	zlib1g-dev libbz2-dev liblzma-dev lzma-dev
	libsdl2-dev libsndfile1-dev
	libgme-dev libopenmpt-dev
	zip python3
	lemon ccache
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel
