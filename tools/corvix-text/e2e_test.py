#!/usr/bin/env python3
"""corvix-text end to end, through the built binary: python3 e2e_test.py BINARY"""
import os
import resource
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

    def test_failed_write(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        for args in (("fade", "FadeBlackRed", "x" * 100000), ("list",), ("style", "MirrorText", "ab")):
            with open("/dev/full", "wb") as full:
                p = subprocess.run([BINARY, *args], stdout=full, stderr=subprocess.PIPE, timeout=30)
            self.assertEqual(p.returncode, 1, args)
            self.assertIn(b"cannot write", p.stderr)

    def test_help_and_version_that_cannot_be_written(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        for args in (("--help",), ("--version",), ("style", "--help")):
            with open("/dev/full", "wb") as full:
                p = subprocess.run([BINARY, *args], stdout=full, stderr=subprocess.PIPE, timeout=30)
            self.assertEqual(p.returncode, 1, args)
            self.assertIn(b"cannot write", p.stderr)
        p = subprocess.run([BINARY, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30,
                           pass_fds=(), close_fds=True, preexec_fn=lambda: os.close(1))
        self.assertEqual(p.returncode, 1)

    def test_out_of_memory(self):
        # FlipText holds its text: 30 MB of input needs 60 MB as UTF-16, more
        # than the address space it is given.
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (48 << 20, 48 << 20))
        p = subprocess.run([BINARY, "style", "FlipText"], input=b"ab\n" * (10 << 20), capture_output=True,
                           timeout=60, preexec_fn=limit)
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertIn(b"out of memory", p.stderr)
        self.assertEqual(p.stdout, b"")

    def test_threads(self):
        text = b"hello |\n" * 100000
        whole = run("decorate", "DotStrokes", stdin=text)
        self.assertEqual(whole[0], 0)
        for n in ("0", "1", "3"):
            self.assertEqual(run("decorate", "DotStrokes", "--threads", n, stdin=text), whole, n)
        rc, out, err = run("replace", "a", "b", "--threads", "9", "a")
        self.assertEqual((rc, out), (2, b""))
        self.assertIn(b"--threads", err)

    def test_names_shown_escaped(self):
        for args in (("style", "Mirror\x1b[2JText", "x"), ("fade\x1b]0;x\x07", "x"),
                     ("decorate", "A\u009bB", "x"), ("style", "--raw\x1b[31m", "x")):
            rc, out, err = run(*[a.encode("utf-8", "surrogateescape") for a in args])
            self.assertEqual((rc, out), (2, b""), args)
            self.assertNotIn(b"\x1b", err, args)
            self.assertNotIn("\u009b".encode(), err, args)
            self.assertTrue(b"\\x1B" in err or b"\\u009B" in err, err)

    def test_refused_far_into_a_stream(self):
        # The offset counts the whole input; what was written is the result's
        # beginning, without the final line feed.
        text = b"hello " * 500000 + "\U0001F600".encode()
        rc, out, err = run("replace", "hello", "bye", stdin=text)
        self.assertEqual(rc, 2)
        self.assertIn(b"at byte 3000000", err)
        self.assertTrue(b"bye bye".startswith(out[:7]) and not out.endswith(b"\n"))

    def test_multi_line_fade(self):
        rc, out, _ = run("fade", "FadeBlackRed", stdin=b"ab\ncd\n")
        self.assertEqual(rc, 0)
        self.assertNotIn(b"\r", out)
        lines = out.split(b"\n")
        self.assertEqual(len(lines), 3)  # two lines, each ended by LF
        self.assertEqual(lines[2], b"")
        self.assertEqual(out.count(b"<Font Color=#"), 6)  # a, b, CR, LF, c, d
        self.assertTrue(lines[0].endswith(b">b<Font Color=#800000><Font Color=#AA0000>"), lines[0])
        self.assertTrue(lines[1].startswith(b"<Font Color=#D40000>c"), lines[1])
        # --raw keeps the CR LF, and --preview shows two lines.
        self.assertEqual(run("fade", "FadeBlackRed", "--raw", stdin=b"ab\r\ncd")[1].count(b"\r\n"), 0)
        self.assertIn(b"\r<Font", run("fade", "FadeBlackRed", "--raw", stdin=b"ab\r\ncd")[1])
        rc, out, _ = run("fade", "FadeBlackRed", "--preview", stdin=b"ab\ncd\n")
        self.assertEqual(rc, 0)
        self.assertEqual(out.count(b"\n"), 2)
        self.assertNotIn(b"\r", out)

    def test_file_and_pipe_agree(self):
        # Standard input from a file is read in pieces, twice; the pieces must
        # never cut a character, whatever its width.
        text = "\ufeff" + "x\u00e9\u20ac" * 300001 + "\nab\r\ncd\n"
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "in.txt")
            with open(path, "wb") as f:
                f.write(text.encode())
            for extra in ((), ("--raw",)):
                with open(path, "rb") as f:
                    p = subprocess.run([BINARY, "fade", "FadeBlackGreenBlack", *extra], stdin=f,
                                       capture_output=True, timeout=60)
                self.assertEqual(p.returncode, 0, p.stderr)
                piped = run("fade", "FadeBlackGreenBlack", *extra, stdin=text.encode())
                self.assertEqual(p.stdout, piped[1], extra)
                # By default: no mark, no final line feed, CR LF "ab" CR LF "cd".
                # Raw: the mark, LF "ab" CR LF "cd" LF.
                units = 3 * 300001 + (9 if extra else 8)
                self.assertEqual(p.stdout.count(b"<Font Color=#"), units, extra)

    def test_byte_order_mark(self):
        bom = b"\xef\xbb\xbf"
        self.assertEqual(run("style", "MirrorText", stdin=bom + b"ab\n")[1], b"ba\n")
        self.assertEqual(run("fade", "FadeBlackRed", stdin=bom + b"ab\n")[1].count(b"<Font"), 2)
        self.assertEqual(run("fade", "FadeBlackRed", "--raw", stdin=bom + b"ab")[1].count(b"<Font"), 3)
        rc, _, err = run("style", "MirrorText", stdin=bom + b"a\xff")
        self.assertEqual(rc, 2)
        self.assertIn(b"at byte 4", err)  # offsets count the mark

    def test_outside_basic_plane(self):
        smile = "\U0001F600".encode()
        for args, stdin in ((("fade", "FadeBlackRed"), b"a" + smile + b"\n"),
                            (("style", "MirrorText", b"a" + smile), b""),
                            (("replace", smile, b"x", b"a"), b"")):
            rc, out, err = run(*args, stdin=stdin)
            self.assertEqual((rc, out), (2, b""), args)
            self.assertIn(b"basic plane", err)
        self.assertIn(b"at byte 1", run("fade", "FadeBlackRed", stdin=b"a" + smile)[2])
        self.assertIn(b"basic plane", run("--help")[1])

    def test_command_line(self):
        rc, out, _ = run("--help")
        self.assertEqual(rc, 0)
        self.assertIn(b"Usage: corvix-text", out)
        rc, out, err = run("fadde", "FadeBlackRed", "x")
        self.assertEqual((rc, out), (2, b""))
        self.assertIn(b"unknown command fadde", err)
        rc, out, _ = run("--version")
        self.assertEqual(rc, 0)
        self.assertRegex(out.decode(), r"^corvix-text \d+\.\d+")
        self.assertEqual(run("style", "MirrorText", "--", "-ab")[1], b"ba-\n")
        self.assertEqual(run("replace", "--", "-a", "b", "-a-")[1], b"b-\n")


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=1)
