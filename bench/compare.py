#!/usr/bin/env python3
"""Measures two builds of the manager side by side in one run (before and after a change) and prints one table.

  bench/compare.py BEFORE AFTER [--runs N] [--startup-runs N] [--only startup,cpu,probe] [--json FILE]
  bench/run.sh --compare BEFORE AFTER ...        (the same, after building this tree's programs)

BEFORE and AFTER are build folders (build/dev) or their out/ folders, each built with the dev preset. The two
managers are interleaved round by round (A B, B A, A B, ...), so a busy minute of the machine hits both alike;
each round also starts the text floor (bench_bare_window drawing the first frame's texts in the manager's faces).
The floor programs, the frame watch and the simulator are AFTER's; each side's own bench_client measures its
client. The table gives the medians, their difference, the median of the rounds' paired differences (after minus
before in the same round) and the runs' spread. The CPU rows need ports 17890 and 3100 free: run it in a network
namespace of its own (`unshare -n`), as bench/README shows.
"""
import argparse
import json
import os
import platform
import signal
import sys
import time
import urllib.request
from pathlib import Path

import bench as B

SIDES = ("before", "after")


def out_dir(path):
    """The folder holding talvex_manager: the given folder or its out/ (a build folder)."""
    p = Path(path).resolve()
    for candidate in (p, p / "out", p / "build" / "dev" / "out"):
        if (candidate / "talvex_manager").is_file():
            return candidate
    sys.exit(f"compare: no talvex_manager in {p} (nor in its out/ or build/dev/out/)")


