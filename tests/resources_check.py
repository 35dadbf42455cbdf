#!/usr/bin/env python3
"""The resources of the programs of an unpacked archive, read back from the
files: each has the program's icon, a version resource saying VERSION with
LICENSE's copyright line, and a manifest (asInvoker, Windows 7 to 11, its
DPI awareness; Common Controls 6 for the programs with windows of Corvix's
own).
Usage: resources_check.py WINDRES DIR VERSION"""
import pathlib
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

windres, folder, version = sys.argv[1:4]
# Each program's DPI awareness: Corvix Idle's windows are laid out in twips
# at the real DPI, the simulated client's in pixels.
programs = {"CorvixIdle": "system", "CorvixSpy": "system", "CorvixSim": None,
            "CorvixSimCtl": "system", "corvix-text": "system"}
# The programs whose manifest asks for Common Controls 6.
controls6 = {"CorvixIdle", "CorvixSpy"}
license_text = (pathlib.Path(__file__).resolve().parent.parent / "LICENSE").read_text(encoding="utf-8")
copyright_line = next(l for l in license_text.splitlines() if l.startswith("Copyright "))
os_ids = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
          "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
      "c": "urn:schemas-microsoft-com:compatibility.v1",
      "w5": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
      "w16": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
failed = []

def resource(rc, name, kind):
    """The body of resource NAME of KIND in windres's decompiled script."""
    m = re.search(rf"^{name} {kind}\b.*?\nBEGIN\n(.*?)^END", rc, re.S | re.M)
    return m.group(1) if m else None

for program, dpi in programs.items():
    exe = f"{folder}/{program}.exe"
    rc = subprocess.run([windres, "-i", exe, "-O", "rc"], capture_output=True, text=True, errors="replace").stdout
    fail = lambda what: failed.append(f"{exe}: {what}")
    if not re.search(r"^101 14 /\* RT_GROUP_ICON \*/", rc, re.M):
        fail("no icon")
    major, minor, patch = version.split(".")
    if not re.search(rf"^ FILEVERSION {major}, {minor}, {patch}, 0$", rc, re.M):
        fail(f"the version resource's FILEVERSION is not {version}")
    for key, value in (("FileVersion", version), ("ProductVersion", version),
                       ("OriginalFilename", program + ".exe"), ("LegalCopyright", copyright_line)):
        if f'VALUE "{key}", "{value}"' not in rc:
            fail(f'the version resource lacks {key} "{value}"')
    body = resource(rc, 1, 24)
    if body is None:
        fail("no manifest")
        continue
    text = "".join(bytes(s.replace('""', '"'), "latin-1").decode("unicode_escape")
                   for s in re.findall(r'^\s*"(.*)"$', body, re.M))
    try:
        m = ET.fromstring(text.encode("utf-8"))
    except ET.ParseError as e:
        fail(f"the manifest is not XML: {e}")
        continue
    level = m.find("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", ns)
    if level is None or level.get("level") != "asInvoker":
        fail("the manifest does not ask to run asInvoker")
    ids = {e.get("Id") for e in m.findall("c:compatibility/c:application/c:supportedOS", ns)}
    if ids != os_ids:
        fail(f"the manifest's supported Windows versions are {sorted(ids)}")
    settings = "v3:application/v3:windowsSettings/"
    aware = m.find(settings + "w5:dpiAware", ns)
    awareness = m.find(settings + "w16:dpiAwareness", ns)
    have = (aware.text if aware is not None else None, awareness.text if awareness is not None else None)
    want = ("true", "system") if dpi == "system" else (None, None)
    if have != want:
        fail(f"the manifest's DPI awareness is {have}, not {want}")
    common = [e for e in m.findall("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
              if e.get("name") == "Microsoft.Windows.Common-Controls" and e.get("version") == "6.0.0.0"]
    if bool(common) != (program in controls6):
        fail("the manifest " + ("does not ask" if program in controls6 else "asks") + " for Common Controls 6")
for f in failed:
    print(f, file=sys.stderr)
sys.exit(1 if failed else 0)
