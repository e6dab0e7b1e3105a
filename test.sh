#!/usr/bin/env bash
# Builds (if needed) and runs the whole test suite with CTest. Extra arguments go to ctest.
# TARVEL_SANITIZE=ON ./test.sh builds and tests a separate AddressSanitizer/UBSan tree in build-san/.
set -euo pipefail
cd "$(dirname "$0")"

BUILD=build
EXTRA=()
if [ "${TARVEL_SANITIZE:-OFF}" = "ON" ]; then
	BUILD=build-san
	EXTRA=(-DTARVEL_SANITIZE=ON)
fi

if [ ! -f "$BUILD/build.ninja" ]; then
	cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${EXTRA[@]}"
fi
cmake --build "$BUILD" --parallel

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The tests' files go to a folder in memory where there is room for them (and programs written
# there may run): creating and removing thousands of small files on a journalled disk costs the
# suite much of its time.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
	[ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -ge 1048576 ]; then
	MEMTMP="$(mktemp -d /dev/shm/tarvel-tests.XXXXXX)"
	trap 'rm -rf "$MEMTMP"' EXIT
	printf '#!/bin/sh\nexit 0\n' > "$MEMTMP/runs"
	chmod 755 "$MEMTMP/runs"
	if "$MEMTMP/runs" 2> /dev/null; then
		rm -f "$MEMTMP/runs"
		export TMPDIR="$MEMTMP"
	fi
fi
cd "$BUILD"
# The end-to-end tests mostly wait on the program's clock (and start first), so more tests run at
# once than there are cores: the others use the time they leave.
ctest --output-on-failure --parallel "$(( $(nproc) * 2 + 2 ))" "$@"
