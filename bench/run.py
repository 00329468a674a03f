#!/usr/bin/env python3
"""Runs every benchmark of `make bench` and prints, per benchmark, our figure, the peer's
figure measured in the same run, and their ratio.

- mok_bench (Google Benchmark): the pooled allocator against glibc malloc and mimalloc, archive
  look-up against a folding std::unordered_map, the compiler's throughput, and the software
  Direct3D device against pixman and SDL2's blitter. The script-tree
  benchmark runs once per allocator behind operator new (one process each), the churn memory
  figures likewise.
- Sound: the mixer with 21 voices against SDL2's SDL_MixAudioFormat, the ADPCM path of the WAV
  streams against libavcodec decoding the same file directly, Ogg through our stream callbacks
  against vorbisfile's own file reader.
- The interpreter: bench/scripts/NAME.scr through `scriptrun FILE:main:N` against
  `lua5.4 NAME.lua N`, both timed from outside, best of several runs, results compared; LuaJIT's
  interpreter (`luajit -joff NAME.lua N`) beside them, for information.
"""

import argparse
import json
import math
import os
import resource
import shutil
import signal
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

# Micro programs: each adds one construct to the bare loop, so that their differences show what
# one construct costs against Lua.
MICRO_PROGRAMS = [
    ("m_bare", 20000000, "bare loop"),
    ("m_assign", 20000000, "bare loop + s := i"),
    ("m_add", 20000000, "bare loop + s := s + i"),
    ("m_if", 20000000, "bare loop + an if not taken"),
    ("m_call0", 10000000, "bare loop + a call of an empty function"),
    ("m_call2", 10000000, "bare loop + a call with two arguments"),
    ("m_append", 3000000, "bare loop + an array append"),
    ("m_index", 10000000, "bare loop + an array write and read at one index"),
]

# The pooled allocator against glibc, per release+allocate pair: one thread, a process with a
# second (idle) thread, and four threads churning at once (per thread).
CHURN_LIMIT_ONE_THREAD = 1.0
CHURN_LIMIT_IDLE_THREAD = 1.2
CHURN_LIMIT_FOUR_THREADS = 1.5
# Every program no slower than Lua 5.4 and within 1.5x of its peak memory, the geometric mean of
# the five within 0.8x, and scriptrun started and ended on an empty main within 1.5x of
# `lua5.4 -e ''` and within 15 ms. LuaJIT's interpreter (`luajit -joff`) is a second peer, for
# information only, on the programs it runs with Lua 5.4's result (it has no `>>` or `&`).
INTERPRETER_RATIO_LIMIT = 1.0
INTERPRETER_STRING_LIMIT = 1.0
INTERPRETER_GEOMEAN_LIMIT = 0.8
INTERPRETER_MEMORY_LIMIT = 1.5
INTERPRETER_STARTUP_LIMIT_RATIO = 1.5
INTERPRETER_STARTUP_LIMIT_MS = 15.0
COMPILER_MIN_MBPS = 5.0


class Table:
    """Rows of name, ours, peer, ratio and target, printed with aligned columns. A row may carry a
    second peer's figure, for information; its column is printed only when some row has one."""

    def __init__(self):
        self.rows = []

    def add(self, name, ours, peer="", ratio="", target="", second=""):
        self.rows.append((name, ours, peer, ratio, second, target))

    def note(self, text):
        self.rows.append((text,))

    def print(self):
        header = ("benchmark", "ours", "peer", "ratio", "second peer", "target")
        full = [r for r in self.rows if len(r) == 6]
        columns = [0, 1, 2, 3, 4, 5] if any(r[4] for r in full) else [0, 1, 2, 3, 5]
        widths = {i: max(len(r[i]) for r in full + [header]) for i in columns}
        line = lambda r: "  ".join(
            (r[i].ljust(widths[i]) if i in (0, 5) else r[i].rjust(widths[i])) for i in columns).rstrip()
        print(line(header))
        print("-" * (sum(widths.values()) + 2 * (len(columns) - 1)))
        for r in self.rows:
            print(line(r) if len(r) == 6 else r[0])


def fmt_time_ns(ns):
    if ns >= 1e6:
        return "%.2f ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.2f us" % (ns / 1e3)
    return "%.1f ns" % ns


def verdict(ratio, limit):
    return "<= %.2f %s" % (limit, "ok" if ratio <= limit else "MISSED")


# Every benchmark that could not run ("name: why"); any of them makes the run fail.
BENCHMARK_ERRORS = []


def read_benchmark_runs(path):
    """The runs of a Google Benchmark JSON file. A process that died leaves the file cut off;
    the runs written whole before that are kept."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return []
    try:
        return json.loads(text).get("benchmarks", [])
    except ValueError:
        pass
    runs = []
    start = text.find('"benchmarks"')
    position = text.find("[", start) + 1 if start >= 0 else 0
    decoder = json.JSONDecoder()
    while 0 < position < len(text):
        while position < len(text) and text[position] in " \t\r\n,":
            position += 1
        try:
            run, position = decoder.raw_decode(text, position)
        except ValueError:
            break
        if isinstance(run, dict):
            runs.append(run)
    return runs


def run_google_benchmark(binary, env_new, extra_args, repetitions, interleave=False, on_one_core=False):
    """Runs mok_bench with the allocator env_new behind operator new and answers the best
    (lowest real time) run of each benchmark, keyed by (name, label). With interleave the
    repetitions of all benchmarks run in a random interleaved order, so that a busy spell of the
    machine falls on ours and the peers alike; with on_one_core the process and its threads are
    bound to one core."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        out_path = out.name
    env = dict(os.environ, MOK_BENCH_NEW=env_new)
    args = [binary, "--benchmark_out=" + out_path, "--benchmark_out_format=json",
            "--benchmark_repetitions=%d" % repetitions] + extra_args
    if interleave:
        args.append("--benchmark_enable_random_interleaving=true")
    command = one_core(args) if on_one_core else args
    prefix = command[:len(command) - len(args)]
    print("+ MOK_BENCH_NEW=%s %s" % (env_new, " ".join(prefix + args[0:1] + args[4:])), flush=True)
    proc = subprocess.run(command, env=env, stdout=subprocess.DEVNULL)
    runs = read_benchmark_runs(out_path)
    os.unlink(out_path)
    if proc.returncode != 0:
        how = "exited with status %d" % proc.returncode
        if proc.returncode < 0:
            try:
                name = signal.Signals(-proc.returncode).name
            except ValueError:
                name = "signal %d" % -proc.returncode
            how = "was stopped by %s (%d runs written before are kept)" % (name, len(runs))
        print("mok_bench %s" % how, file=sys.stderr)
        BENCHMARK_ERRORS.append("mok_bench %s %s" % (" ".join(extra_args), how))
    best = {}
    for b in runs:
        if b.get("run_type", "iteration") != "iteration":
            continue
        key = (b.get("run_name", b["name"]), b.get("label", ""))
        if b.get("error_occurred"):
            best.setdefault(key, {"error": b.get("error_message", "error")})
            error = "%s: %s" % (b.get("name", key[0]), b.get("error_message", "error"))
            if error not in BENCHMARK_ERRORS:
                BENCHMARK_ERRORS.append(error)
            continue
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        b["real_ns"] = b["real_time"] * scale
        if key not in best or "error" in best[key] or b["real_ns"] < best[key]["real_ns"]:
            best[key] = b
    return best, proc.returncode


def per_item_ns(result):
    return 1e9 / result["items_per_second"]


def get_allocator_result(results, name, backend, arg=None, suffix=""):
    key = "BM_%s<%s>%s%s" % (name, backend, "" if arg is None else "/%d" % arg, suffix)
    return results.get((key, ""))


CHURN_CASES = [("ChurnFixed", 16, "fixed 16 B"), ("ChurnFixed", 64, "fixed 64 B"),
               ("ChurnFixed", 200, "fixed 200 B"), ("ChurnMixed", None, "mixed 3-255 B")]
PARALLEL_THREADS = 4


def churn_rows(table, results, heading, limit, parallel=False):
    """Time per release+allocate pair of the churn benchmarks (per thread for the parallel ones,
    whose figures are wall time), pooled against each peer; limit is the target against glibc."""
    table.note(heading)
    prefix = "Parallel" if parallel else ""
    suffix = "/real_time/threads:%d" % PARALLEL_THREADS if parallel else ""
    for name, arg, text in CHURN_CASES:
        ours = get_allocator_result(results, prefix + name, "PooledBackend", arg, suffix)
        for peer_backend, peer_name in (("GlibcBackend", "glibc"), ("MimallocBackend", "mimalloc")):
            peer = get_allocator_result(results, prefix + name, peer_backend, arg, suffix)
            label = "  %s vs %s" % (text, peer_name)
            if not ours or not peer or "error" in ours or "error" in peer:
                table.add(label, "n/a" if not ours or "error" in ours else fmt_time_ns(per_item_ns(ours)),
                          "n/a", "", "peer missing" if not peer else "")
                continue
            ratio = per_item_ns(ours) / per_item_ns(peer)
            target = verdict(ratio, limit) if peer_name == "glibc" else ""
            table.add(label, fmt_time_ns(per_item_ns(ours)), fmt_time_ns(per_item_ns(peer)), "%.2f" % ratio,
                      target)


