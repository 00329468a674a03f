#!/usr/bin/env python3
"""Runs a GoogleTest binary in a few processes (shards) while CTest still sees every test by name.

CTest includes, before it runs, the file that `discover` writes for a binary. It holds:
  - one test per shard, "<binary>[shard N/M]": `run` starts the binary once for the shard's
    tests and stores each test's outcome and output in the shard's result folder. It is the
    fixture set-up of the shard's tests, so `ctest -R <test name>` brings it along.
  - one test per test case, under the name gtest_discover_tests gives it: it prints the output
    stored for that test and passes or fails as the test did (a small `sh`, no process of the
    binary).
A test that crashes the binary fails alone: `run` starts the binary again for the tests after it.
"""
import argparse
import os
import re
import resource
import shutil
import subprocess
import sys

RUN = "[ RUN      ] "
ENDINGS = {"[       OK ] ": "pass", "[  FAILED  ] ": "fail", "[  SKIPPED ] ": "skip"}


def cmake_quote(text):
    """A CMake bracket argument holding text as it stands."""
    level = 0
    while "]" + "=" * level + "]" in text + "]":
        level += 1
    eq = "=" * level
    return "[" + eq + "[" + text + "]" + eq + "]"


def list_tests(binary, working_dir, timeout):
    """The binary's tests as (filter name, CTest name, disabled), in the order it runs them."""
    out = subprocess.run([binary, "--gtest_list_tests"], cwd=working_dir, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, timeout=timeout)
    text = out.stdout.decode("utf-8", "replace")
    if out.returncode != 0:
        raise RuntimeError("%s --gtest_list_tests ended with status %d:\n%s" % (binary, out.returncode, text))
    tests = []
    suite = pretty_suite = type_param = None
    for line in text.splitlines():
        if not line.strip() or "gtest_main.cc" in line:
            continue
        if not line.startswith("  "):
            # "Suite." or "Prefix/Suite/0.  # TypeParam = int"
            suite = re.sub(r"\.( *#.*)?$", "", line)
            type_param = None
            pretty_suite = suite
            if "#" in line:
                pretty_suite = re.sub(r"/.*", "", line)
                m = re.match(r".*/[0-9]+[ .#]+TypeParam = (.*)", line)
                type_param = m.group(1) if m else None
            pretty_suite = re.sub(r"^DISABLED_", "", pretty_suite)
            continue
        test = line.strip()
        if "#" in test:
            pretty = re.sub(r"/[0-9]+[ #]+GetParam\(\) = ", "/", test)
        else:
            pretty = test
        pretty = re.sub(r"^DISABLED_", "", pretty)
        test = re.sub(r" +#.*", "", test)
        name = pretty_suite + "." + pretty + ("<" + type_param + ">" if type_param is not None else "")
        disabled = suite.startswith("DISABLED_") or test.startswith("DISABLED_")
        tests.append((suite + "." + test, name, disabled))
    return tests


