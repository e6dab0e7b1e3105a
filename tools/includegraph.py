#!/usr/bin/env python3
"""The folder include graph of src/ against the layer order in tools/layers.txt.

Every `#include "name"` of a source or header file is resolved the way the compiler does: first
beside the including file, then by bare name in the source folders. An edge from folder A to folder
B is upward when B is not below A in the layer order. Those edges may only be the ones listed in
tools/upward-edges.txt: the check fails on any edge not in the list (and names the files that make
it), and on a listed edge that is gone, so that the list only shrinks as the code is cleaned.

  includegraph.py check          compare the source tree with the list (the test suite runs this)
  includegraph.py write          rewrite the list from the source tree (after removing edges)
  includegraph.py edges FOLDER   print every folder edge of FOLDER with a file that makes it
"""
import os
import re
import sys

# The tree to look at: this one, or another one named by TARVEL_ROOT (the checker's own test).
ROOT = os.environ.get("TARVEL_ROOT") or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
LAYERS = os.path.join(ROOT, "tools", "layers.txt")
EDGES = os.path.join(ROOT, "tools", "upward-edges.txt")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_lines(path):
    """The lines of a list file without comments and blank lines."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                out.append(line)
    return out


def read_layers():
    """Folder -> rank: the line of tools/layers.txt it is on."""
    rank = {}
    for n, line in enumerate(read_lines(LAYERS)):
        for folder in line.split():
            rank[folder] = n
    return rank


def folder_of(path):
    rel = os.path.relpath(path, SRC)
    d = os.path.dirname(rel)
    # A subfolder (posix/sdl) belongs to the library of its parent.
    return d.split(os.sep)[0] if d else ""


def scan(rank):
    """Every source file's folder include edges: {(from, to): [file that makes it, ...]}."""
    files = []
    byname = {}
    for dirpath, _, names in os.walk(SRC):
        for name in names:
            if name.endswith((".cpp", ".h", ".c", ".y")):
                path = os.path.join(dirpath, name)
                files.append(path)
                byname.setdefault(name, []).append(path)
    # Bare names resolve in the order of the include path: the folders in layer order.
    for name in byname:
        byname[name].sort(key=lambda p: (rank.get(folder_of(p), 999), p))
    edges = {}
    for path in sorted(files):
        here = folder_of(path)
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                inc = m.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(path), inc))
                if os.path.exists(beside):
                    target = beside
                elif os.path.basename(inc) in byname and "/" not in inc:
                    target = byname[inc][0]
                elif os.path.exists(os.path.join(SRC, inc)):
                    target = os.path.join(SRC, inc)
                else:
                    continue  # generated or outside the engine
                there = folder_of(target)
                if there and there != here:
                    edges.setdefault((here, there), []).append(
                        (os.path.relpath(path, ROOT), os.path.basename(target)))
    return edges


def upward(rank, edges):
    """The edges the layer order does not allow: to a folder not below. A folder missing from the
    order is never below anything."""
    return {(a, b): uses for (a, b), uses in edges.items()
            if a not in rank or b not in rank or rank[b] >= rank[a]}


def main(argv):
    rank = read_layers()
    edges = scan(rank)
    up = upward(rank, edges)
    cmd = argv[1] if len(argv) > 1 else "check"
    if cmd == "write":
        with open(EDGES, "w", encoding="utf-8") as f:
            f.write("# Includes that go up the layer order of layers.txt, one folder edge a line, sorted.\n"
                    "# Written by includegraph.py write; the test suite fails on an edge not listed here.\n")
            for a, b in sorted(up):
                f.write(f"{a} -> {b}\n")
        print(f"{len(up)} upward edges written to {os.path.relpath(EDGES, ROOT)}")
        return 0
    if cmd == "edges":
        for (a, b), uses in sorted(edges.items()):
            if a == argv[2]:
                mark = "UP  " if (a, b) in up else "    "
                print(f"{mark}{a} -> {b}: " + ", ".join(sorted({f'{p} ({h})' for p, h in uses})))
        return 0
    listed = set()
    for line in read_lines(EDGES):
        a, _, b = line.partition("->")
        listed.add((a.strip(), b.strip()))
    bad = 0
    for (a, b), uses in sorted(up.items()):
        if (a, b) not in listed:
            bad += 1
            print(f"new upward include {a} -> {b}:")
            for p, h in sorted(set(uses)):
                print(f"    {p} includes {h}")
    for a, b in sorted(listed - set(up)):
        bad += 1
        print(f"{a} -> {b} no longer goes up: remove it from tools/upward-edges.txt "
              "(or run tools/includegraph.py write)")
    if bad:
        print(f"{bad} difference(s) between the include graph and tools/upward-edges.txt")
        return 1
    print(f"{len(up)} upward edges, all listed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