def allocator_rows(table, results, threaded_results, parallel_results, tree_results):
    pooled, glibc, mimalloc = "PooledBackend", "GlibcBackend", "MimallocBackend"
    get = lambda name, backend, arg=None: get_allocator_result(results, name, backend, arg)

    churn_rows(table, results, "allocator churn of 8,192 live blocks, per release+allocate, one thread",
               CHURN_LIMIT_ONE_THREAD)
    if threaded_results:
        churn_rows(table, threaded_results, "allocator churn as above, in a process with a second (idle) thread",
                   CHURN_LIMIT_IDLE_THREAD)
    if parallel_results:
        churn_rows(table, parallel_results,
                   "allocator churn as above on %d threads at once, each with its own blocks, per thread "
                   "(wall time)" % PARALLEL_THREADS, CHURN_LIMIT_FOUR_THREADS, parallel=True)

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
            BENCHMARK_ERRORS.append("churn memory of %s: mok_bench exited with status %d" % (backend, proc.returncode))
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


# The fog of war: 1,000 one-cell moves at most 5 ms (an eighth of a 40 ms game step).
FOG_MOVES_LIMIT_MS = 5.0


def fog_rows(table, results):
    ours = results.get(("BM_FogMoves", ""))
    baseline = results.get(("BM_FogMovesSquareWalk", ""))
    label = "fog 1,000 unit moves r10/e12/s10 on 512x517 vs the square walk"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ms = ours["real_ns"] / 1e6
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]),
                  "%.2f" % (ours["real_ns"] / baseline["real_ns"]),
                  "<= %.0f ms: %s" % (FOG_MOVES_LIMIT_MS, "ok" if ms <= FOG_MOVES_LIMIT_MS else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# The minimap's terrain image of a 512x517 map: under 100 ms (one mode switch) and within 1.5
# times the plain sums of the same texel neighbourhoods.
MINIMAP_IMAGE_LIMIT_MS = 100.0
MINIMAP_IMAGE_RATIO = 1.5


def minimap_rows(table, results):
    ours = results.get(("BM_MinimapTerrainImage", ""))
    baseline = results.get(("BM_MinimapTerrainImagePlainSums", ""))
    label = "minimap terrain image 512x517, 16 tiles of 256x256 smoothed, vs plain sums"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ms = ours["real_ns"] / 1e6
        ratio = ours["real_ns"] / baseline["real_ns"]
        ok = ms < MINIMAP_IMAGE_LIMIT_MS and ratio <= MINIMAP_IMAGE_RATIO
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                  "< %.0f ms, <= %.1fx: %s" % (MINIMAP_IMAGE_LIMIT_MS, MINIMAP_IMAGE_RATIO, "ok" if ok else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# Surface creation: the time per surface with 100,000 made at most this many times the time with
# 1,000 made, i.e. a creation costs the same however many surfaces exist (the memory of 100,000
# live surfaces no longer fits the caches; a sweep of the whole list at every creation grows with it).
SURFACE_GROWTH_LIMIT = 2.0


def surface_rows(table, results):
    many = results.get(("BM_SurfaceCreation/100000", ""))
    few = results.get(("BM_SurfaceCreation/1000", ""))
    label = "surface creation, per surface with 100,000 made vs with 1,000 made"
    if many and few and "error" not in many and "error" not in few:
        ratio = per_item_ns(many) / per_item_ns(few)
        table.add(label, fmt_time_ns(per_item_ns(many)), fmt_time_ns(per_item_ns(few)), "%.2f" % ratio,
                  verdict(ratio, SURFACE_GROWTH_LIMIT))
    else:
        error = (many or {}).get("error") or (few or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# The image cache: a lookup with the locality of menus at most twice the time of the same
# lookup in std::unordered_map (both upper-case the name first).
IMAGE_CACHE_HOT_LIMIT = 2.0


def image_cache_rows(table, results):
    rows = (("BM_ImageCacheHot", "BM_ImageMapHot", "image cache, 1,000 records, lookups of a menu's 24 pictures"
             " vs unordered_map", IMAGE_CACHE_HOT_LIMIT),
            ("BM_ImageCacheCold", "BM_ImageMapCold", "image cache, one cold pass over 1,000 names from the list's end"
             " vs unordered_map", None))
    for name, peer_name, label, limit in rows:
        ours = results.get((name, ""))
        peer = results.get((peer_name, ""))
        if not ours or not peer or "error" in ours or "error" in peer:
            error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)
            continue
        ratio = per_item_ns(ours) / per_item_ns(peer)
        table.add(label, fmt_time_ns(per_item_ns(ours)), fmt_time_ns(per_item_ns(peer)), "%.2f" % ratio,
                  "" if limit is None else verdict(ratio, limit))
    aged = results.get(("BM_ImageCacheAgedWalk", ""))
    label = "image cache, one lookup after two idle minutes (999 records sent to the end)"
    if aged and "error" not in aged:
        table.add(label, fmt_time_ns(aged["real_ns"]), "-")
    else:
        table.add(label, "n/a", "n/a", "", (aged or {}).get("error") or "not run")


# A menu frame of the paper desktop with the mouse moving over its buttons: under twice a plain
# redraw of the same pictures, and under 2 ms.
MENU_FRAME_LIMIT_RATIO = 2.0
MENU_FRAME_LIMIT_MS = 2.0


def menu_rows(table, results):
    peer = results.get(("BM_MenuPlainBlit", ""))
    rows = (("BM_MenuFrameMouseMoving", "menu frame 1024x768, mouse moving over 32 image buttons", True),
            ("BM_MenuFrameStill", "menu frame, nothing changes", False),
            ("BM_MenuFrameOneButton", "menu frame, one button re-rendered", False))
    for name, text, goal in rows:
        ours = results.get((name, ""))
        label = text + " vs plain keyed blit of the same pictures"
        if not ours or not peer or "error" in ours or "error" in peer:
            error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)
            continue
        ratio = ours["real_ns"] / peer["real_ns"]
        target = ""
        if goal:
            ms = ours["real_ns"] / 1e6
            target = "%s; <= %.0f ms: %s" % (verdict(ratio, MENU_FRAME_LIMIT_RATIO), MENU_FRAME_LIMIT_MS,
                                              "ok" if ms <= MENU_FRAME_LIMIT_MS else "MISSED")
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(peer["real_ns"]), "%.2f" % ratio, target)


# Mark-up: the layout of a 2 KB help text (variables, leading figure, word wrap) within 1 ms.
MARKUP_LAYOUT_LIMIT_MS = 1.0


def markup_rows(table, results):
    baseline = results.get(("BM_MarkupStripAndGreedyWrap", ""))
    for name, text, limit in (("BM_MarkupFormatHelp", "mark-up FormatMarkupText of a 2 KB help text", MARKUP_LAYOUT_LIMIT_MS),
                              ("BM_MarkupDrawHelp", "mark-up DrawMarkupText of the formatted help text", None)):
        ours = results.get((name, ""))
        label = text + " vs strip + greedy wrap"
        if ours and baseline and "error" not in ours and "error" not in baseline:
            ms = ours["real_ns"] / 1e6
            target = "<= %.0f ms: %s" % (limit, "ok" if ms <= limit else "MISSED") if limit else ""
            table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]),
                      "%.2f" % (ours["real_ns"] / baseline["real_ns"]), target)
        else:
            error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)


# The richest upgrade hint built by the panel and laid out, at most 2 times its layout alone.
HINT_LIMIT_RATIO = 2.0


def hint_rows(table, results):
    ours = results.get(("BM_HintUpgradeBuildAndLayout", ""))
    baseline = results.get(("BM_HintUpgradeLayoutAlone", ""))
    label = "richest upgrade hint built and laid out vs FormatMarkupText of the finished text"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ratio = ours["real_ns"] / baseline["real_ns"]
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                  "<= %.0fx: %s" % (HINT_LIMIT_RATIO, "ok" if ratio <= HINT_LIMIT_RATIO else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# One interface frame of the in-game desktop at most 2 times a plain blit of the same screen;
# its time printed beside (information: under 2 ms). The once-a-second unit scan at most 2
# times a plain loop over the same units.
INTERFACE_FRAME_LIMIT_RATIO = 2.0
INTERFACE_FRAME_INFO_MS = 2.0
UNIT_SCAN_LIMIT_RATIO = 2.0


def interface_frame_rows(table, results):
    for name, peer_name, label, limit, info in (
            ("BM_InterfaceFrame", "BM_InterfaceScreenBlit",
             "interface frame 1024x768: bar, group panel of 100 with 24 icons, 10 heroes, work icon, hint; "
             "vs plain blit of the screen", INTERFACE_FRAME_LIMIT_RATIO, True),
            ("BM_DesktopUnitScan", "BM_PlainUnitLoop",
             "desktop's idle-worker and hero scan over 1,000 units vs plain loop over the same fields",
             UNIT_SCAN_LIMIT_RATIO, False)):
        ours = results.get((name, ""))
        peer = results.get((peer_name, ""))
        if ours and peer and "error" not in ours and "error" not in peer:
            ratio = ours["real_ns"] / peer["real_ns"]
            target = "<= %.0fx: %s" % (limit, "ok" if ratio <= limit else "MISSED")
            if info:
                target += "; frame %.2f ms (information: < %.0f ms)" % (ours["real_ns"] / 1e6, INTERFACE_FRAME_INFO_MS)
            table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(peer["real_ns"]), "%.2f" % ratio, target)
        else:
            error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)


