#!/usr/bin/env python3
"""Runs every benchmark of `make bench` and prints, per benchmark, our figure, the peer's
figure measured in the same run, and their ratio.

- mok_bench (Google Benchmark): the pooled allocator against glibc malloc and mimalloc, archive
  look-up against a folding std::unordered_map, and the compiler's throughput. The script-tree
  benchmark runs once per allocator behind operator new (one process each), the churn memory
  figures likewise.
- The interpreter: bench/scripts/NAME.scr through `scriptrun FILE:main:N` against
  `lua5.4 NAME.lua N`, both timed from outside, best of several runs, results compared.
"""

import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# name, argument, what it exercises
PROGRAMS = [
    ("fib", 32, "recursive calls"),
    ("loop", 30000000, "arithmetic loop"),
    ("calls", 10000000, "non-recursive calls"),
    ("string", 30000, "string building"),
    ("array", 3000000, "array fill and sum"),
]

INTERPRETER_RATIO_LIMIT = 6.0
INTERPRETER_STRING_LIMIT = 2.0
INTERPRETER_GEOMEAN_LIMIT = 3.5
COMPILER_MIN_MBPS = 5.0


class Table:
    """Rows of name, ours, peer, ratio and target, printed with aligned columns."""

    def __init__(self):
        self.rows = []

    def add(self, name, ours, peer="", ratio="", target=""):
        self.rows.append((name, ours, peer, ratio, target))

    def note(self, text):
        self.rows.append((text,))

    def print(self):
        header = ("benchmark", "ours", "peer", "ratio", "target")
        full = [r for r in self.rows if len(r) == 5]
        widths = [max(len(r[i]) for r in full + [header]) for i in range(5)]
        line = lambda r: "  ".join(
            (r[i].ljust(widths[i]) if i in (0, 4) else r[i].rjust(widths[i])) for i in range(5)).rstrip()
        print(line(header))
        print("-" * (sum(widths) + 8))
        for r in self.rows:
            print(line(r) if len(r) == 5 else r[0])


def fmt_time_ns(ns):
    if ns >= 1e6:
        return "%.2f ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.2f us" % (ns / 1e3)
    return "%.1f ns" % ns


def verdict(ratio, limit):
    return "<= %.2f %s" % (limit, "ok" if ratio <= limit else "MISSED")


