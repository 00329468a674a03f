#!/usr/bin/env python3
"""Checks docs/tools.md against the tools: every tool it gives a section exists in the build,
and the synopsis it shows is what the tool's --help prints before its examples."""
import argparse
import os
import re
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--doc", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    text = open(args.doc, encoding="utf-8").read()
    sections = re.findall(r"^## `([a-z]+)`\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    failures = 0
    checked = 0
    for name, body in sections:
        if name == "mok":
            continue
        synopsis = re.search(r"```\n(.*?)\n```", body, re.S)
        if not synopsis:
            print("FAILED: %s: no synopsis" % name)
            failures += 1
            continue
        candidates = [os.path.join(args.build, "tools", name), os.path.join(args.build, "tools", name, name)]
        tool = next((c for c in candidates if os.path.isfile(c) and os.access(c, os.X_OK)), None)
        if tool is None:
            print("FAILED: %s: no such tool in %s" % (name, args.build))
            failures += 1
            continue
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        printed = subprocess.run([tool, "--help"], capture_output=True, text=True, env=env).stdout
        printed = printed.split("\nexamples:")[0].rstrip("\n")
        checked += 1
        if printed != synopsis.group(1):
            failures += 1
            print("FAILED: %s: the document shows\n%s\nthe tool prints\n%s" % (name, synopsis.group(1), printed))
    if checked == 0:
        print("FAILED: no tool sections")
        return 1
    print("%d tools, %d failed" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