# One whole in-game frame (the world, the interface and the presentation through the SDL
# presenter's software path) on a 128 x 128 map with 200 soldiers in view: at least 60 frames a
# second at 1024 x 768 and 45 at 1280 x 1024, still and scrolling, on one core (mok_bench runs it
# on one thread); printed against a plain blit of the finished frame, with each stage's share.
WHOLE_FRAME_MIN_FPS = {(1024, 768): 60, (1280, 1024): 45}


def whole_frame_rows(table, results):
    for (w, h), limit in sorted(WHOLE_FRAME_MIN_FPS.items()):
        peer = results.get(("BM_WholeFrameBlit/w:%d/h:%d/real_time" % (w, h), ""))
        for scroll, text in ((0, "still"), (1, "scrolling"), (2, "still, the water moving")):
            ours = results.get(("BM_WholeFrame/w:%d/h:%d/scroll:%d/real_time" % (w, h, scroll), ""))
            label = ("whole frame %dx%d %s: world, bar with minimap, group panel, hint, SDL presentation; "
                     "200 soldiers, 100 arrows, fog vs plain blit of the frame" % (w, h, text))
            if not ours or not peer or "error" in ours or "error" in peer:
                error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
                table.add(label, "n/a", "n/a", "", error)
                continue
            fps = 1e9 / ours["real_ns"]
            target = ">= %d fps: %s; world %.0f %%, interface %.0f %%, presentation %.0f %%" % (
                limit, "ok" if fps >= limit else "MISSED", 100 * ours.get("world_share", 0),
                100 * ours.get("interface_share", 0), 100 * ours.get("presentation_share", 0))
            table.add(label, "%s (%.1f fps)" % (fmt_time_ns(ours["real_ns"]), fps), fmt_time_ns(peer["real_ns"]),
                      "%.1f" % (ours["real_ns"] / peer["real_ns"]), target)


# Units' sight: 150 cell crossings on both grids at most twice the plain counter increments.
UNIT_SIGHT_LIMIT_RATIO = 2.0


