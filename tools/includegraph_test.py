#!/usr/bin/env python3
"""The include-layer check on small trees: what passes, what fails and what it prints."""
import os
import subprocess
import sys
import tempfile

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "includegraph.py")

LAYERS = "# lowest first\nbase\ncore\ngame net\n"

# Each case: the files of the tree, the listed upward edges, whether the check passes, and texts
# its output must hold.
CASES = [
    ("downward includes only",
     {"base/a.h": "", "core/b.cpp": '#include "a.h"\n', "game/c.cpp": '#include "b.h"\n#include "a.h"\n',
      "core/b.h": ""}, "", True, ["0 upward edges"]),
    ("a new upward include fails and is named with its file",
     {"base/a.h": '#include "b.h"\n', "core/b.h": ""}, "", False,
     ["new upward include base -> core:", "src/base/a.h includes b.h"]),
    ("a listed upward include passes",
     {"base/a.h": '#include "b.h"\n', "core/b.h": ""}, "base -> core\n", True, ["1 upward edges"]),
    ("a listed edge that is gone must leave the list",
     {"base/a.h": "", "core/b.h": ""}, "base -> core\n", False, ["base -> core no longer goes up"]),
    ("peers on one line do not include each other",
     {"game/g.h": '#include "n.h"\n', "net/n.h": ""}, "", False, ["new upward include game -> net"]),
    ("a folder missing from the order is never below",
     {"base/a.h": "", "extra/x.cpp": '#include "a.h"\n'}, "", False, ["new upward include extra -> base"]),
    ("a subfolder belongs to its folder and a quoted path beside the file resolves there",
     {"core/sub/s.h": '#include "../b.h"\n', "core/b.h": "", "base/b.h": ""}, "", True, ["0 upward edges"]),
]


def run(files, edges):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "tools"))
        with open(os.path.join(root, "tools", "layers.txt"), "w") as f:
            f.write(LAYERS)
        with open(os.path.join(root, "tools", "upward-edges.txt"), "w") as f:
            f.write(edges)
        for name, text in files.items():
            path = os.path.join(root, "src", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        env = dict(os.environ, TARVEL_ROOT=root)
        r = subprocess.run([sys.executable, TOOL, "check"], env=env, capture_output=True, text=True)
        return r.returncode == 0, r.stdout


def main():
    failed = 0
    for name, files, edges, passes, texts in CASES:
        ok, out = run(files, edges)
        wrong = [t for t in texts if t not in out]
        if ok != passes or wrong:
            failed += 1
            print(f"FAILED: {name}: passed {ok}, expected {passes}; missing {wrong}\n{out}")
    print(f"{len(CASES) - failed} of {len(CASES)} cases as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
