#!/usr/bin/env python3
"""Checks a folder against the rules of the BagIt format, version 1.0.

Usage: bagit_check.py BAG
Prints every rule broken and exits with 1, or prints "valid" and exits 0.
Only sha256 manifests are supported, the only ones traximg writes.
"""
import hashlib
import os
import re
import sys

problems = []


def problem(text):
    problems.append(text)


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 16), b""):
            h.update(chunk)
    return h.hexdigest()


def decode_path(text):
    # Only CR, LF and % are percent-encoded in manifest paths.
    return text.replace("%0A", "\n").replace("%0a", "\n").replace(
        "%0D", "\r").replace("%0d", "\r").replace("%25", "%")


def read_manifest(bag, name, payload):
    listed = {}
    with open(os.path.join(bag, name), "rb") as f:
        text = f.read().decode("utf-8")
    if text and not text.endswith("\n"):
        problem(f"{name}: the last line has no line end")
    for number, line in enumerate(text.splitlines(), 1):
        m = re.fullmatch(r"([0-9a-fA-F]{64})[ \t]+(.+)", line)
        if not m:
            problem(f"{name}:{number}: not 'CHECKSUM PATH': {line!r}")
            continue
        path = decode_path(m.group(2))
        parts = path.split("/")
        if path.startswith("/") or ".." in parts or "." in parts:
            problem(f"{name}:{number}: path not relative to the bag: {path!r}")
            continue
        if payload and parts[0] != "data":
            problem(f"{name}:{number}: payload path outside data/: {path!r}")
        if not payload and parts[0] == "data":
            problem(f"{name}:{number}: tag manifest lists a payload file: {path!r}")
        if path in listed:
            problem(f"{name}:{number}: {path!r} listed twice")
        listed[path] = m.group(1).lower()
        full = os.path.join(bag, path)
        if not os.path.isfile(full):
            problem(f"{name}:{number}: {path!r} does not exist")
        elif sha256(full) != listed[path]:
            problem(f"{name}:{number}: checksum of {path!r} is wrong")
    return listed


def main(bag):
    declaration = os.path.join(bag, "bagit.txt")
    if not os.path.isfile(declaration):
        problem("no bagit.txt")
    else:
        with open(declaration, "rb") as f:
            lines = f.read().decode("utf-8").splitlines()
        if len(lines) != 2 or not re.fullmatch(r"BagIt-Version: \d+\.\d+", lines[0]) or \
                lines[1] != "Tag-File-Character-Encoding: UTF-8":
            problem(f"bagit.txt is not the two declaration lines: {lines!r}")
    data = os.path.join(bag, "data")
    if not os.path.isdir(data):
        problem("no data/ folder")
        return
    payload = set()
    octets = 0
    for root, _, files in os.walk(data):
        for name in files:
            full = os.path.join(root, name)
            payload.add(os.path.relpath(full, bag))
            octets += os.path.getsize(full)
    manifests = [n for n in os.listdir(bag) if re.fullmatch(r"manifest-[a-z0-9]+\.txt", n)]
    if not manifests:
        problem("no payload manifest")
    for name in manifests:
        if name != "manifest-sha256.txt":
            problem(f"{name}: only sha256 is checked here")
            continue
        listed = read_manifest(bag, name, True)
        for path in sorted(payload - set(listed)):
            problem(f"{name}: payload file {path!r} not listed")

    info = os.path.join(bag, "bag-info.txt")
    if os.path.isfile(info):
        with open(info, "rb") as f:
            text = f.read().decode("utf-8")
        fields = {}
        label = None
        for number, line in enumerate(text.splitlines(), 1):
            if line[:1] in (" ", "\t") and label:
                fields[label][-1] += " " + line.strip()
                continue
            m = re.fullmatch(r"([^:\s][^:]*): ?(.*)", line)
            if not m:
                problem(f"bag-info.txt:{number}: not 'Label: value': {line!r}")
                continue
            label = m.group(1)
            fields.setdefault(label, []).append(m.group(2))
        for value in fields.get("Payload-Oxum", []):
            if value != f"{octets}.{len(payload)}":
                problem(f"Payload-Oxum {value} but the payload is {octets}.{len(payload)}")
        for value in fields.get("Bagging-Date", []):
            if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", value):
                problem(f"Bagging-Date {value!r} is not YYYY-MM-DD")
        for unique in ("Payload-Oxum", "Bagging-Date", "Bag-Software-Agent"):
            if len(fields.get(unique, [])) > 1:
                problem(f"bag-info.txt: {unique} more than once")

    tag_manifests = [n for n in os.listdir(bag) if re.fullmatch(r"tagmanifest-[a-z0-9]+\.txt", n)]
    tag_files = set()
    for root, dirs, files in os.walk(bag):
        if os.path.relpath(root, bag).split("/")[0] == "data":
            continue
        for name in files:
            rel = os.path.relpath(os.path.join(root, name), bag)
            if rel not in tag_manifests:
                tag_files.add(rel)
    for name in tag_manifests:
        if name != "tagmanifest-sha256.txt":
            problem(f"{name}: only sha256 is checked here")
            continue
        listed = read_manifest(bag, name, False)
        for path in sorted(tag_files - set(listed)):
            problem(f"{name}: tag file {path!r} not listed")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1])
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print("valid")