def unit_sight_rows(table, results):
    ours = results.get(("BM_UnitSightCrossings", ""))
    baseline = results.get(("BM_UnitSightPlainIncrements", ""))
    label = "unit sight 150 crossings r10-20, sight and sense grids vs plain counter increments"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ratio = ours["real_ns"] / baseline["real_ns"]
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                  "<= %.0fx: %s" % (UNIT_SIGHT_LIMIT_RATIO, "ok" if ratio <= UNIT_SIGHT_LIMIT_RATIO else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# The affector pass: 1,000 soldiers, 300 auras and 10 blasts within 5 ms (an eighth of a 40 ms
# step) and at most 4 times the plain loop of the same distance tests.
AFFECTOR_PASS_LIMIT_MS = 5.0
AFFECTOR_PASS_LIMIT_RATIO = 4.0


def affector_pass_rows(table, results):
    ours = results.get(("BM_AffectorsPass", ""))
    baseline = results.get(("BM_AffectorsPlainLoop", ""))
    label = "affector pass, 1,000 soldiers, 300 auras, 10 blasts, 512x517 vs plain distance loop"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ms = ours["real_ns"] / 1e6
        ratio = ours["real_ns"] / baseline["real_ns"]
        met = ms < AFFECTOR_PASS_LIMIT_MS and ratio <= AFFECTOR_PASS_LIMIT_RATIO
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                  "< %.0f ms, <= %.0fx: %s" % (AFFECTOR_PASS_LIMIT_MS, AFFECTOR_PASS_LIMIT_RATIO,
                                               "ok" if met else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# The wall's cell line over 1,000 lines at most 2 times a textbook Bresenham of the same deltas.
WALL_LINE_LIMIT_RATIO = 2.0


def wall_line_rows(table, results):
    ours = results.get(("BM_WallCellLines", ""))
    baseline = results.get(("BM_WallTextbookLines", ""))
    label = "wall cell line, 1,000 lines of up to 120 cells vs textbook Bresenham"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ratio = ours["real_ns"] / baseline["real_ns"]
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                  "<= %.0fx: %s" % (WALL_LINE_LIMIT_RATIO, "ok" if ratio <= WALL_LINE_LIMIT_RATIO else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# A rectangle drag's rebuild of 999 soldiers, one ordered insertion at a time, at most 2 times one
# sort of the same ids; the old full sort after every insertion is shown beside it.
SELECTION_DRAG_LIMIT_RATIO = 2.0


def selection_drag_rows(table, results):
    ours = results.get(("BM_SelectionDragInsertions", ""))
    baseline = results.get(("BM_SelectionDragOneSort", ""))
    old = results.get(("BM_SelectionDragSortPerInsertion", ""))
    label = "rectangle drag rebuild, 999 soldiers inserted in order vs one std::sort"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ratio = ours["real_ns"] / baseline["real_ns"]
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                  "<= %.0fx: %s" % (SELECTION_DRAG_LIMIT_RATIO, "ok" if ratio <= SELECTION_DRAG_LIMIT_RATIO else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)
    label = "rectangle drag rebuild, a full sort after every insertion vs one std::sort"
    if old and baseline and "error" not in old and "error" not in baseline:
        table.add(label, fmt_time_ns(old["real_ns"]), fmt_time_ns(baseline["real_ns"]),
                  "%.1f" % (old["real_ns"] / baseline["real_ns"]), "shown for comparison")
    else:
        error = (old or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# The game view's hover hit test over 999 drawn sprites at most 0.1 of reading every sprite's texel
# under the mouse.
HOVER_LIMIT_RATIO = 0.1


def hover_rows(table, results):
    ours = results.get(("BM_HoverHitTest", ""))
    baseline = results.get(("BM_HoverEveryTexel", ""))
    label = "hover hit test, 999 drawn sprites, 200 mouse points vs reading every sprite's texel"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ratio = ours["real_ns"] / baseline["real_ns"]
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                  "<= %.1fx: %s" % (HOVER_LIMIT_RATIO, "ok" if ratio <= HOVER_LIMIT_RATIO else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# The map triggers' per-step pass over 500 triggers within 0.5 ms (the main loop runs it on
# every idle pass) and at most 3 times the plain loop of the same tests.
TRIGGER_PASS_LIMIT_MS = 0.5
TRIGGER_PASS_LIMIT_RATIO = 3.0
# The per-second pass over 500 searches and 200 see-points within 5 ms and 2 times the plain loop.
TRIGGER_SECOND_LIMIT_MS = 5.0
TRIGGER_SECOND_LIMIT_RATIO = 2.0


def trigger_pass_rows(table, results):
    ours = results.get(("BM_TriggerStepPass", ""))
    baseline = results.get(("BM_TriggerPlainLoop", ""))
    label = "trigger per-step pass, 500 triggers, 1,000 units vs plain records"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ms = ours["real_ns"] / 1e6
        ratio = ours["real_ns"] / baseline["real_ns"]
        met = ms < TRIGGER_PASS_LIMIT_MS and ratio <= TRIGGER_PASS_LIMIT_RATIO
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                  "< %.1f ms, <= %.0fx: %s" % (TRIGGER_PASS_LIMIT_MS, TRIGGER_PASS_LIMIT_RATIO,
                                               "ok" if met else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)
    ours = results.get(("BM_TriggerSecondPass", ""))
    baseline = results.get(("BM_TriggerSecondPlainLoop", ""))
    label = "trigger per-second pass, 500 searches, 200 see-points, 1,000 soldiers vs plain arrays"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ms = ours["real_ns"] / 1e6
        ratio = ours["real_ns"] / baseline["real_ns"]
        met = ms <= TRIGGER_SECOND_LIMIT_MS and ratio <= TRIGGER_SECOND_LIMIT_RATIO
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                  "<= %.0f ms, <= %.0fx: %s" % (TRIGGER_SECOND_LIMIT_MS, TRIGGER_SECOND_LIMIT_RATIO,
                                                "ok" if met else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# 10,000 game steps of 1,000 units and 500 timers within 1.5 times the plain loop of the same
# fading, timer, effect and daylight arithmetic.
GAME_STEP_LIMIT_RATIO = 1.5


def game_step_rows(table, results):
    ours = results.get(("BM_GameStep", ""))
    baseline = results.get(("BM_GameStepPlainLoop", ""))
    label = "game step x 10,000, 1,000 units, 500 timers vs plain loop"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ratio = ours["real_ns"] / baseline["real_ns"]
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                  "<= %.1fx: %s" % (GAME_STEP_LIMIT_RATIO, "ok" if ratio <= GAME_STEP_LIMIT_RATIO else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# A saved game of a full world (16 players, a 512x515 map, 999 units): saving and loading each
# within twice a plain write of the same bytes.
SAVED_GAME_LIMIT_RATIO = 2.0


def saved_game_rows(table, results):
    baseline = results.get(("BM_SavedGamePlainWrite", ""))
    for name, what in (("BM_SavedGameSave", "save"), ("BM_SavedGameLoad", "load")):
        ours = results.get((name, ""))
        label = "saved game %s, 16 players, 512x515 map, 999 units vs plain write of the bytes" % what
        if ours and baseline and "error" not in ours and "error" not in baseline:
            ratio = ours["real_ns"] / baseline["real_ns"]
            table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                      verdict(ratio, SAVED_GAME_LIMIT_RATIO))
        else:
            error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)


# One step of 2,000 live shots among 1,000 soldiers: under 5 ms (an eighth of a 40 ms step) with 100
# flyers, under 1 ms without flyers; the ratio to the plain line walks is printed.
SHOT_STEP_LIMIT_MS = 5.0
SHOT_STEP_NO_FLYERS_LIMIT_MS = 1.0


def shot_step_rows(table, results):
    baseline = results.get(("BM_ShotStepPlainLoop", ""))
    for flyers, limit in ((100, SHOT_STEP_LIMIT_MS), (0, SHOT_STEP_NO_FLYERS_LIMIT_MS)):
        ours = results.get(("BM_ShotStep/%d" % flyers, ""))
        label = "shot step, 1,500 arrows + 500 missiles, 1,000 soldiers (%d flying), 512x517 vs plain line walks" % flyers
        if ours and baseline and "error" not in ours and "error" not in baseline:
            ms = ours["real_ns"] / 1e6
            ratio = ours["real_ns"] / baseline["real_ns"]
            table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.1f" % ratio,
                      "< %.0f ms: %s" % (limit, "ok" if ms < limit else "MISSED"))
        else:
            error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)


# Navigation data of the 512 x 517 maze: the whole generation within 2 s on one core.
NAV_BUILD_LIMIT_MS = 2000.0


def result_of(results, name):
    """The result of a benchmark whatever label it set (its first, if several)."""
    for (run_name, _), result in results.items():
        if run_name == name:
            return result
    return None


def nav_build_rows(table, results):
    for regions in (229, 50):
        # The whole generation's label names a hash of its routes, for comparing two builds.
        ours = result_of(results, "BM_NavBuild/%d/iterations:2" % regions)
        routes = results.get(("BM_NavRoutes/%d/iterations:2" % regions, ""))
        peer = results.get(("BM_NavDijkstraPerRegion/%d/iterations:1" % regions, ""))
        label = "navigation generation, 512x517 maze, %d regions vs a Dijkstra flood per region" % regions
        if ours and peer and "error" not in ours and "error" not in peer:
            ms = ours["real_ns"] / 1e6
            table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(peer["real_ns"]),
                      "%.2f" % (ours["real_ns"] / peer["real_ns"]),
                      "< %.0f ms: %s" % (NAV_BUILD_LIMIT_MS, "ok" if ms < NAV_BUILD_LIMIT_MS else "MISSED"))
        else:
            error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)
        if routes and peer and "error" not in routes and "error" not in peer:
            table.add("  its routes alone", fmt_time_ns(routes["real_ns"]), fmt_time_ns(peer["real_ns"]),
                      "%.2f" % (routes["real_ns"] / peer["real_ns"]))
    refresh = results.get(("BM_NavRefresh/229/iterations:3", ""))
    if refresh and "error" not in refresh:
        table.add("  one route refresh during play, longest route of the first region",
                  fmt_time_ns(refresh["real_ns"]), "%d world updates" % refresh.get("updates", 0))


# The unit pass: 999 units, mean pass under 2 ms (the game step is 40 ms); with check points
# recorded to memory at most twice the pass without them.
UNIT_UPDATE_LIMIT_MS = 2.0
UNIT_UPDATE_CHECKPOINT_RATIO = 2.0
UNIT_UPDATE_PASSES = 1000  # the passes of one run (kPasses in unitupdate_bench.cpp)
UNIT_UPDATE_START_PASSES = 100  # kStartPasses in unitupdate_bench.cpp


def unit_update_rows(table, results):
    # Google Benchmark names a benchmark with a fixed iteration count NAME/iterations:N.
    get = lambda base: (results.get(("%s/iterations:%d" % (base, UNIT_UPDATE_PASSES), "")) or
                        results.get((base, "")))
    ours = get("BM_UnitUpdatePass")
    recorded = get("BM_UnitUpdatePassCheckPoints")
    baseline = get("BM_UnitUpdatePlainTouch")
    label = ("unit pass 999 units, 800 walking, 100 fighting, 512x512, mean (worst) of 1,000 passes "
             "vs one touch per unit record")
    if ours and baseline and "error" not in ours and "error" not in baseline:
        mean, worst, peer = ours.get("mean_ms", 0.0), ours.get("worst_ms", 0.0), baseline.get("mean_ms", 0.0)
        table.add(label, "%.3f ms (%.2f ms)" % (mean, worst), "%.4f ms" % peer,
                  "%.1f" % (mean / peer) if peer > 0 else "",
                  "< %.0f ms: %s" % (UNIT_UPDATE_LIMIT_MS, "ok" if mean < UNIT_UPDATE_LIMIT_MS else "MISSED"))
        # The same run without its first passes, in which the 800 walkers' first route searches
        # run together until each pass's shared path slice is spent: the pass of walkers
        # ordered anew one by one as they arrive, whose worst pass is held to the same limit.
        after_mean, after_worst = ours.get("mean_after_ms", 0.0), ours.get("worst_after_ms", 0.0)
        table.add("unit pass as above after its first %d passes (the first orders' searches), mean (worst) "
                  "vs one touch per unit record" % UNIT_UPDATE_START_PASSES,
                  "%.3f ms (%.2f ms)" % (after_mean, after_worst), "%.4f ms" % peer,
                  "%.1f" % (after_mean / peer) if peer > 0 else "",
                  "worst < %.0f ms: %s; worst in CPU time %.2f ms; slice spent in %d passes, the last %d" %
                  (UNIT_UPDATE_LIMIT_MS, "ok" if after_worst < UNIT_UPDATE_LIMIT_MS else "MISSED",
                   ours.get("worst_after_cpu_ms", 0.0), ours.get("slice_spent", 0), ours.get("last_spent", -1)))
        if recorded and "error" not in recorded:
            ratio = recorded.get("mean_ms", 0.0) / mean if mean > 0 else 0.0
            table.add("unit pass with check points recorded to memory vs without",
                      "%.3f ms" % recorded.get("mean_ms", 0.0), "%.3f ms" % mean, "%.2f" % ratio,
                      "<= %.0fx: %s" % (UNIT_UPDATE_CHECKPOINT_RATIO,
                                        "ok" if ratio <= UNIT_UPDATE_CHECKPOINT_RATIO else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# The computer-player tick: under 1 ms per game step on average, within 1.5 x a plain pass.
AI_TICK_LIMIT_MS = 1.0
AI_TICK_LIMIT_RATIO = 1.5


def ai_tick_rows(table, results):
    ours = results.get(("BM_AiTick/1/iterations:3", "")) or results.get(("BM_AiTick/1", ""))
    no_planner = results.get(("BM_AiTick/0/iterations:3", "")) or results.get(("BM_AiTick/0", ""))
    baseline = results.get(("BM_AiTickPlainPass/iterations:3", "")) or results.get(("BM_AiTickPlainPass", ""))
    label = "ai_tick 8 computer players, 960 units, 512x517, per game step vs a plain pass on flat arrays"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        mean, peer = ours.get("mean_ms", 0.0), baseline.get("mean_ms", 0.0)
        ratio = mean / peer if peer > 0 else float("inf")
        ok = mean < AI_TICK_LIMIT_MS and ratio <= AI_TICK_LIMIT_RATIO
        table.add(label, "%.4f ms" % mean, "%.4f ms" % peer, "%.2f" % ratio,
                  "< %.0f ms, <= %.1fx: %s" % (AI_TICK_LIMIT_MS, AI_TICK_LIMIT_RATIO, "ok" if ok else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)
    # The same run against the world's unit pass alone on the same world: under 1 ms, and no more
    # than the unit pass per game step.
    unit_pass = results.get(("BM_AiTickUnitPass/iterations:3", "")) or results.get(("BM_AiTickUnitPass", ""))
    label = "ai_tick with every unit's micro-operations, per game step vs the same world's unit pass alone"
    if ours and unit_pass and "error" not in ours and "error" not in unit_pass:
        mean, peer = ours.get("mean_ms", 0.0), unit_pass.get("mean_ms", 0.0)
        ratio = mean / peer if peer > 0 else float("inf")
        ok = mean < AI_TICK_LIMIT_MS and ratio <= 1.0
        table.add(label, "%.4f ms" % mean, "%.4f ms" % peer, "%.2f" % ratio,
                  "< %.0f ms, <= 1.0x: %s" % (AI_TICK_LIMIT_MS, "ok" if ok else "MISSED"))
    else:
        error = (ours or {}).get("error") or (unit_pass or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)
    # The right peer of the row above: the tick against the unit pass of the same units walking
    # and fighting, both timed on the same steps of one run (the counters of one benchmark).
    moving = (results.get(("BM_AiTickMovingWorld/iterations:3", "")) or
              results.get(("BM_AiTickMovingWorld", "")))
    label = ("ai_tick, its 800 soldiers walking and fighting, per game step vs the unit pass of the same "
             "units on the same steps")
    if moving and "error" not in moving:
        mean, peer = moving.get("mean_ms", 0.0), moving.get("unit_pass_ms", 0.0)
        ratio = mean / peer if peer > 0 else float("inf")
        ok = mean < AI_TICK_LIMIT_MS and ratio <= 1.0
        table.add(label, "%.4f ms" % mean, "%.4f ms" % peer, "%.2f" % ratio,
                  "< %.0f ms, <= 1.0x: %s" % (AI_TICK_LIMIT_MS, "ok" if ok else "MISSED"))
    else:
        table.add(label, "n/a", "n/a", "", (moving or {}).get("error") or "not run")
    # The strategic planner's share: the same run with players of no race, whose planner stops
    # before its passes. Printed, not a goal of its own.
    label = "ai_tick's strategic planner: the whole tick vs the same run whose planner stops before its passes"
    if ours and no_planner and "error" not in ours and "error" not in no_planner:
        mean, peer = ours.get("mean_ms", 0.0), no_planner.get("mean_ms", 0.0)
        share = (mean - peer) / mean if mean > 0 else 0.0
        table.add(label, "%.4f ms" % mean, "%.4f ms" % peer, "%.2f" % (mean / peer if peer > 0 else float("inf")),
                  "planner %.4f ms per step, %.0f %% of the tick" % (mean - peer, 100.0 * share))
    else:
        error = (ours or {}).get("error") or (no_planner or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# The whole game step: 2,000 calls of GameStep within 1.10 x the plain loop over the same callees.
FULL_STEP_LIMIT_RATIO = 1.10


# The program's start on the default content (a child process, headless, to the first look at
# its message queue) at most 4 times a process that reads and decodes the whole pack.
START_UP_LIMIT_RATIO = 4.0


def start_up_rows(table, results):
    get = lambda base: (results.get(("%s/iterations:10/manual_time" % base, "")) or
                        results.get(("%s/iterations:10" % base, "")) or results.get((base, "")))
    ours = get("BM_StartUp")
    baseline = get("BM_StartUpPeerReadAndDecode")
    label = "start-up of mok on the default content (median of 10) vs reading and decoding the whole pack"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        run, peer = ours.get("median_ms", 0.0), baseline.get("median_ms", 0.0)
        ratio = run / peer if peer > 0 else float("inf")
        table.add(label, "%.1f ms" % run, "%.1f ms" % peer, "%.2f" % ratio,
                  "<= %.0fx: %s" % (START_UP_LIMIT_RATIO, "ok" if ratio <= START_UP_LIMIT_RATIO else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


def full_step_rows(table, results):
    get = lambda base: (results.get(("%s/iterations:5/manual_time" % base, "")) or
                        results.get(("%s/iterations:5" % base, "")) or results.get((base, "")))
    ours = get("BM_FullGameStep")
    baseline = get("BM_FullGameStepPlainLoop")
    label = ("full game step 2,000 calls, 799 soldiers, 200 buildings, 8 computer players, navigation, "
             "512x517 vs the same callees in a plain loop")
    if ours and baseline and "error" not in ours and "error" not in baseline:
        run, peer = ours.get("run_ms", 0.0), baseline.get("run_ms", 0.0)
        ratio = run / peer if peer > 0 else float("inf")
        table.add(label, "%.0f ms" % run, "%.0f ms" % peer, "%.3f" % ratio,
                  "<= %.2fx: %s" % (FULL_STEP_LIMIT_RATIO, "ok" if ratio <= FULL_STEP_LIMIT_RATIO else "MISSED"))
        table.add("full game step: one world update (two steps of 40 ms = 80 ms of game time)",
                  "%.3f ms" % ours.get("update_ms", 0.0), "", "", "(not a goal)")
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# Flight traces: 10,000 arcs of 30 cells through TraceFlightLine at most 5 times the plain line walk.
FLIGHT_TRACE_LIMIT_RATIO = 5.0


def flight_trace_rows(table, results):
    ours = results.get(("BM_FlightTraceArcs", ""))
    baseline = results.get(("BM_FlightTracePlainStepper", ""))
    label = "flight traces 10,000 arcs of 30 cells, 512x517 with 600 buildings vs plain cLineStepper walk"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ratio = ours["real_ns"] / baseline["real_ns"]
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]), "%.2f" % ratio,
                  "<= %.0fx: %s" % (FLIGHT_TRACE_LIMIT_RATIO, "ok" if ratio <= FLIGHT_TRACE_LIMIT_RATIO else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# The units' micro-operation messages of a 16-computer tick: under 0.2 ms.
UNIT_MESSAGES_LIMIT_MS = 0.2


def unit_message_rows(table, results):
    ours = results.get(("BM_UnitMessagesApply", ""))
    baseline = results.get(("BM_UnitMessagesMemcpy", ""))
    label = "unit messages 16 computers 999 records, own written and all read vs memcpy"
    if ours and baseline and "error" not in ours and "error" not in baseline:
        ms = ours["real_ns"] / 1e6
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(baseline["real_ns"]),
                  "%.2f" % (ours["real_ns"] / baseline["real_ns"]),
                  "< %.1f ms: %s" % (UNIT_MESSAGES_LIMIT_MS, "ok" if ms < UNIT_MESSAGES_LIMIT_MS else "MISSED"))
    else:
        error = (ours or {}).get("error") or (baseline or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)


# The draw list of a 1280x1024 view: a rebuild under 4 ms, a reuse under 0.1 ms (of a 30 ms frame).
DRAWLIST_REBUILD_LIMIT_MS = 4.0
DRAWLIST_REUSE_LIMIT_MS = 0.1


WORLD_FRAME_MIN_FPS = 60


def world_frame_rows(table, results):
    """One whole world frame at 1024x768: the specialised spans against the generic path."""
    for layer, text in ((0, "layer copied"), (1, "layer redrawn whole"), (2, "one-column scroll")):
        ours = results.get(("BM_WorldFrame/path:0/layer:%d/real_time" % layer, ""))
        peer = results.get(("BM_WorldFrame/path:1/layer:%d/real_time" % layer, ""))
        label = "world frame 1024x768, 300 things, 200 soldiers with bars, %s vs generic path" % text
        if not ours or not peer or "error" in ours or "error" in peer:
            error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)
            continue
        fps, peer_fps = 1e9 / ours["real_ns"], 1e9 / peer["real_ns"]
        target = ">= %d fps: %s" % (WORLD_FRAME_MIN_FPS, "ok" if fps >= WORLD_FRAME_MIN_FPS else "MISSED") \
            if layer == 0 else ""
        table.add(label, "%.1f fps" % fps, "%.1f fps" % peer_fps, "%.2f" % (ours["real_ns"] / peer["real_ns"]),
                  target)


def drawlist_rows(table, results):
    peer = results.get(("BM_DrawListKeysStdSort", ""))
    rows = (("BM_DrawListRebuild", "draw list rebuild, 84x242 cells, 3,000 things, 800 soldiers, 200 shot cells"
             " vs std::sort of its keys", DRAWLIST_REBUILD_LIMIT_MS),
            ("BM_DrawListReuse", "draw list reuse of the same view vs std::sort of its keys",
             DRAWLIST_REUSE_LIMIT_MS),
            ("BM_DrawListRebuildLyingShots", "draw list rebuild with 2,047 shot cells vs std::sort of its keys",
             None))
    for name, label, limit in rows:
        ours = results.get((name, ""))
        if not ours or not peer or "error" in ours or "error" in peer:
            error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)
            continue
        ms = ours["real_ns"] / 1e6
        target = "" if limit is None else "< %g ms: %s" % (limit, "ok" if ms < limit else "MISSED")
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(peer["real_ns"]),
                  "%.2f" % (ours["real_ns"] / peer["real_ns"]), target)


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


SOUND_MIX_MAX_NS = 50e6  # 0.5 % of one core for 10 s of output
SOUND_ADPCM_RATIO_LIMIT = 1 / 0.9
SOUND_OGG_RATIO_LIMIT = 1.05
PLACED_SOUNDS_MAX_NS = 0.1e6  # one update of 300 placed sounds


def sound_rows(table, results):
    def pair(label, ours_key, peer_key, limit, extra_target=""):
        ours, peer = results.get(ours_key), results.get(peer_key)
        if not ours or not peer or "error" in ours or "error" in peer:
            error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)
            return None
        ratio = ours["real_ns"] / peer["real_ns"]
        target = verdict(ratio, limit) + extra_target
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(peer["real_ns"]), "%.2f" % ratio, target)
        return ours

    mix = results.get(("BM_SoundMix", ""))
    budget = ""
    if mix and "error" not in mix:
        budget = "; %.3f %% of a core, <= 0.5 %% %s" % (mix["real_ns"] / 1e8,
                                                        "ok" if mix["real_ns"] <= SOUND_MIX_MAX_NS else "MISSED")
    pair("sound mixer, 21 voices for 10 s of output vs SDL_MixAudioFormat", ("BM_SoundMix", ""),
         ("BM_SoundMixSdl", ""), 1.0, budget)
    for arg, name in ((0, "adpcm_ima_wav"), (1, "adpcm_ms")):
        pair("sound %s, 60 s stereo, WAV stream vs libavcodec (same bytes)" % name,
             ("BM_AdpcmOurs/%d" % arg, name), ("BM_AdpcmLibavcodec/%d" % arg, name), SOUND_ADPCM_RATIO_LIMIT)
    pair("sound Ogg Vorbis, 60 s stereo, our callbacks vs ov_fopen", ("BM_OggOurs", ""), ("BM_OggVorbisfile", ""),
         SOUND_OGG_RATIO_LIMIT)
    update = results.get(("BM_PlacedSoundsUpdate", ""))
    budget = ""
    if update and "error" not in update:
        budget = "; <= 0.1 ms %s" % ("ok" if update["real_ns"] <= PLACED_SOUNDS_MAX_NS else "MISSED")
    pair("placed sounds, one update of 300 vs a brute-force rebuild", ("BM_PlacedSoundsUpdate", ""),
         ("BM_PlacedSoundsRebuild", ""), 1.0, budget)


