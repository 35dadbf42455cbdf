#!/usr/bin/env python3
"""corvix-text under a limit of its address space (ulimit -v), swept in small
steps for every command, with standard input from a file and from a pipe:
each run ends 0 with the output of a run without a limit, or 1 with "out of
memory" and at most the beginning of that output, cut short (never killed by
a signal, never another status).
    python3 memory_test.py BINARY"""
import os
import random
import resource
import subprocess
import sys
import tempfile
import unittest

BINARY = None
COMMANDS = [
    ("list",),
    ("fade", "FadeBlackGreenBlack"),
    ("decorate", "DotStrokes"),
    ("decorate", "ShadeStrokes"),
    ("style", "MirrorText"),
    ("style", "FlipText"),
    ("replace", "hello", "goodbye"),
    ("replace", "k", "x"),  # its case partners are not all ASCII
    ("decorate", "OverlineDegrees", "--raw"),
    ("style", "IndentLines", "--preview"),
]
STEP_KB = 1024  # the step of the sweep; each command's begins at another point within it
SUCCESSES = 3   # a command's sweep ends after this many successes in a row


def chat(size):
    rng = random.Random(7)
    words = ["idle", "chat", "caf\u00e9", "gr\u00fc\u00dfe", "hello", "Hello", "\u00e0 bient\u00f4t",
             "|", "/", "\\", "\u00af\u00af\u00af", "___", "\u20ac", "\u212a"]
    out, n = [], 0
    while n < size:
        line = (" ".join(rng.choice(words) for _ in range(12)) + "\n").encode()
        out.append(line)
        n += len(line)
    return b"".join(out)


def run(args, path, pipe, limit_kb=None):
    def limit():
        if limit_kb is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit_kb << 10, limit_kb << 10))
    with open(path, "rb") as f:
        data = f.read() if pipe else None
        f.seek(0)
        source = {"input": data} if pipe else {"stdin": f}
        p = subprocess.run([BINARY, *args], capture_output=True, timeout=60, preexec_fn=limit, **source)
    return p.returncode, p.stdout, p.stderr


class MemoryLimit(unittest.TestCase):
    def test_sweep(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "in.txt")
            with open(path, "wb") as f:
                f.write(chat(3 << 20))
            # The lowest limit at which the program starts at all.
            low = 1024
            while run(("--version",), path, False, low)[0] != 0:
                low += 512
                self.assertLess(low, 1 << 20, "does not start")
            faults = []
            for k, args in enumerate(COMMANDS):
                for pipe in (False, True):
                    rc, whole, err = run(args, path, pipe)
                    self.assertEqual(rc, 0, (args, err))
                    limit, successes = low + (2 * k + pipe) * 389 % STEP_KB, 0
                    while successes < SUCCESSES:
                        rc, out, err = run(args, path, pipe, limit)
                        what = (args, "pipe" if pipe else "file", limit, rc, err[-200:])
                        if rc == 0:
                            sound = out == whole
                            successes += 1
                        else:
                            sound = (rc == 1 and b"out of memory" in err and len(out) < len(whole)
                                     and whole.startswith(out) and (len(whole) >= 1 << 20 or out == b""))
                            successes = 0
                        if not sound:
                            faults.append(what)
                        limit += STEP_KB
                        self.assertLess(limit, 2 << 20, what)
            self.assertEqual(faults, [])


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=1)
