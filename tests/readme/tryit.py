#!/usr/bin/env python3
"""Runs the commands of the README's "Try it" section, as a user copies them, in a fresh folder
that stands for the clone (its build/release is the build under test), and compares what each
prints with what the README shows under it. In the README's text "…" stands for any run of
characters within a line."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile


def read_block(readme):
    text = open(readme, encoding="utf-8").read()
    match = re.search(r"<!-- try-it -->\n(.*?)<!-- end try-it -->", text, re.S)
    if not match:
        sys.exit("README: no try-it block")
    steps = []
    for line in match.group(1).splitlines():
        if not line.startswith("    "):
            continue
        line = line[4:]
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line)
        else:
            sys.exit("README: output before the first command: " + line)
    return steps


def matches(expected, got):
    pattern = "".join(".*" if part == "…" else re.escape(part) for part in re.split("(…)", expected))
    return re.fullmatch(pattern, got) is not None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    steps = read_block(args.readme)
    if len(steps) < 3:
        sys.exit("README: fewer than three commands in the try-it block")
    clone = tempfile.mkdtemp(prefix="mok-readme-")
    try:
        os.makedirs(os.path.join(clone, "build"))
        os.symlink(os.path.abspath(args.build), os.path.join(clone, "build", "release"))
        script = ["exec 2>&1"]
        for index, (command, _) in enumerate(steps):
            script.append(command)
            script.append("echo '@@step %d done@@'" % index)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["MOK_REGISTRY"] = os.path.join(clone, "registry.reg")
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        run = subprocess.run(["bash", "-c", "\n".join(script)], cwd=clone, env=env, capture_output=True,
                             text=True, timeout=600)
        printed = run.stdout.split("\n")
        failures = 0
        position = 0
        for index, (command, expected) in enumerate(steps):
            marker = "@@step %d done@@" % index
            try:
                end = printed.index(marker, position)
            except ValueError:
                print("FAILED: `%s` never finished; the output:\n%s" % (command, run.stdout))
                return 1
            got = printed[position:end]
            position = end + 1
            if len(got) != len(expected) or not all(matches(e, g) for e, g in zip(expected, got)):
                failures += 1
                print("FAILED: `%s`\n  the README shows:\n    %s\n  it printed:\n    %s" %
                      (command, "\n    ".join(expected), "\n    ".join(got)))
        print("%d commands, %d failed" % (len(steps), failures))
        return 1 if failures else 0
    finally:
        shutil.rmtree(clone, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
