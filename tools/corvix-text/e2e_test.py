#!/usr/bin/env python3
"""corvix-text end to end, through the built binary: python3 e2e_test.py BINARY"""
import os
import subprocess
import sys
import tempfile
import unittest

BINARY = None
HELLO = ("<Font Color=#006600>H<Font Color=#00CC00>e<Font Color=#00CC00>l"
         "<Font Color=#006600>l<Font Color=#000000>o")


def run(*args, stdin=b""):
    p = subprocess.run([BINARY, *args], input=stdin, capture_output=True, timeout=30)
    return p.returncode, p.stdout, p.stderr


class CorvixText(unittest.TestCase):
    def test_argument_text(self):
        self.assertEqual(run("fade", "FadeBlackGreenBlack", "Hello"), (0, (HELLO + "\n").encode(), b""))
        rc, out, _ = run("fade", "fadeblackgreenblack", "He", "llo")  # joined by a blank, any case
        self.assertEqual(rc, 0)
        self.assertEqual(out.count(b"<Font Color=#"), 6)
        self.assertIn(b"> <Font", out)
        self.assertEqual(run("replace", "hello", "bye", "Hello hello HELLO")[1], b"bye bye bye\n")

    def test_standard_input(self):
        self.assertEqual(run("fade", "FadeBlackGreenBlack", stdin=b"Hello\n")[1], (HELLO + "\n").encode())
        # LF becomes CR LF going in and back coming out.
        self.assertEqual(run("style", "FlipText", stdin=b"a\nb\n")[1], b"b\na\n")
        self.assertEqual(run("style", "IndentLines", stdin=b"ab\nc\n")[1], b" ab\n c\n")
        self.assertEqual(run("style", "MirrorText", stdin="(ab]\n«x\n".encode())[1], "[ba)\nx»\n".encode())
        self.assertEqual(run("decorate", "OverlineDegrees", stdin="¯¯¯\n".encode())[1], "º°°°'\n".encode())
        # Only one final line break is dropped.
        self.assertEqual(run("style", "DoubleText", stdin=b"ab\n\n")[1], b"aabb\n\n")

    def test_raw(self):
        rc, out, _ = run("fade", "FadeBlackGreenBlack", "--raw", stdin=b"Hi\n")
        self.assertEqual(rc, 0)
        self.assertEqual(out.count(b"<Font Color=#"), 3)
        self.assertTrue(out.endswith(b">\n"))  # the line feed faded as the last character
        # No CR LF conversion: a lone LF is no line break for the styles.
        self.assertEqual(run("style", "FlipText", "--raw", stdin=b"a\nb")[1], b"ab")
        self.assertEqual(run("style", "FlipText", "--raw", stdin=b"a\r\nb")[1], b"b\r\na")

    def test_unknown_name(self):
        rc, out, err = run("fade", "FadeBlakGreenBlack", "x")
        self.assertEqual(rc, 2)
        self.assertEqual(out, b"")
        self.assertEqual(err.count(b"\n"), 1)
        self.assertIn(b"FadeBlackGreenBlack", err)
        rc, _, err = run("decorate", "ShadeStroke", "x")
        self.assertEqual(rc, 2)
        self.assertIn(b"ShadeStrokes", err)
        self.assertEqual(run("style", "Nope", "x")[0], 2)

    def test_bad_utf8(self):
        rc, out, err = run("style", "MirrorText", stdin=b"ab\xffc\n")
        self.assertEqual((rc, out), (2, b""))
        self.assertIn(b"at byte 2", err)
        rc, _, err = run("fade", "FadeBlackRed", b"ok\xc3(")
        self.assertEqual(rc, 2)
        self.assertIn(b"at byte 2", err)

    def test_list_help_and_html(self):
        rc, out, _ = run("list", "fades")
        self.assertEqual(rc, 0)
        self.assertEqual(len(out.splitlines()), 74)
        self.assertEqual(len(run("list", "DECORATIONS")[1].splitlines()), 29)
        rc, out, _ = run("style", "--help")
        self.assertEqual(rc, 0)
        self.assertIn(b"--raw", out)
        with tempfile.TemporaryDirectory() as d:
            page = os.path.join(d, "page.html")
            rc, out, _ = run("fade", "FadeBlackGreenBlack", "--html", page, "Hello")
            self.assertEqual((rc, out), (0, (HELLO + "\n").encode()))
            with open(page, encoding="utf-8") as f:
                html = f.read()
            self.assertIn("<html", html.lower())
            self.assertIn("#00CC00".lower(), html.lower())
        rc, out, _ = run("fade", "FadeBlackGreenBlack", "--preview", "Hello")
        self.assertEqual(rc, 0)
        self.assertIn(b"\x1b[", out)
        self.assertNotIn(b"<Font", out)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=1)