def discover(args):
    env = dict(os.environ)
    for item in args.env:
        key, _, value = item.partition("=")
        env[key] = value
    os.environ.update(env)
    target = args.name or os.path.basename(args.binary)
    try:
        tests = list_tests(args.binary, args.working_dir, args.timeout)
    except (RuntimeError, OSError, subprocess.TimeoutExpired) as error:
        # A test that fails with the reason, in place of the binary's tests, and no list kept, so
        # the next run of CTest asks the binary again.
        with open(args.out, "w") as f:
            message = "listing the tests of %s failed: %s" % (args.binary, error)
            f.write("add_test(%s %s -E echo %s)\n" % (cmake_quote(args.prefix + target + "_NOT_LISTED"),
                                                      cmake_quote(args.cmake), cmake_quote(message)))
            f.write("set_tests_properties(%s PROPERTIES WILL_FAIL TRUE)\n" % cmake_quote(args.prefix + target + "_NOT_LISTED"))
        return 2

    # A labelled suite's tests get a shard each, carrying the label: they are long, and CTest
    # runs them by it (ctest -L) or without them (ctest -LE).
    labels = dict(item.partition("=")[::2] for item in args.label)

    def label_of(test):
        return labels.get(test[0].split(".")[0].split("/")[-1])

    # What a test is known to take (--cost) and how many processors it keeps busy (--processors),
    # by its name or its suite's. A shard's cost is its tests' sum: CTest starts the costliest
    # first, also in a fresh build that has no times of its own yet, so that the long tests run
    # beside the rest and not after it.
    def by_name(items, convert):
        table = {}
        for item in items:
            key, _, value = item.partition("=")
            table[key] = convert(value)
        return table

    costs = by_name(args.cost, float)
    processors = by_name(args.processors, int)
    # A test that mostly waits (--waiting: on a slow relay, or "*" for a binary whose tests wait
    # for the network's time-outs) takes none of the processors that scripts/run-ctest hands out
    # (CTest's resource "cpu"), so that a test that computes runs beside it; every other shard
    # takes as many as it keeps busy.
    waiting = set(args.waiting)

    # By the test's name, else its suite's, else "*" (every test of the binary), else the default.
    def known(table, test, default):
        return table.get(test[1], table.get(test[0].split(".")[0].split("/")[-1], table.get("*", default)))

    # tests_per_shard tests to a shard, in the binary's order, and the last shards evened out.
    # A suite named in --together runs its labelled tests in one shard of their own: they share
    # what the suite sets up once (a whole-program run that every test of it reads).
    together = set(args.together)

    def suite_of(test):
        return test[0].split(".")[0].split("/")[-1]

    runnable = [t for t in tests if not t[2] and label_of(t) is None]
    count = max(1, -(-len(runnable) // max(1, args.tests_per_shard)))
    shards = [runnable[len(runnable) * i // count:len(runnable) * (i + 1) // count] for i in range(count)]
    shards = [shard for shard in shards if shard]
    joined = {}
    for t in tests:
        if t[2] or label_of(t) is None:
            continue
        if suite_of(t) in together:
            if suite_of(t) not in joined:
                joined[suite_of(t)] = []
                shards.append(joined[suite_of(t)])
            joined[suite_of(t)].append(t)
        else:
            shards.append([t])

    os.makedirs(args.shard_dir, exist_ok=True)
    env_property = "ENVIRONMENT %s" % cmake_quote(";".join(args.env)) if args.env else ""
    lines = []
    for number, shard in enumerate(shards, 1):
        shard_name = "%s%s[shard %d/%d]" % (args.prefix, target, number, len(shards))
        list_file = os.path.join(args.shard_dir, "shard%d.tests" % number)
        results = os.path.join(args.shard_dir, "shard%d" % number)
        with open(list_file, "w") as f:
            f.write("".join(t[0] + "\n" for t in shard))
        lines.append("add_test(%s %s %s run --binary %s --tests %s --results %s)" % (
            cmake_quote(shard_name), cmake_quote(sys.executable), cmake_quote(os.path.abspath(__file__)),
            cmake_quote(args.binary), cmake_quote(list_file), cmake_quote(results)))
        label = label_of(shard[0])
        label_property = "LABELS %s" % cmake_quote(label) if label else ""
        cost = sum(known(costs, t, 0.0) for t in shard)
        cost_property = "COST %g" % cost if cost > 0 else ""
        busy = max(known(processors, t, 1) for t in shard)
        processors_property = "PROCESSORS %d" % busy if busy > 1 else ""
        if "*" not in waiting and not all(t[1] in waiting or suite_of(t) in waiting for t in shard):
            processors_property += " RESOURCE_GROUPS %s" % cmake_quote("cpu:%d" % busy)
        lines.append("set_tests_properties(%s PROPERTIES FIXTURES_SETUP %s WORKING_DIRECTORY %s %s %s %s %s)" % (
            cmake_quote(shard_name), cmake_quote(shard_name), cmake_quote(args.working_dir), env_property,
            label_property, cost_property, processors_property))
        for index, (_, name, _) in enumerate(shard):
            test_name = args.prefix + name
            lines.append("add_test(%s sh -c %s sh %s)" % (
                cmake_quote(test_name),
                cmake_quote('if [ -e "$1.out" ]; then cat "$1.out"; else echo "no result: its shard did not run it"; fi; '
                            '[ -e "$1.pass" ]'),
                cmake_quote(os.path.join(results, str(index)))))
            lines.append("set_tests_properties(%s PROPERTIES FIXTURES_REQUIRED %s "
                         "SKIP_REGULAR_EXPRESSION %s %s)" % (cmake_quote(test_name), cmake_quote(shard_name),
                                                             cmake_quote(r"\[  SKIPPED \]"), label_property))
    for _, name, disabled in tests:
        if disabled:
            test_name = args.prefix + name
            lines.append("add_test(%s %s --gtest_filter=%s --gtest_also_run_disabled_tests)" % (
                cmake_quote(test_name), cmake_quote(args.binary), cmake_quote(name)))
            lines.append("set_tests_properties(%s PROPERTIES DISABLED TRUE)" % cmake_quote(test_name))
    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


def run_once(binary, names, results, first_index, out):
    """One process of the binary over names; stores each finished test's result. Returns the
    exit status, the index of the test it ended in (None when between tests) and how many tests
    it finished."""
    proc = subprocess.Popen([binary, "--gtest_color=no", "--gtest_filter=" + ":".join(names)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    current = None
    buffer = []
    finished = 0
    summary = False
    for raw in proc.stdout:
        line = raw.decode("utf-8", "replace")
        out.write(line)
        if summary:
            continue
        if line.startswith("[==========] ") and current is None and finished:
            summary = True
            continue
        if line.startswith(RUN):
            name = line[len(RUN):].strip()
            current = names.index(name) if name in names else None
            buffer = [line]
            continue
        if current is None:
            continue
        buffer.append(line)
        for marker, outcome in ENDINGS.items():
            if line.startswith(marker + names[current]) and re.match(r"[ ,]", line[len(marker + names[current]):] or " "):
                store(results, first_index + current, outcome, buffer)
                current = None
                finished += 1
                break
    status = proc.wait()
    if current is not None:
        buffer.append("\nThe test process ended during this test (status %d).\n" % status)
        store(results, first_index + current, "fail", buffer)
    return status, current, finished


def store(results, index, outcome, lines):
    base = os.path.join(results, str(index))
    with open(base + ".out", "w") as f:
        f.write("".join(lines))
    if outcome != "fail":
        open(base + ".pass", "w").close()


def run(args):
    with open(args.tests) as f:
        names = [line.rstrip("\n") for line in f if line.strip()]
    shutil.rmtree(args.results, ignore_errors=True)
    os.makedirs(args.results)
    out = sys.stdout
    start = 0
    shard_fault = None
    while start < len(names):
        status, crashed_at, finished = run_once(args.binary, names[start:], args.results, start, out)
        done = {int(n.split(".")[0]) for n in os.listdir(args.results) if n.endswith(".out")}
        if crashed_at is not None:
            # Ended inside a test: that one failed; the tests after it get a process of their own.
            start += crashed_at + 1
            continue
        missing = [i for i in range(start, len(names)) if i not in done]
        if missing:
            shard_fault = "the test process (status %d) did not run %d of its tests, %s first" % (
                status, len(missing), names[missing[0]])
        elif status not in (0, 1) or (status == 1 and all(
                os.path.exists(os.path.join(args.results, "%d.pass" % i)) for i in range(start, len(names)))):
            # Every test has its result but the process failed on its own (a leak report or a
            # fault at exit): the shard fails, its tests keep their results.
            shard_fault = "the test process ended with status %d after its tests (see its output above)" % status
        break
    # The shard's processor time, its test processes' and every process they waited for, in
    # CTest's log (Testing/Temporary/LastTest.log): what each long test costs on a busy machine.
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    print("\nprocessor time of the shard: user %.2f s, system %.2f s" % (usage.ru_utime, usage.ru_stime), flush=True)
    out.flush()
    if shard_fault:
        print("\n" + shard_fault, flush=True)
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    d = sub.add_parser("discover", help="list the binary's tests and write the CTest file of its shards")
    d.add_argument("--binary", required=True)
    d.add_argument("--out", required=True)
    d.add_argument("--shard-dir", required=True)
    d.add_argument("--working-dir", required=True)
    d.add_argument("--cmake", required=True)
    d.add_argument("--prefix", default="")
    d.add_argument("--name", help="the name of the shards and of a failed listing (the binary's by default)")
    d.add_argument("--timeout", type=float, default=60)
    d.add_argument("--tests-per-shard", type=int, default=50)
    d.add_argument("--env", action="append", default=[], help="KEY=VALUE for the binary's runs")
    d.add_argument("--label", action="append", default=[], help="SUITE=LABEL: the suite's tests get the label")
    d.add_argument("--together", action="append", default=[],
                   help="SUITE: the suite's labelled tests run in one shard of their own")
    d.add_argument("--cost", action="append", default=[],
                   help="NAME=SECONDS: what the test (Suite.Name) or each test of the suite takes")
    d.add_argument("--processors", action="append", default=[],
                   help="NAME=N: the test or each test of the suite keeps N processors busy")
    d.add_argument("--waiting", action="append", default=[],
                   help="NAME: the test (Suite.Name) or each test of the suite mostly waits")
    r = sub.add_parser("run", help="run one shard")
    r.add_argument("--binary", required=True)
    r.add_argument("--tests", required=True)
    r.add_argument("--results", required=True)
    args = parser.parse_args()
    return discover(args) if args.command == "discover" else run(args)


if __name__ == "__main__":
    sys.exit(main())
