#!/usr/bin/env python3
"""The documents' examples: every ```json block of the READMEs is valid
JSON, and the README names the project version.
Usage: docs_test.py SOURCE_DIR VERSION"""
import json
import pathlib
import re
import sys

root, version = pathlib.Path(sys.argv[1]), sys.argv[2]
failed = []
for doc in ["README.md", "sim/README.md"]:
    text = (root / doc).read_text(encoding="utf-8")
    blocks = re.findall(r"^```json\n(.*?)^```", text, re.S | re.M)
    if doc == "sim/README.md" and not blocks:
        failed.append(f"{doc}: no JSON examples found")
    for n, block in enumerate(blocks, 1):
        try:
            json.loads(block)
        except json.JSONDecodeError as e:
            failed.append(f"{doc}: JSON example {n}: {e}")

readme = (root / "README.md").read_text(encoding="utf-8")
if f"Version {version}" not in readme:
    failed.append(f"README.md: does not say \"Version {version}\" (the project version)")
for f in failed:
    print(f, file=sys.stderr)
sys.exit(1 if failed else 0)
