#!/usr/bin/env python3
"""Every function name the C interface's guide and examples use is one
corvix.dll exports, and every constant they use is one corvix.h defines.
Usage: capi_names_check.py OBJDUMP DLL HEADER FILE..."""
import re
import subprocess
import sys

objdump, dll, header, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
table = subprocess.run([objdump, "-p", dll], capture_output=True, text=True, check=True).stdout
exported = set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)$", table.split("[Ordinal/Name Pointer] Table", 1)[1], re.M))
defined = set(re.findall(r"^#define (CORVIX_[A-Z0-9_]+)", open(header, encoding="utf-8").read(), re.M))
failed = []
if not exported:
    failed.append(f"{dll}: no exports read")
for path in files:
    text = open(path, encoding="utf-8").read()
    functions = set(re.findall(r"(?<![A-Za-z0-9_])corvix_[a-z0-9_]+", text))
    constants = set(re.findall(r"(?<![A-Za-z0-9_])CORVIX_[A-Z0-9_]+", text))
    if not functions:
        failed.append(f"{path}: uses no function of corvix.dll")
    failed += [f"{path}: {name} is not exported by corvix.dll" for name in sorted(functions - exported)]
    failed += [f"{path}: {name} is not defined in corvix.h" for name in sorted(constants - defined)]
for line in failed:
    print("FAILED:", line)
print(f"{len(files)} files checked" if not failed else "capi_names_check: FAILED")
sys.exit(1 if failed else 0)
