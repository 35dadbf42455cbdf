#!/usr/bin/env python3
"""The documents: every ```json block of the READMEs is valid JSON, the
README names the project version, the archives' README.txt names every
program and every control command of the simulated client, and the
library's guide names every installed header.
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

# The archives' README.txt names every program of the archives and every
# control command sim/README.md documents.
users = (root / "docs/README.txt").read_text(encoding="utf-8")
cmake = (root / "CMakeLists.txt").read_text(encoding="utf-8")
programs = re.search(r"set\(CORVIX_PACKAGED_PROGRAMS ([^)]*)\)", cmake).group(1).split()
for program in programs:
    if program + ".exe" not in users:
        failed.append(f"docs/README.txt: does not name {program}.exe")
sim_readme = (root / "sim/README.md").read_text(encoding="utf-8")
commands = re.findall(r"^\| `([a-zA-Z.]+)` \|", sim_readme.split("## Control channel", 1)[1].split("\n### ", 1)[0], re.M)
if not commands:
    failed.append("sim/README.md: no control commands found")
for command in commands:
    if not re.search(rf"^  {re.escape(command)}\b", users, re.M):
        failed.append(f"docs/README.txt: does not describe CorvixSimCtl's command {command}")
if any(len(line) > 79 for line in users.splitlines()):
    failed.append("docs/README.txt: lines longer than 79 characters")

# The library's guide names every installed header.
internal = re.search(r"set\(CORVIX_INTERNAL_HEADERS ([^)]*)\)", cmake).group(1).split()
guide = (root / "docs/library.md").read_text(encoding="utf-8")
for folder in ["text", "platform", "local", "aol"]:
    for header in sorted((root / folder).glob("*.h")):
        name = f"{folder}/{header.name}"
        if name not in internal and name not in guide and f"`{header.name}`" not in guide:
            failed.append(f"docs/library.md: does not name {name}")
for f in failed:
    print(f, file=sys.stderr)
sys.exit(1 if failed else 0)
