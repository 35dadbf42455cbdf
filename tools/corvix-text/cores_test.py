#!/usr/bin/env python3
"""corvix-text pinned to one processor and to two (taskset), from a file and
from a pipe: for every command, its output is the library's call on the
whole text (text_write_baseline --raw), with corvix-text's conversions made
plainly around it.
    python3 cores_test.py CORVIX_TEXT TEXT_WRITE_BASELINE"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BINARY = BASELINE = None


def chat(size):
    rng = random.Random(11)
    words = ["idle", "chat", "caf\u00e9", "gr\u00fc\u00dfe", "hello", "HeLLo", "d\u00e9j\u00e0", "|", "/", "\\",
             "\u00af\u00af\u00af", "___", "(x)", "{y}", "\u20ac", "\u212a", "\u017f", "  |", "|   ", " '"]
    lines, n = [], 0
    while n < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(1, 14)))
        line += rng.choice(["\n", "\r\n", "\n", "\n\n"])
        lines.append(line)
        n += len(line)
    return "".join(lines).encode()


INPUTS = {
    "chat": b"\xef\xbb\xbf" + chat(600 << 10),
    "long lines": (("x|" * 40000 + "\u00af\u00af\u00af\n").encode() * 12) + b"\r\n",
    "lone CRs": b"a\rb\r\r\n|c\n\r" * 30000 + b"\r",
}


def commands():
    listed = subprocess.run([BINARY, "list"], capture_output=True, check=True).stdout.decode().split("\n")
    found, kind = [], None
    for line in listed:
        if line.endswith(":"):
            kind = {"fades:": "fade", "decorations:": "decorate", "styles:": "style"}[line]
        elif line.strip() and (kind != "fade" or line.strip() in ("FadeBlackGreenBlack", "FadeBlackRed")):
            found.append((kind, line.strip()))
    return found + [("replace", "hello", "goodbye"), ("replace", "K", "[k]"), ("replace", "\u00e9", "e"),
                    ("replace", "| ", "")]


def plain(data):
    """The text as corvix-text reads standard input by default."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    if data.endswith(b"\n"):
        data = data[:-2] if data.endswith(b"\r\n") else data[:-1]
    out = bytearray()
    for k, b in enumerate(data):
        if b == 0x0A and (k == 0 or data[k - 1] != 0x0D):
            out += b"\r"
        out.append(b)
    return bytes(out)


def output_of(result, raw, fade):
    if raw:
        return result
    if fade:  # the CR of each CR LF is left out, its tag kept
        return re.sub(rb"\r(<Font Color=#[0-9A-F]{6}>\n)", rb"\1", result) + b"\n"
    return result.replace(b"\r\n", b"\n") + b"\n"


@unittest.skipUnless(shutil.which("taskset") and len(os.sched_getaffinity(0)) >= 2, "needs taskset and two processors")
class Cores(unittest.TestCase):
    def test_pinned_outputs_are_the_librarys(self):
        cpus = sorted(os.sched_getaffinity(0))
        pins = {"one processor": str(cpus[0]), "two processors": f"{cpus[0]},{cpus[1]}"}
        faults = []
        with tempfile.TemporaryDirectory() as d:
            for name, data in INPUTS.items():
                path, text_path = os.path.join(d, "in"), os.path.join(d, "text")
                with open(path, "wb") as f:
                    f.write(data)
                with open(text_path, "wb") as f:
                    f.write(plain(data))
                for command in commands():
                    op, args = command[0], [a.encode() for a in command[1:]]
                    for raw in (False, True):
                        lib = os.path.join(d, "lib")
                        p = subprocess.run([BASELINE, "--raw", op, *args, path if raw else text_path, lib],
                                           capture_output=True)
                        self.assertEqual(p.returncode, 0, (command, p.stderr))
                        with open(lib, "rb") as f:
                            expected = output_of(f.read(), raw, op == "fade")
                        for pin, cpu in pins.items():
                            for pipe in (False, True):
                                argv = ["taskset", "-c", cpu, BINARY, op, *args] + (["--raw"] if raw else [])
                                with open(path, "rb") as f:
                                    source = {"input": data} if pipe else {"stdin": f}
                                    p = subprocess.run(argv, capture_output=True, timeout=60, **source)
                                if p.returncode != 0 or p.stdout != expected:
                                    faults.append((name, command, raw, pin, "pipe" if pipe else "file",
                                                   p.returncode, p.stderr[-200:]))
        self.assertEqual(faults, [])


if __name__ == "__main__":
    BINARY, BASELINE = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=1)
