#!/usr/bin/python3
"""An ASC MHL history read with Python's own XML parser, for zanread's tests.

Usage: mhl_read.py FOLDER

Prints, as JSON, the chain file of FOLDER/ascmhl (each generation's number,
manifest and C4 id, and the C4 id of that manifest's bytes computed here:
SHA-512, then "c4" and its 88 base-58 digits) and every manifest it names:
its creator, process and hashes.
"""
import hashlib
import json
import os
import sys
import xml.etree.ElementTree as ET

MANIFEST = "{urn:ASC:MHL:v2.0}"
CHAIN = "{urn:ASC:MHL:DIRECTORY:v2.0}"
BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def c4(data):
    number = int.from_bytes(hashlib.sha512(data).digest(), "big")
    digits = ""
    while number:
        number, digit = divmod(number, 58)
        digits = BASE58[digit] + digits
    return "c4" + digits.rjust(88, "1")


def manifest(path):
    root = ET.parse(path).getroot()
    assert root.tag == MANIFEST + "hashlist" and root.get("version") == "2.0", root.tag
    creator = root.find(MANIFEST + "creatorinfo")
    tool = creator.find(MANIFEST + "tool")
    entries = []
    for entry in root.find(MANIFEST + "hashes").findall(MANIFEST + "hash"):
        file = entry.find(MANIFEST + "path")
        xxh64 = entry.find(MANIFEST + "xxh64")
        entries.append({"path": file.text, "size": int(file.get("size")),
                        "modified": file.get("lastmodificationdate"),
                        "xxh64": xxh64.text, "action": xxh64.get("action"),
                        "hashdate": xxh64.get("hashdate")})
    return {"tool": tool.text, "version": tool.get("version"),
            "creationdate": creator.find(MANIFEST + "creationdate").text,
            "hostname": creator.find(MANIFEST + "hostname").text,
            "process": root.find(MANIFEST + "processinfo").find(MANIFEST + "process").text,
            "entries": entries}


def main(folder):
    history = os.path.join(folder, "ascmhl")
    root = ET.parse(os.path.join(history, "ascmhl_chain.xml")).getroot()
    assert root.tag == CHAIN + "ascmhldirectory", root.tag
    chain = []
    manifests = {}
    for generation in root.findall(CHAIN + "hashlist"):
        name = generation.find(CHAIN + "path").text
        with open(os.path.join(history, name), "rb") as file:
            data = file.read()
        chain.append({"sequence": int(generation.get("sequencenr")), "manifest": name,
                      "c4": generation.find(CHAIN + "c4").text, "c4_of_file": c4(data)})
        manifests[name] = manifest(os.path.join(history, name))
    print(json.dumps({"chain": chain, "manifests": manifests}))


if __name__ == "__main__":
    main(sys.argv[1])