class Compare(B.Bench):
    def __init__(self, args, outs):
        args.out = str(outs[1])
        super().__init__(args)
        self.outs = outs

    def startup(self):
        fonts = str(self.out / "data" / "engine_assets" / "fonts")
        text_floor = (self.out / "bench_bare_window", ("--texts", fonts))
        managers = [(o / "talvex_manager", ()) for o in self.outs]
        for program, args in (*managers, text_floor):  # warm the font and shader caches once, unmeasured
            B.stop(self.launch_measured(program, 0, args)[2])
        frames = ([], [], [])
        hwms = ([], [], [])
        for order in B.pattern(self.args.startup_runs):
            for i in (*order, 2):
                program, args = (*managers, text_floor)[i]
                ms, hwm, proc = self.launch_measured(program, self.args.memory_after, args)
                B.stop(proc)
                frames[i].append(ms)
                hwms[i].append(hwm / 1024)
                name = SIDES[i] if i < 2 else "text floor"
                B.log(f"start-up {name}: {ms:.0f} ms, peak RSS {hwm / 1024:.1f} MiB")
        return frames, hwms

    def cpu(self):
        if not all(B.port_free(p) for p in B.REAL_PORTS):
            B.log("ports 17890/3100 are in use: CPU online/offline is not measured (run it under `unshare -n`)")
            return None
        online, offline = ([], []), ([], [])
        for order in B.pattern(self.args.runs):
            for i in order:
                sim, bridge, _ = self.start_sim(real_ports=True)
                urllib.request.urlopen(urllib.request.Request(bridge + "/admin/pair", data=b"", method="POST"),
                                       timeout=5).read()
                online[i].append(self.cpu_share(self.outs[i] / "talvex_manager", self.args.warmup,
                                                self.args.cpu_window))
                B.stop(sim)
                self.sims.remove(sim)
                B.log(f"CPU {SIDES[i]} online {online[i][-1]:.2f} %")
            for i in order:
                offline[i].append(self.cpu_share(self.outs[i] / "talvex_manager", self.args.warmup,
                                                 self.args.cpu_window))
                B.log(f"CPU {SIDES[i]} offline {offline[i][-1]:.2f} %")
        return online, offline

    def probe(self):
        _, bridge, daemon = self.start_sim()
        n = self.args.probes
        wall, cpu, refresh = ([], []), ([], []), ([], [])
        for order in B.pattern(self.args.runs):
            for i in order:
                r = self.client("probe", "--bridge", bridge, "--daemon", daemon, "--count", str(n), out=self.outs[i])
                wall[i].append(r["wall_us"] / n / 1000)
                cpu[i].append(r["cpu_us"] / n / 1000)
                r = self.client("refresh", "--bridge", bridge, "--daemon", daemon, "--count", str(n // 2),
                                out=self.outs[i])
                refresh[i].append(r["cpu_us"] / (n // 2) / 1000)
                B.log(f"probe {SIDES[i]} {wall[i][-1]:.3f} ms (cpu {cpu[i][-1]:.3f}), refresh cpu "
                      f"{refresh[i][-1]:.3f} ms")
        return wall, cpu, refresh


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("before", help="build folder (or its out/) of the code before")
    ap.add_argument("after", help="build folder (or its out/) of the code after")
    ap.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", 5)), help="rounds (default 5)")
    ap.add_argument("--startup-runs", type=int, help="rounds of start-ups (default: twice --runs less one; they are "
                    "short and spread more)")
    ap.add_argument("--memory-after", type=float, default=10.0, help="seconds after start to read peak RSS")
    ap.add_argument("--warmup", type=float, default=5.0, help="seconds before the CPU window opens")
    ap.add_argument("--cpu-window", type=float, default=30.0)
    ap.add_argument("--probes", type=int, default=200)
    ap.add_argument("--quick", action="store_true", help="short windows and 2 rounds, to check the harness")
    ap.add_argument("--only", default="startup,cpu,probe")
    ap.add_argument("--json", help="also write the raw figures to this file")
    args = ap.parse_args()
    if args.quick:
        args.runs, args.memory_after, args.warmup, args.cpu_window, args.probes = 2, 4.0, 2.0, 6.0, 50
    if args.startup_runs is None:
        args.startup_runs = max(2 * args.runs - 1, 1)
    only = set(args.only.split(","))
    outs = [out_dir(args.before), out_dir(args.after)]

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    c = Compare(args, outs)
    raw = {"before": str(outs[0]), "after": str(outs[1])}
    rows = []
    started = time.strftime("%Y-%m-%d %H:%M", time.gmtime())
    load0 = os.getloadavg()[0]

    def row(name, pair, unit, digits, paired=True):
        b, a = B.med(pair[0]), B.med(pair[1])
        diffs = [y - x for x, y in zip(*pair)] if paired else []
        spread = " / ".join(f"{min(v):.{digits}f}-{max(v):.{digits}f}" if v else "" for v in pair)
        rows.append((name, f"{b:.{digits}f}", f"{a:.{digits}f}", f"{a - b:+.{digits}f}",
                     f"{100 * (a - b) / b:+.1f} %" if b else "", f"{B.med(diffs):+.{digits}f}" if diffs else "",
                     unit, spread))

    try:
        c.start_display()
        if "startup" in only:
            frames, hwms = c.startup()
            raw["startup_ms"], raw["peak_rss_mib"] = frames, hwms
            floor_ms, floor_mib = frames[2], hwms[2]
            row("start to first frame", frames[:2], "ms", 0)
            # Each round's start against the text floor of the same round.
            row(f"  against the text floor ({B.med(floor_ms):.0f} ms)",
                [[m / f for m, f in zip(frames[i], floor_ms)] for i in (0, 1)], "ratio", 2)
            row(f"peak RSS after {args.memory_after:.0f} s", hwms[:2], "MiB", 1)
            row(f"  against the text floor's ({B.med(floor_mib):.1f} MiB)",
                [[m / f for m, f in zip(hwms[i], floor_mib)] for i in (0, 1)], "ratio", 2)
        if "cpu" in only:
            cpu = c.cpu()
            if cpu:
                online, offline = cpu
                raw["cpu_online_pct"], raw["cpu_offline_pct"] = online, offline
                row(f"CPU over {args.cpu_window:.0f} s, both online", online, "% core", 2)
                row(f"CPU over {args.cpu_window:.0f} s, both offline", offline, "% core", 2)
        if "probe" in only:
            wall, cpu, refresh = c.probe()
            raw.update(probe_wall_ms=wall, probe_cpu_ms=cpu, refresh_cpu_ms=refresh)
            row("status probe, wall", wall, "ms", 3)
            row("status probe, CPU", cpu, "ms", 3)
            row("CPU per refresh (both probes)", refresh, "ms", 3)
    finally:
        c.close()

    cpu_model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")),
                     platform.processor())
    print(f"TALVEX bench, before against after, {started}-{time.strftime('%H:%M UTC', time.gmtime())}; "
          f"{os.cpu_count()} cores, {cpu_model}; load {load0:.2f}-{os.getloadavg()[0]:.2f}; "
          f"{args.startup_runs} rounds of start-ups, {args.runs} of the rest (medians)")
    print(f"before: {outs[0]}")
    print(f"after:  {outs[1]}")
    head = ("figure", "before", "after", "after - before", "change", "paired", "unit", "runs before / after")
    table = [head] + rows
    widths = [max(len(str(r[i])) for r in table) for i in range(len(head))]
    for i, r in enumerate(table):
        print("| " + " | ".join(str(v).ljust(widths[j]) for j, v in enumerate(r)) + " |")
        if i == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    print("paired: median of the rounds' differences (after minus before, same round); runs: lowest-highest")
    for key, value in raw.items():
        if isinstance(value, (list, tuple)):
            sides = "before | after" + (" | text floor" if len(value) > 2 else "")
            print(f"{key} ({sides}): " + " | ".join(", ".join(f"{v:.3g}" for v in side) for side in value))
    if args.json:
        Path(args.json).write_text(json.dumps(raw, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
