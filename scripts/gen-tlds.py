#!/usr/bin/env python3
"""Writes assets/data/tlds.txt: the top-level domains of the ICANN section of the public
suffix list (Debian package `publicsuffix`), lower-case ASCII labels only, one per line.

Run once when the list should be refreshed and commit the result; the build never runs it.
"""
import pathlib
import sys

source = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/publicsuffix/public_suffix_list.dat")
target = pathlib.Path(__file__).resolve().parent.parent / "assets" / "data" / "tlds.txt"

labels = set()
in_icann = False
for line in source.read_text(encoding="utf-8").splitlines():
    line = line.strip()
    if "===BEGIN ICANN DOMAINS===" in line:
        in_icann = True
    elif "===END ICANN DOMAINS===" in line:
        in_icann = False
    if not in_icann or not line or line.startswith("//"):
        continue
    label = line.split()[0].lstrip("!").split(".")[-1].lower()
    if label.isascii() and label.isalpha():
        labels.add(label)

target.parent.mkdir(parents=True, exist_ok=True)
target.write_text("".join(f"{label}\n" for label in sorted(labels)), encoding="ascii")
print(f"{len(labels)} labels written to {target}")