RASTER_SPRITE_MIN_MPIXS = 250.0


def raster_rows(table, results):
    """Mpix/s of the software device against pixman and SDL2 on the same pixels; the ratio is
    ours / peer in time, so below 1 means faster."""
    def rate(name):
        r = results.get((name, ""))
        if not r or "error" in r or "items_per_second" not in r:
            return None
        return r["items_per_second"] / 1e6

    cases = [
        ("BM_RasterSprites/0", "BM_PixmanSprites", "BM_SdlSprites",
         "raster 192 sprites 64x64, modulate+alpha test+blend into 565"),
        ("BM_RasterMultiply/0", "BM_PixmanMultiply", "BM_SdlMultiply", "raster full-screen colour multiply 1024x768"),
    ]
    for ours_name, pixman_name, sdl_name, text in cases:
        ours = rate(ours_name)
        sdl = rate(sdl_name)
        for peer_name, peer_text in ((pixman_name, "pixman"), (sdl_name, "SDL2")):
            peer = rate(peer_name)
            label = "%s vs %s" % (text, peer_text)
            if ours is None or peer is None:
                table.add(label, "n/a" if ours is None else "%.0f Mpix/s" % ours, "n/a")
                continue
            target = ""
            if ours_name.startswith("BM_RasterSprites") and peer_text == "SDL2":
                met = ours >= RASTER_SPRITE_MIN_MPIXS and ours > sdl
                target = ">= %.0f Mpix/s and faster than SDL2 %s" % (RASTER_SPRITE_MIN_MPIXS, "ok" if met else "MISSED")
            table.add(label, "%.0f Mpix/s" % ours, "%.0f Mpix/s" % peer, "%.2f" % (peer / ours), target)
    keyed, sdl_keyed, copy = rate("BM_DdKeyedBlits"), rate("BM_SdlKeyedBlits"), rate("BM_PixmanCopyBlits")
    label = "colour-keyed 565 blits 64x64 (DirectDraw layer) vs SDL2"
    if keyed is None or sdl_keyed is None:
        table.add(label, "n/a", "n/a")
    else:
        table.add(label, "%.0f Mpix/s" % keyed, "%.0f Mpix/s" % sdl_keyed, "%.2f" % (sdl_keyed / keyed),
                  "at least SDL2 %s" % ("ok" if keyed >= sdl_keyed else "MISSED"))
    if keyed is not None and copy is not None:
        table.add("colour-keyed 565 blits vs pixman plain copy (no key)", "%.0f Mpix/s" % keyed,
                  "%.0f Mpix/s" % copy, "%.2f" % (copy / keyed))
    # A world frame through the render target: the specialised spans against the generic path.
    for form, text in ((0, "multitextured"), (1, "blended by corner alpha")):
        ours = rate("BM_RasterTerrainScene/0/%d" % form)
        generic = rate("BM_RasterTerrainScene/1/%d" % form)
        label = "terrain scene 1024x768, transitions %s, + 1,000 unit sprites vs generic path" % text
        if ours is None or generic is None:
            table.add(label, "n/a", "n/a")
            continue
        # items are frames: the rate in millions, so back to frames per second
        table.add(label, "%.1f fps" % (ours * 1e6), "%.1f fps" % (generic * 1e6), "%.2f" % (generic / ours),
                  "specialised faster %s" % ("ok" if ours > generic else "MISSED"))
    # The argument is the rasteriser's path: 0 best, 1 generic, 2 scalar store, 3 128-bit forms only.
    for name, text in (("BM_RasterSprites/3", "raster sprites, 128-bit vector span only"),
                       ("BM_RasterSprites/2", "raster sprites, specialised span with the scalar store"),
                       ("BM_RasterSprites/1", "raster sprites, generic path"),
                       ("BM_RasterMultiply/3", "raster multiply, 128-bit vector span only"),
                       ("BM_RasterMultiply/1", "raster multiply, generic path")):
        ours = rate(name)
        table.add(text, "n/a" if ours is None else "%.0f Mpix/s" % ours, "(same bytes)")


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