def run_google_benchmark(binary, env_new, extra_args, repetitions):
    """Runs mok_bench with the allocator env_new behind operator new and answers the best
    (lowest real time) run of each benchmark, keyed by (name, label)."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        out_path = out.name
    env = dict(os.environ, MOK_BENCH_NEW=env_new)
    args = [binary, "--benchmark_out=" + out_path, "--benchmark_out_format=json",
            "--benchmark_repetitions=%d" % repetitions] + extra_args
    print("+ MOK_BENCH_NEW=%s %s" % (env_new, " ".join(args[0:1] + args[4:])), flush=True)
    proc = subprocess.run(args, env=env, stdout=subprocess.DEVNULL)
    try:
        with open(out_path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        data = {"benchmarks": []}
    finally:
        os.unlink(out_path)
    if proc.returncode != 0:
        print("mok_bench exited with %d" % proc.returncode, file=sys.stderr)
    best = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        key = (b.get("run_name", b["name"]), b.get("label", ""))
        if b.get("error_occurred"):
            best.setdefault(key, {"error": b.get("error_message", "error")})
            continue
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        b["real_ns"] = b["real_time"] * scale
        if key not in best or "error" in best[key] or b["real_ns"] < best[key]["real_ns"]:
            best[key] = b
    return best, proc.returncode


def per_item_ns(result):
    return 1e9 / result["items_per_second"]


def get_allocator_result(results, name, backend, arg=None):
    key = "BM_%s<%s>%s" % (name, backend, "" if arg is None else "/%d" % arg)
    return results.get((key, ""))


CHURN_CASES = [("ChurnFixed", 16, "fixed 16 B"), ("ChurnFixed", 64, "fixed 64 B"),
               ("ChurnFixed", 200, "fixed 200 B"), ("ChurnMixed", None, "mixed 3-255 B")]


def churn_rows(table, results, heading, with_target):
    """Time per release+allocate pair of the churn benchmarks, pooled against each peer."""
    table.note(heading)
    for name, arg, text in CHURN_CASES:
        ours = get_allocator_result(results, name, "PooledBackend", arg)
        for peer_backend, peer_name in (("GlibcBackend", "glibc"), ("MimallocBackend", "mimalloc")):
            peer = get_allocator_result(results, name, peer_backend, arg)
            label = "  %s vs %s" % (text, peer_name)
            if not ours or not peer or "error" in ours or "error" in peer:
                table.add(label, "n/a" if not ours or "error" in ours else fmt_time_ns(per_item_ns(ours)),
                          "n/a", "", "peer missing" if not peer else "")
                continue
            ratio = per_item_ns(ours) / per_item_ns(peer)
            target = verdict(ratio, 1.0) if with_target and peer_name == "glibc" else ""
            table.add(label, fmt_time_ns(per_item_ns(ours)), fmt_time_ns(per_item_ns(peer)), "%.2f" % ratio,
                      target)


def allocator_rows(table, results, threaded_results, tree_results):
    pooled, glibc, mimalloc = "PooledBackend", "GlibcBackend", "MimallocBackend"
    get = lambda name, backend, arg=None: get_allocator_result(results, name, backend, arg)

    churn_rows(table, results, "allocator churn of 8,192 live blocks, per release+allocate, one thread", True)
    if threaded_results:
        churn_rows(table, threaded_results,
                   "allocator churn as above, in a process with a second (idle) thread", False)

    ours = get("StringMap", pooled)
    for peer_backend, peer_name in ((glibc, "glibc"), (mimalloc, "mimalloc")):
        peer = get("StringMap", peer_backend)
        label = "allocator std::map of 100,000 strings, build+free vs %s" % peer_name
        if ours and peer and "error" not in ours and "error" not in peer:
            table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(peer["real_ns"]),
                      "%.2f" % (ours["real_ns"] / peer["real_ns"]))
        else:
            table.add(label, "n/a", "n/a")

    ours = tree_results.get("pooled")
    for peer_name in ("glibc", "mimalloc"):
        peer = tree_results.get(peer_name)
        label = "allocator script tree of 100,000 nodes, build+free vs %s" % peer_name
        if ours and peer:
            table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(peer["real_ns"]),
                      "%.2f" % (ours["real_ns"] / peer["real_ns"]))
        else:
            table.add(label, fmt_time_ns(ours["real_ns"]) if ours else "n/a", "n/a")


def churn_memory_rows(table, binary, backends):
    figures = {}
    for backend in backends:
        proc = subprocess.run([binary, "--churn-memory=" + backend], capture_output=True, text=True)
        if proc.returncode == 0 and proc.stdout.strip():
            figures[backend] = json.loads(proc.stdout.strip().splitlines()[-1])
        else:
            sys.stderr.write(proc.stderr)
    ours = figures.get("pooled")
    if not ours:
        table.add("allocator memory after mixed churn", "n/a")
        return
    table.note("allocator memory: %d live blocks of 3-255 B (%d KiB asked for), %d releases+allocations"
               % (ours["live_blocks"], ours["live_kib"], ours["operations"]))
    for peer_name in ("glibc", "mimalloc"):
        peer = figures.get(peer_name)
        for field, text in (("peak_kib", "peak resident"), ("held_after_release_kib", "held after release")):
            label = "  %s vs %s" % (text, peer_name)
            if not peer:
                table.add(label, "%d KiB" % ours[field], "n/a")
                continue
            ratio = ours[field] / peer[field] if peer[field] > 0 else float("inf")
            table.add(label, "%d KiB" % ours[field], "%d KiB" % peer[field], "%.2f" % ratio)


def archive_rows(table, results):
    baseline = results.get(("BM_FoldingHashFind", ""))
    for name, text in (("BM_ArchiveOpenFileStream", "archive OpenFileStream, 50,000 entries"),
                       ("BM_ArchiveFind", "archive view look-up alone, 50,000 entries")):
        ours = results.get((name, ""))
        label = text + " vs folding unordered_map"
        if ours and baseline and "error" not in ours and "error" not in baseline:
            table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]),
                      "%.2f" % (ours["real_ns"] / baseline["real_ns"]))
        else:
            error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)


VIDEO_SEQUENTIAL_MIN_SHARE = 0.9


def video_rows(table, results):
    """The AVI reader against the libavformat + libavcodec + libswscale pipeline, per video."""
    for arg, video in (("0", "320x240 Cinepak"), ("1", "640x480 MS Video 1")):
        for mode, text in (("Sequential", "every frame in order"), ("Random", "jumps of up to 50 frames")):
            ours = results.get(("BM_AviReader%s/%s" % (mode, arg), ""))
            peer = results.get(("BM_Libav%s/%s" % (mode, arg), ""))
            label = "AVI %s, %s vs libav pipeline" % (video, text)
            if not ours or not peer or "error" in ours or "error" in peer:
                error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
                table.add(label, "n/a", "n/a", "", error)
                continue
            ratio = ours["real_ns"] / peer["real_ns"]
            target = ""
            if mode == "Sequential":
                target = verdict(ratio, 1.0 / VIDEO_SEQUENTIAL_MIN_SHARE)
            table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(peer["real_ns"]), "%.2f" % ratio, target)


def compiler_rows(table, results):
    compile_result = results.get(("BM_CompileScript", ""))
    label = "compiler throughput, generated 10,000-line script"
    if compile_result is None:
        table.add(label, "not built", "", "", "CompileScript does not link yet")
    elif "error" in compile_result:
        table.add(label, "failed", "", "", compile_result["error"])
    else:
        mbps = compile_result["bytes_per_second"] / 1e6
        table.add(label, "%.1f MB/s" % mbps, "(no peer)", "",
                  ">= %.0f MB/s %s" % (COMPILER_MIN_MBPS, "ok" if mbps >= COMPILER_MIN_MBPS else "MISSED"))


def parse_scriptrun(stdout):
    """'0 Integer: 6765' -> ('0', '6765'); '0 String: "a,b"' -> ('0', 'a,b')."""
    text = stdout.rstrip("\n")
    code, _, value = text.partition(" ")
    if value.startswith("Integer: "):
        return code, value[len("Integer: "):]
    if value.startswith('String: "') and value.endswith('"'):
        return code, value[len('String: "'):-1]
    return code, value


def timed(args, cwd):
    start = time.perf_counter()
    proc = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    return time.perf_counter() - start, proc


def interpreter_rows(table, scriptrun, lua, runs, scale):
    failures = []
    if scriptrun and os.path.isdir(scriptrun):
        scriptrun = os.path.join(scriptrun, "scriptrun")
    if not scriptrun or not os.path.isfile(scriptrun) or not os.access(scriptrun, os.X_OK):
        table.note("interpreter vs Lua 5.4: SKIPPED, scriptrun not found at %s" % (scriptrun or "(none given)"))
        return failures
    if not shutil.which(lua):
        table.note("interpreter vs Lua 5.4: SKIPPED, %s not found (scripts/install-deps installs lua5.4)" % lua)
        return failures
    ratios = {}
    with tempfile.TemporaryDirectory(prefix="mok-bench-scripts-") as work:
        for name, argument, text in PROGRAMS:
            n = max(1, int(argument * scale)) if name != "fib" else argument
            for ext in ("scr", "lua"):
                shutil.copy(os.path.join(HERE, "scripts", "%s.%s" % (name, ext)), work)
            ours_args = [os.path.abspath(scriptrun), "%s.scr:main:%d" % (name, n)]
            lua_args = [lua, "%s.lua" % name, str(n)]
            # The first run compiles the script and writes its compiled file; it is not timed.
            timed(ours_args, work)
            ours_best = peer_best = None
            ours_out = peer_out = None
            for _ in range(runs):
                t, proc = timed(ours_args, work)
                ours_out = proc
                ours_best = t if ours_best is None else min(ours_best, t)
                t, proc = timed(lua_args, work)
                peer_out = proc
                peer_best = t if peer_best is None else min(peer_best, t)
            label = "interpreter %s (%s, n=%d)" % (name, text, n)
            code, ours_value = parse_scriptrun(ours_out.stdout)
            peer_value = peer_out.stdout.rstrip("\n")
            if ours_out.returncode != 0 or code != "0":
                failures.append("%s: scriptrun answered %r (exit %d) %s" % (
                    name, ours_out.stdout[:200], ours_out.returncode, ours_out.stderr[:400]))
                table.add(label, "failed", "%.3f s" % peer_best, "", "see below")
                continue
            if peer_out.returncode != 0 or ours_value != peer_value:
                failures.append("%s: results differ: scriptrun %r, lua %r" % (
                    name, ours_value[:80], peer_value[:80]))
                table.add(label, "%.3f s" % ours_best, "%.3f s" % peer_best, "", "RESULT MISMATCH")
                continue
            ratio = ours_best / peer_best
            ratios[name] = ratio
            limit = INTERPRETER_STRING_LIMIT if name == "string" else INTERPRETER_RATIO_LIMIT
            shown = ours_value if len(ours_value) <= 12 else "%d chars" % len(ours_value)
            table.add(label, "%.3f s" % ours_best, "%.3f s" % peer_best, "%.2f" % ratio,
                      "%s (result %s)" % (verdict(ratio, limit), shown))
    if len(ratios) == len(PROGRAMS):
        geomean = math.exp(sum(math.log(r) for r in ratios.values()) / len(ratios))
        table.add("interpreter geometric mean of the five ratios", "", "", "%.2f" % geomean,
                  verdict(geomean, INTERPRETER_GEOMEAN_LIMIT))
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", required=True, help="the mok_bench binary")
    parser.add_argument("--scriptrun", default="", help="the scriptrun binary (interpreter benchmarks)")
    parser.add_argument("--lua", default="lua5.4")
    parser.add_argument("--runs", type=int, default=5, help="runs per interpreter program (the best counts)")
    parser.add_argument("--repetitions", type=int, default=3, help="repetitions per Google benchmark (best counts)")
    parser.add_argument("--scale", type=float, default=1.0,
                        help="multiplies the interpreter programs' n (not fib's), for quick checks")
    parser.add_argument("--only", choices=["all", "native", "interpreter"], default="all")
    args = parser.parse_args()

    table = Table()
    load = os.getloadavg()[0]
    table.note("machine: %d cores, load average %.1f when the run started (other work on the machine "
               "makes figures noisy)" % (os.cpu_count() or 0, load))
    failures = []
    status = 0
    if args.only in ("all", "native"):
        if not os.access(args.bench, os.X_OK):
            print("mok_bench not found at %s" % args.bench, file=sys.stderr)
            return 1
        # The tree runs in a fresh process per allocator behind operator new, so that no earlier
        # benchmark has shaped the heap it starts from.
        results, rc = run_google_benchmark(args.bench, "pooled", ["--benchmark_filter=-BM_ScriptTree"],
                                           args.repetitions)
        status |= rc != 0
        threaded, rc = run_google_benchmark(args.bench, "pooled",
                                            ["--with-idle-thread", "--benchmark_filter=BM_Churn"], args.repetitions)
        status |= rc != 0
        tree_results = {}
        for backend in ("pooled", "glibc", "mimalloc"):
            found, rc = run_google_benchmark(args.bench, backend, ["--benchmark_filter=BM_ScriptTree"],
                                             args.repetitions)
            status |= rc != 0
            tree = found.get(("BM_ScriptTree", backend))
            if tree and "error" not in tree:
                tree_results[backend] = tree
        allocator_rows(table, results, threaded, tree_results)
        churn_memory_rows(table, args.bench, ("pooled", "glibc", "mimalloc"))
        archive_rows(table, results)
        compiler_rows(table, results)
        video_rows(table, results)
    if args.only in ("all", "interpreter"):
        failures = interpreter_rows(table, args.scriptrun, args.lua, args.runs, args.scale)
    print()
    table.print()
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures or status else 0


if __name__ == "__main__":
    sys.exit(main())