class Finished:
    """What a timed child left: its exit code, output and peak resident memory (KiB)."""

    def __init__(self, returncode, stdout, stderr, max_rss_kb):
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
        self.max_rss_kb = max_rss_kb


def timed_with_memory(args, cwd):
    """Like timed, with the child's own peak resident memory, which GNU time reports: a child
    forked from this Python process would count the parent's pages it held until its exec."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".rss") as rss:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + args, cwd=cwd,
                              capture_output=True, text=True)
        elapsed = time.perf_counter() - start
        text = rss.read().strip().splitlines()
        max_rss_kb = int(text[-1]) if text and text[-1].isdigit() else 0
        return elapsed, Finished(proc.returncode, proc.stdout, proc.stderr, max_rss_kb)


def interpreter_rows(table, scriptrun, lua, luajit, runs, scale):
    failures = []
    if scriptrun and os.path.isdir(scriptrun):
        scriptrun = os.path.join(scriptrun, "scriptrun")
    if not scriptrun or not os.path.isfile(scriptrun) or not os.access(scriptrun, os.X_OK):
        table.note("interpreter vs Lua 5.4: SKIPPED, scriptrun not found at %s" % (scriptrun or "(none given)"))
        return failures
    if not shutil.which(lua):
        table.note("interpreter vs Lua 5.4: SKIPPED, %s not found (scripts/install-deps installs lua5.4)" % lua)
        return failures
    # The second peer is for information: without it the rows are printed without its column.
    jit = shutil.which(luajit) if luajit else None
    if not jit:
        table.note("interpreter vs LuaJIT's interpreter: SKIPPED, %s not found (scripts/install-deps installs "
                   "luajit)" % (luajit or "(none given)"))
    ratios = {}
    with tempfile.TemporaryDirectory(prefix="mok-bench-scripts-") as work:
        # Start-up: an empty main from spawn to exit, against an empty chunk of Lua.
        with open(os.path.join(work, "empty.scr"), "w") as f:
            f.write("function main() { }\n")
        empty_args = [os.path.abspath(scriptrun), "empty.scr:main"]
        timed(empty_args, work)
        ours_start = lua_start = jit_start = None
        # Interleaved, so that a busy spell of the machine falls on all of them alike.
        for _ in range(max(runs, 5)):
            t = timed(empty_args, work)[0]
            ours_start = t if ours_start is None else min(ours_start, t)
            t = timed([lua, "-e", ""], work)[0]
            lua_start = t if lua_start is None else min(lua_start, t)
            if jit:
                t = timed([jit, "-joff", "-e", ""], work)[0]
                jit_start = t if jit_start is None else min(jit_start, t)
        start_ratio = ours_start / lua_start
        met = start_ratio <= INTERPRETER_STARTUP_LIMIT_RATIO and ours_start * 1000 < INTERPRETER_STARTUP_LIMIT_MS
        table.add("scriptrun start-up (an empty main) vs lua5.4 -e ''", "%.1f ms" % (ours_start * 1000),
                  "%.1f ms" % (lua_start * 1000), "%.2f" % start_ratio,
                  "<= %.2f and < %.0f ms: %s" % (INTERPRETER_STARTUP_LIMIT_RATIO, INTERPRETER_STARTUP_LIMIT_MS,
                                                 "ok" if met else "MISSED"),
                  "%.1f ms (%.2f)" % (jit_start * 1000, ours_start / jit_start) if jit_start else "")
        for name, argument, text in PROGRAMS + MICRO_PROGRAMS:
            n = max(1, int(argument * scale)) if name != "fib" else argument
            for ext in ("scr", "lua"):
                shutil.copy(os.path.join(HERE, "scripts", "%s.%s" % (name, ext)), work)
            ours_args = [os.path.abspath(scriptrun), "%s.scr:main:%d" % (name, n)]
            lua_args = [lua, "%s.lua" % name, str(n)]
            jit_args = [jit, "-joff", "%s.lua" % name, str(n)] if jit else None
            # The first run compiles the script and writes its compiled file; it is not timed.
            timed(ours_args, work)
            # LuaJIT runs the program only when it can parse it and gives Lua 5.4's result.
            if jit_args and timed(jit_args, work)[1].returncode != 0:
                jit_args = None
            ours_best = peer_best = jit_best = None
            ours_out = peer_out = jit_out = None
            for _ in range(runs):
                t, proc = timed_with_memory(ours_args, work)
                ours_out = proc
                ours_best = t if ours_best is None else min(ours_best, t)
                t, proc = timed_with_memory(lua_args, work)
                peer_out = proc
                peer_best = t if peer_best is None else min(peer_best, t)
                if jit_args:
                    t, proc = timed(jit_args, work)
                    jit_out = proc
                    jit_best = t if jit_best is None else min(jit_best, t)
            label = "interpreter %s (%s, n=%d)" % (name, text, n)
            code, ours_value = parse_scriptrun(ours_out.stdout)
            peer_value = peer_out.stdout.rstrip("\n")
            second = ""
            if jit_out is not None and jit_out.returncode == 0 and jit_out.stdout.rstrip("\n") == peer_value:
                second = "%.3f s (%.2f)" % (jit_best, ours_best / jit_best)
            elif jit:
                second = "cannot run it"
            if ours_out.returncode != 0 or code != "0":
                failures.append("%s: scriptrun answered %r (exit %d) %s" % (
                    name, ours_out.stdout[:200], ours_out.returncode, ours_out.stderr[:400]))
                table.add(label, "failed", "%.3f s" % peer_best, "", "see below", second)
                continue
            if peer_out.returncode != 0 or ours_value != peer_value:
                failures.append("%s: results differ: scriptrun %r, lua %r" % (
                    name, ours_value[:80], peer_value[:80]))
                table.add(label, "%.3f s" % ours_best, "%.3f s" % peer_best, "", "RESULT MISMATCH", second)
                continue
            ratio = ours_best / peer_best
            if (name, argument, text) in PROGRAMS:
                ratios[name] = ratio
            limit = INTERPRETER_STRING_LIMIT if name == "string" else INTERPRETER_RATIO_LIMIT
            shown = ours_value if len(ours_value) <= 12 else "%d chars" % len(ours_value)
            table.add(label, "%.3f s" % ours_best, "%.3f s" % peer_best, "%.2f" % ratio,
                      "%s (result %s)" % (verdict(ratio, limit), shown), second)
            memory = ours_out.max_rss_kb / max(peer_out.max_rss_kb, 1)
            table.add("  peak memory of %s" % name, "%.1f MiB" % (ours_out.max_rss_kb / 1024.0),
                      "%.1f MiB" % (peer_out.max_rss_kb / 1024.0), "%.2f" % memory,
                      verdict(memory, INTERPRETER_MEMORY_LIMIT))
    if len(ratios) == len(PROGRAMS):
        geomean = math.exp(sum(math.log(r) for r in ratios.values()) / len(ratios))
        table.add("interpreter geometric mean of the five ratios", "", "", "%.2f" % geomean,
                  verdict(geomean, INTERPRETER_GEOMEAN_LIMIT))
    return failures


MAP_GRID_RATIO_LIMIT = 1.5  # the grids against textbook std::queue searches of the same grid
MAP_LOAD_MAX_NS = 1.5e9  # a generated 512 x 515 map


def map_rows(table, results):
    def get(name):
        found = results.get((name, ""))
        if not found or "error" in found:
            return None, (found or {}).get("error", "not run")
        return found, ""

    for label, ours_name, peer_name in (
            ("water distance grids 512x517 vs std::queue searches", "BM_FloodFillWaterBodies",
             "BM_WaterGridsQueueReference"),
            ("building-area rebuild 512x517 vs one std::queue search", "BM_RebuildBuildingAreaGrid",
             "BM_GridQueueReference")):
        ours, error = get(ours_name)
        peer, peer_error = get(peer_name)
        if not ours or not peer:
            table.add(label, "n/a", "n/a", "", error or peer_error)
            continue
        ratio = ours["real_ns"] / peer["real_ns"]
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(peer["real_ns"]), "%.2f" % ratio,
                  verdict(ratio, MAP_GRID_RATIO_LIMIT))
    ours, error = get("BM_LoadMap")
    raw, _ = get("BM_LoadMapRawRead")
    label = "map load 512x515 (peer: reading both files)"
    if not ours:
        table.add(label, "n/a", "n/a", "", error)
    else:
        table.add(label, fmt_time_ns(ours["real_ns"]), fmt_time_ns(raw["real_ns"]) if raw else "n/a", "",
                  "< %.1f s %s" % (MAP_LOAD_MAX_NS / 1e9, "ok" if ours["real_ns"] < MAP_LOAD_MAX_NS else "MISSED"))


# The transport against ENet's own loop with the same hosts, channels and sizes.
NET_RATIO_LIMIT = 1.2
NET_STEP_RATIO_LIMIT = 1.3


def net_rows(table, results, one_core_results):
    rows = (("RoundTrip", "network round trip of 32 B, server + 15 clients on loopback, median vs bare ENet",
             lambda r: r.get("median_ns")),
            ("Relay", "network relay of 300 B to 14 clients, time per delivery vs bare ENet",
             lambda r: per_item_ns(r) if r.get("items_per_second") else None))
    def find(name):
        # The names carry the fixed iteration count and real time as suffixes.
        for (key, _), value in results.items():
            if key == name or key.startswith(name + "/"):
                return value
        return None

    for name, label, figure in rows:
        ours = find("BM_Net%sOurs" % name)
        peer = find("BM_Net%sEnet" % name)
        if not ours or not peer or "error" in ours or "error" in peer or not figure(ours) or not figure(peer):
            error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
            table.add(label, "n/a", "n/a", "", error)
            continue
        ratio = figure(ours) / figure(peer)
        table.add(label, fmt_time_ns(figure(ours)), fmt_time_ns(figure(peer)), "%.2f" % ratio,
                  verdict(ratio, NET_RATIO_LIMIT))
        # The round trip beside ENet with the transport's threads (a service thread per host, the
        # sender waiting for the answer): the same hand-offs between threads, under the same target.
        threaded = find("BM_Net%sEnetThreads" % name) if name == "RoundTrip" else None
        if threaded and "error" not in threaded and figure(threaded):
            ratio = figure(ours) / figure(threaded)
            table.add("network round trip of 32 B as above vs ENet with a service thread per host",
                      fmt_time_ns(figure(ours)), fmt_time_ns(figure(threaded)), "%.2f" % ratio,
                      verdict(ratio, NET_RATIO_LIMIT))
    # The round trip with the process bound to one core, where every hand-off between the
    # transport's threads is a switch of the one core, against the bare loop on the same core.
    ours = one_core_results.get("ours")
    peer = one_core_results.get("peer")
    label = "network round trip of 32 B as above, the process on one core, vs bare ENet on the same core"
    if not ours or not peer or "error" in ours or "error" in peer or not ours.get("median_ns") or not peer.get("median_ns"):
        error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)
    else:
        ratio = ours["median_ns"] / peer["median_ns"]
        table.add(label, fmt_time_ns(ours["median_ns"]), fmt_time_ns(peer["median_ns"]), "%.2f" % ratio,
                  verdict(ratio, NET_RATIO_LIMIT))
    # For information: plain UDP on one thread and through the same three threads, against the
    # bare ENet loop; the threads' figure is the least a transport with them can take.
    enet = find("BM_NetRoundTripEnet")
    udp = find("BM_NetRoundTripUdp")
    udp_threads = find("BM_NetRoundTripUdpThreads")
    if enet and udp and udp_threads and all("error" not in r and r.get("median_ns") for r in (enet, udp, udp_threads)):
        table.note("network round trip of 32 B, plain UDP without ENet: one thread %s (%.2f x bare ENet), "
                   "through the transport's three threads %s (%.2f x)"
                   % (fmt_time_ns(udp["median_ns"]), udp["median_ns"] / enet["median_ns"],
                      fmt_time_ns(udp_threads["median_ns"]), udp_threads["median_ns"] / enet["median_ns"]))

    # The host of a lock-step game: its CPU per tick against a bare relay of the same bytes.
    ours = find("BM_NetStepOurs")
    peer = find("BM_NetStepRelay")
    label = "network lock step, 15 clients' 600 B ticks over 2,000 ticks, host CPU per tick vs a bare relay"
    if not ours or not peer or "error" in ours or "error" in peer:
        error = (ours or {}).get("error") or (peer or {}).get("error") or "not run"
        table.add(label, "n/a", "n/a", "", error)
    else:
        ratio = ours["host_ms_per_tick"] / peer["host_ms_per_tick"]
        table.add(label, "%.3f ms" % ours["host_ms_per_tick"], "%.3f ms" % peer["host_ms_per_tick"], "%.2f" % ratio,
                  verdict(ratio, NET_STEP_RATIO_LIMIT))
        table.note("network lock step, host CPU per tick: ours %.3f ms (transport threads %.3f, main thread in the "
                   "steps %.3f), relay %.3f ms (%.3f, %.3f)"
                   % (ours["host_ms_per_tick"], ours["service_ms_per_tick"], ours["main_ms_per_tick"],
                      peer["host_ms_per_tick"], peer["service_ms_per_tick"], peer["main_ms_per_tick"]))


# The default content's build (content/build.py: the pictures, the sounds, the music and its Ogg
# encoding, the tables, the maps, the pack) on one core: within a minute of processor time. The
# peer is oggenc alone encoding the pack's music again (decoded by oggdec beforehand, not timed).
CONTENT_BUILD_LIMIT_S = 60.0


def child_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def one_core(command):
    """The command bound to the first core the process may run on, when taskset is there."""
    if shutil.which("taskset") is None or not hasattr(os, "sched_getaffinity"):
        return command
    return ["taskset", "-c", str(min(os.sched_getaffinity(0)))] + command


def content_build_rows(table, tools):
    label = "content build on one core (processor time) vs oggenc alone encoding the pack's music"
    build = os.path.join(HERE, "..", "content", "build.py")
    needed = [os.path.join(tools, t) for t in ("moktable", "texconv", "mokmap", "mokdat")]
    missing = [t for t in needed if not os.access(t, os.X_OK)] + [t for t in ("oggenc", "oggdec")
                                                                   if shutil.which(t) is None]
    if missing:
        table.add(label, "n/a", "n/a", "", "not found: %s" % ", ".join(missing))
        return
    with tempfile.TemporaryDirectory(prefix="mok-content-bench-") as work:
        before, start = child_cpu_seconds(), time.monotonic()
        result = subprocess.run(one_core([sys.executable, build, "--tools", os.path.abspath(tools), "--out",
                                          os.path.join(work, "out")]), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        ours, wall = child_cpu_seconds() - before, time.monotonic() - start
        if result.returncode != 0:
            table.add(label, "n/a", "n/a", "", "build.py failed: %s" % result.stdout.strip()[-200:])
            return
        music = os.path.join(work, "out", "tree", "music")
        raws = []
        for name in sorted(os.listdir(music)):
            raw = os.path.join(work, name + ".raw")
            subprocess.run(["oggdec", "-Q", "-R", "-o", raw, os.path.join(music, name)], check=True)
            raws.append(raw)
        before = child_cpu_seconds()
        for raw in raws:
            subprocess.run(one_core(["oggenc", "-Q", "-r", "-B", "16", "-C", "2", "-R", "44100", "-q", "0", "-o",
                                     raw + ".ogg", raw]), check=True)
        peer = child_cpu_seconds() - before
    table.add(label, "%.1f s (%.1f s wall)" % (ours, wall), "%.1f s" % peer, "%.2f" % (ours / peer if peer else 0),
              "<= %.0f s: %s" % (CONTENT_BUILD_LIMIT_S, "ok" if ours <= CONTENT_BUILD_LIMIT_S else "MISSED"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", default="", help="the mok_bench binary (the native benchmarks)")
    parser.add_argument("--scriptrun", default="", help="the scriptrun binary (interpreter benchmarks)")
    parser.add_argument("--lua", default="lua5.4")
    parser.add_argument("--luajit", default="luajit", help="the second peer of the interpreter, run with -joff")
    parser.add_argument("--runs", type=int, default=5, help="runs per interpreter program (the best counts)")
    parser.add_argument("--repetitions", type=int, default=5, help="repetitions per Google benchmark (best counts)")
    parser.add_argument("--scale", type=float, default=1.0,
                        help="multiplies the interpreter programs' n (not fib's), for quick checks")
    parser.add_argument("--only", choices=["all", "native", "interpreter", "content"], default="all")
    parser.add_argument("--tools", default="",
                        help="the folder of moktable, texconv, mokmap and mokdat (the content build); by default "
                             "that of --scriptrun")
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
        # benchmark has shaped the heap it starts from. Once a process has had a second thread,
        # the allocators stay on their multi-thread paths: the single-thread figures come from a
        # process that never starts one, the idle-thread and the parallel figures from one each.
        # The churn runs in a fresh process too: after the other benchmarks (whose operator new
        # is the pool, and whose large blocks come from malloc) the free blocks of the pool and of
        # malloc lie scattered over many pages, by as much as the random order made them, and
        # the churn then measured the earlier benchmarks' leftovers rather than the allocators.
        results, rc = run_google_benchmark(args.bench, "pooled",
                                           ["--benchmark_filter=-BM_ScriptTree|BM_Parallel|BM_Net|BM_Churn"],
                                           args.repetitions, interleave=True)
        status |= rc != 0
        churn, rc = run_google_benchmark(args.bench, "pooled", ["--benchmark_filter=^BM_Churn"], args.repetitions,
                                         interleave=True)
        status |= rc != 0
        results.update(churn)
        threaded, rc = run_google_benchmark(args.bench, "pooled",
                                            ["--with-idle-thread", "--benchmark_filter=^BM_Churn"], args.repetitions,
                                            interleave=True)
        status |= rc != 0
        parallel, rc = run_google_benchmark(args.bench, "pooled", ["--benchmark_filter=^BM_ParallelChurn"],
                                            args.repetitions, interleave=True)
        status |= rc != 0
        network, rc = run_google_benchmark(args.bench, "pooled", ["--benchmark_filter=^BM_Net"], args.repetitions,
                                           interleave=True)
        status |= rc != 0
        found, rc = run_google_benchmark(args.bench, "pooled", ["--benchmark_filter=^BM_NetRoundTrip(Ours|Enet)/"],
                                         args.repetitions, interleave=True, on_one_core=True)
        status |= rc != 0
        network_one_core = {}
        for (key, _), value in found.items():
            if key.startswith("BM_NetRoundTripOurs/"):
                network_one_core["ours"] = value
            elif key.startswith("BM_NetRoundTripEnet/"):
                network_one_core["peer"] = value
        tree_results = {}
        for backend in ("pooled", "glibc", "mimalloc"):
            found, rc = run_google_benchmark(args.bench, backend, ["--benchmark_filter=BM_ScriptTree"],
                                             args.repetitions)
            status |= rc != 0
            tree = found.get(("BM_ScriptTree", backend))
            if tree and "error" not in tree:
                tree_results[backend] = tree
        allocator_rows(table, results, threaded, parallel, tree_results)
        churn_memory_rows(table, args.bench, ("pooled", "glibc", "mimalloc"))
        archive_rows(table, results)
        compiler_rows(table, results)
        video_rows(table, results)
        sound_rows(table, results)
        raster_rows(table, results)
        fog_rows(table, results)
        minimap_rows(table, results)
        unit_sight_rows(table, results)
        affector_pass_rows(table, results)
        trigger_pass_rows(table, results)
        wall_line_rows(table, results)
        selection_drag_rows(table, results)
        hover_rows(table, results)
        start_up_rows(table, results)
        shot_step_rows(table, results)
        game_step_rows(table, results)
        saved_game_rows(table, results)
        flight_trace_rows(table, results)
        nav_build_rows(table, results)
        unit_update_rows(table, results)
        ai_tick_rows(table, results)
        full_step_rows(table, results)
        unit_message_rows(table, results)
        drawlist_rows(table, results)
        world_frame_rows(table, results)
        surface_rows(table, results)
        image_cache_rows(table, results)
        menu_rows(table, results)
        markup_rows(table, results)
        hint_rows(table, results)
        interface_frame_rows(table, results)
        whole_frame_rows(table, results)
        map_rows(table, results)
        net_rows(table, network, network_one_core)
    if args.only in ("all", "interpreter"):
        failures = interpreter_rows(table, args.scriptrun, args.lua, args.luajit, args.runs, args.scale)
    if args.only in ("all", "content"):
        content_build_rows(table, args.tools or os.path.dirname(args.scriptrun or "."))
    print()
    table.print()
    # A row without figures is a benchmark that did not run, whatever the reason.
    for row in table.rows:
        if len(row) == 6 and (row[1] == "n/a" or row[2] == "n/a"):
            failures.append("%s: no figures%s" % (row[0], " (%s)" % row[5] if row[5] else ""))
    for failure in failures + BENCHMARK_ERRORS:
        print("FAILED " + failure)
    return 1 if failures or status or BENCHMARK_ERRORS else 0


if __name__ == "__main__":
    sys.exit(main())
