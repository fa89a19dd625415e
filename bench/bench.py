#!/usr/bin/env python3
"""Measures the manager against its floors, side by side in one run, and prints the table.

Every figure pairs the subject with a floor measured in the same run: the two are interleaved (A, B, B, A, ...)
over several runs and the medians are compared, because absolute figures drift on a shared machine.
Run through bench/run.sh, which builds the programs first.
"""
import argparse
import json
import os
import platform
import resource
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

CLK_TCK = os.sysconf("SC_CLK_TCK")
REAL_PORTS = (17890, 3100)


def log(msg):
    print(f"bench: {msg}", file=sys.stderr, flush=True)


def port_free(port):
    # Nothing listens there. (A bind test would also fail on connections of an earlier run in TIME_WAIT.)
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) != 0


def refused_port():
    """A loopback port that nothing listens on, so connecting is refused at once."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def proc_cpu_s(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK  # utime + stime, all threads


def proc_hwm_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def first_frame(frame_watch, env, timeout_s, name, spawn):
    """Spawns a program (`spawn()` returns its Popen) while bench_frame_watch watches the display; returns (ms
    from just before the spawn to the first drawing into a new top-level window, the process, the spawn's
    CLOCK_MONOTONIC ns)."""
    watch = subprocess.Popen([str(frame_watch), "--timeout", str(timeout_s)], stdout=subprocess.PIPE, env=env,
                             text=True)
    # A display that stopped answering (its socket taken away under it) leaves the watch in its connect.
    if not select.select([watch.stdout], [], [], 30)[0] or watch.stdout.readline().strip() != "ready":
        stop(watch)
        raise RuntimeError("frame_watch did not start")
    t0 = time.monotonic_ns()
    proc = spawn()
    line = watch.stdout.readline().split()
    watch.wait()
    if not line or line[0] != "frame":
        stop(proc)
        raise RuntimeError(f"no frame from {name}")
    return (int(line[1]) - t0) / 1e6, proc, t0


def sleep_until(t0_ns, seconds):
    left = seconds - (time.monotonic_ns() - t0_ns) / 1e9
    if left > 0:
        time.sleep(left)


def pattern(runs):
    """A B B A A B ...: neither side always goes first."""
    for i in range(runs):
        yield (0, 1) if i % 2 == 0 else (1, 0)


class Bench:
    def __init__(self, args):
        self.args = args
        self.out = Path(args.out).resolve()
        self.work = Path(tempfile.mkdtemp(prefix="talvex-bench-"))
        self.logs = open(self.work / "programs.log", "wb")
        self.env = dict(os.environ)
        self.env.update({
            "QT_QPA_PLATFORM": "xcb",
            "XDG_RUNTIME_DIR": str(self.work),
            "QT_LOGGING_RULES": "qt.qpa.*=false",
            "no_proxy": "*", "NO_PROXY": "*",
            # Only the manager's window is measured; keep its accessibility bridge quiet.
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "0", "NO_AT_BRIDGE": "1",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        self.xvfb = None
        self.sims = []

    # ---- environment -------------------------------------------------------------------------------------
    def start_display(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_sim(self, *extra, real_ports=False):
        ports = ["--bridge-port", "17890", "--daemon-port", "3100"] if real_ports else \
            ["--bridge-port", "0", "--daemon-port", "0"]
        proc = subprocess.Popen([str(self.out / "talvex_bridge_sim"), *ports, "--pair-after", "0", "--quiet",
                                 "--exit-with-parent", *extra],
                                stdout=subprocess.PIPE, stderr=self.logs, env=self.env, text=True)
        line = proc.stdout.readline().split()
        if not line or line[0] != "listening":
            stop(proc)
            raise RuntimeError("the simulator did not start")
        self.sims.append(proc)
        urls = dict(part.split("=", 1) for part in line[1:])
        return proc, urls["bridge"], urls["daemon"]

    def close(self):
        for p in self.sims:
            stop(p)
        if self.xvfb:
            stop(self.xvfb)
        self.logs.close()
        shutil.rmtree(self.work, ignore_errors=True)

    # ---- start-up and memory -----------------------------------------------------------------------------
    def launch_measured(self, program, hold_s, args=()):
        """Starts `program` (in the folder it lies in); returns (ms to its first frame, VmHWM kB at hold_s after
        start, process)."""
        def spawn():
            return subprocess.Popen([str(program), *args], cwd=str(program.parent), env=self.env, stdout=self.logs,
                                    stderr=self.logs)
        try:
            frame_ms, proc, t0 = first_frame(self.out / "bench_frame_watch", self.env, 60, program.name, spawn)
        except RuntimeError as e:
            if str(e) != "frame_watch did not start":
                raise
            # Seen on a busy shared machine: the display stops answering. Once more, on a new one.
            log(f"{e}: {program.name} again on a new display")
            stop(self.xvfb)
            self.start_display()
            frame_ms, proc, t0 = first_frame(self.out / "bench_frame_watch", self.env, 60, program.name, spawn)
        hwm = None
        if hold_s:
            sleep_until(t0, hold_s)
            if proc.poll() is not None:
                raise RuntimeError(f"{program.name} exited early")
            hwm = proc_hwm_kb(proc.pid)
        return frame_ms, hwm, proc

    def startup_and_memory(self):
        """The manager, the bare window and the bare window drawing the first frame's texts in the manager's
        faces (the text floor); the first two in turn, the text floor after each pair."""
        fonts = str(self.out / "data" / "engine_assets" / "fonts")
        programs = [(self.out / "talvex_manager", (), "talvex_manager"),
                    (self.out / "bench_bare_window", (), "bare window"),
                    (self.out / "bench_bare_window", ("--texts", fonts), "bare window with the texts")]
        for program, args, _ in programs:  # warm the font and shader caches once, unmeasured
            stop(self.launch_measured(program, 0, args)[2])
        frames = ([], [], [])
        hwms = ([], [], [])
        for order in pattern(self.args.runs):
            for i in (*order, 2):
                program, args, name = programs[i]
                ms, hwm, proc = self.launch_measured(program, self.args.memory_after, args)
                stop(proc)
                frames[i].append(ms)
                hwms[i].append(hwm / 1024)
                log(f"start-up {name}: {ms:.0f} ms, peak RSS {hwm / 1024:.1f} MiB")
        return frames, hwms

    def warm_and_cold(self):
        """First frame of the manager with its fonts, icons and images out of the page cache (cold), then a second
        start right after (warm), so the cost of reading them is seen apart from the rest of the start."""
        assets = [p for p in (self.out / "data" / "engine_assets").rglob("*") if p.is_file()]
        manager = self.out / "talvex_manager"
        cold, warm = [], []
        for _ in range(self.args.runs):
            for path in assets:
                fd = os.open(path, os.O_RDONLY)
                try:
                    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
                finally:
                    os.close(fd)
            for frames in (cold, warm):
                ms, _, proc = self.launch_measured(manager, 0)
                stop(proc)
                frames.append(ms)
            log(f"start-up talvex_manager: cold assets {cold[-1]:.0f} ms, warm {warm[-1]:.0f} ms")
        return cold, warm

    # ---- idle CPU ----------------------------------------------------------------------------------------
    def cpu_share(self, program, warm_s, window_s):
        proc = subprocess.Popen([str(program)], cwd=str(program.parent), env=self.env, stdout=self.logs,
                                stderr=self.logs)
        time.sleep(warm_s)
        c0, t0 = proc_cpu_s(proc.pid), time.monotonic()
        time.sleep(window_s)
        c1, t1 = proc_cpu_s(proc.pid), time.monotonic()
        alive = proc.poll() is None
        stop(proc)
        if not alive:
            raise RuntimeError(f"{program.name} exited during the CPU window")
        return 100.0 * (c1 - c0) / (t1 - t0)

    def idle_cpu(self):
        if not all(port_free(p) for p in REAL_PORTS):
            log("ports 17890/3100 are in use: the manager's CPU with services online/offline is not measured")
            return None
        manager, bare = self.out / "talvex_manager", self.out / "bench_bare_window"
        online, offline, floor = [], [], []
        for order in pattern(self.args.runs):
            for i in order:
                if i == 0:
                    sim, bridge, _ = self.start_sim(real_ports=True)
                    urllib.request.urlopen(urllib.request.Request(bridge + "/admin/pair", data=b"", method="POST"),
                                           timeout=5).read()
                    online.append(self.cpu_share(manager, self.args.warmup, self.args.cpu_window))
                    stop(sim)
                    self.sims.remove(sim)
                    offline.append(self.cpu_share(manager, self.args.warmup, self.args.cpu_window))
                    log(f"CPU manager online {online[-1]:.2f} %, offline {offline[-1]:.2f} %")
                else:
                    floor.append(self.cpu_share(bare, self.args.warmup, self.args.cpu_window))
                    log(f"CPU bare window {floor[-1]:.2f} %")
        return online, offline, floor

    # ---- client cost -------------------------------------------------------------------------------------
    def client(self, *args, out=None):
        res = subprocess.run([str((out or self.out) / "bench_client"), *args], env=self.env, capture_output=True,
                             text=True, timeout=600)
        fields = dict(kv.split("=", 1) for kv in res.stdout.split())
        if res.returncode != 0 or not fields:
            raise RuntimeError(f"bench_client {args[0]} failed: {res.stderr.strip()[-300:]}")
        return {k: int(v) for k, v in fields.items()}

    def curl(self, url, count):
        """Wall and CPU seconds of one curl process fetching `url` `count` times over one connection."""
        t0 = time.monotonic()
        proc = subprocess.Popen(["curl", "-s", "--noproxy", "*", "--fail", *([url] * count)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - t0
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            raise RuntimeError(f"curl failed on {url}")
        return wall, usage.ru_utime + usage.ru_stime

    def probe_cost(self):
        _, bridge, daemon = self.start_sim()
        n = self.args.probes
        client_wall, client_cpu, curl_wall, curl_cpu, refresh_cpu = [], [], [], [], []
        for order in pattern(self.args.runs):
            for i in order:
                if i == 0:
                    r = self.client("probe", "--bridge", bridge, "--daemon", daemon, "--count", str(n))
                    client_wall.append(r["wall_us"] / n / 1000)
                    client_cpu.append(r["cpu_us"] / n / 1000)
                else:
                    # Marginal cost per URL: curl's own start-up cancels out.
                    w1, c1 = self.curl(bridge + "/health", 1)
                    wn, cn = self.curl(bridge + "/health", n + 1)
                    curl_wall.append((wn - w1) / n * 1000)
                    curl_cpu.append(max(cn - c1, 0) / n * 1000)
            r = self.client("refresh", "--bridge", bridge, "--daemon", daemon, "--count", str(n // 2))
            refresh_cpu.append(r["cpu_us"] / (n // 2) / 1000)
            log(f"probe client {client_wall[-1]:.3f} ms (cpu {client_cpu[-1]:.3f}), curl {curl_wall[-1]:.3f} ms "
                f"(cpu {curl_cpu[-1]:.3f}), refresh cpu {refresh_cpu[-1]:.3f} ms")
        return client_wall, curl_wall, client_cpu, curl_cpu, refresh_cpu

    # ---- event-loop stall --------------------------------------------------------------------------------
    def stall(self):
        _, black_hole, _ = self.start_sim("--fault", "bridge:stall")
        refused = f"http://127.0.0.1:{refused_port()}"
        seconds = str(self.args.stall_seconds)
        with_refresh, idle = [], []
        for order in pattern(self.args.stall_runs):
            for i in order:
                if i == 0:
                    r = self.client("stall", "--bridge", black_hole, "--daemon", refused, "--seconds", seconds)
                    with_refresh.append(r)
                else:
                    r = self.client("stall", "--bridge", black_hole, "--daemon", refused, "--seconds", seconds,
                                    "--interval", "0")
                    idle.append(r)
                log(f"stall {'refreshing' if i == 0 else 'idle'}: longest gap {r['max_gap_us'] / 1000:.1f} ms, "
                    f"p99 {r['p99_gap_us'] / 1000:.2f} ms, refreshes {r['refreshes_done']}/{r['refreshes_started']}")
        return with_refresh, idle


def med(values):
    return statistics.median(values) if values else float("nan")


def main():
    here = Path(__file__).resolve().parent
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", default=str(here.parent / "build/dev/out"), help="folder of the built programs")
    ap.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", 5)))
    ap.add_argument("--memory-after", type=float, default=10.0, help="seconds after start to read peak RSS")
    ap.add_argument("--warmup", type=float, default=5.0, help="seconds before the CPU window opens")
    ap.add_argument("--cpu-window", type=float, default=30.0)
    ap.add_argument("--probes", type=int, default=200)
    ap.add_argument("--stall-seconds", type=int, default=60)
    ap.add_argument("--stall-runs", type=int, default=int(os.environ.get("BENCH_STALL_RUNS", 2)))
    ap.add_argument("--quick", action="store_true", help="short windows and 2 runs, to check the harness")
    ap.add_argument("--only", default="startup,warmcold,cpu,probe,stall")
    ap.add_argument("--json", help="also write the raw figures to this file")
    args = ap.parse_args()
    if args.quick:
        args.runs, args.memory_after, args.warmup, args.cpu_window = 2, 4.0, 2.0, 6.0
        args.probes, args.stall_seconds, args.stall_runs = 50, 10, 1
    only = set(args.only.split(","))

    # A stopped run still stops its display, simulator and programs.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    b = Bench(args)
    raw = {}
    rows = []

    def row(name, subject, floor, unit, ratio, target, met, limit=""):
        rows.append((name, subject, floor, unit, ratio, target, met))

    try:
        b.start_display()
        if "startup" in only:
            frames, hwms = b.startup_and_memory()
            raw["startup_ms"], raw["peak_rss_mib"] = frames, hwms
            r = med(frames[0]) / med(frames[1])
            row("start to first frame", f"{med(frames[0]):.0f}", f"{med(frames[1]):.0f}", "ms", f"{r:.2f}", "<= 1.5",
                r <= 1.5)
            row("  text floor: bare window drawing the same texts", f"{med(frames[2]):.0f}", f"{med(frames[1]):.0f}",
                "ms", f"{med(frames[2]) / med(frames[1]):.2f}", "", None)
            row("  manager against the text floor", f"{med(frames[0]):.0f}", f"{med(frames[2]):.0f}", "ms",
                f"{med(frames[0]) / med(frames[2]):.2f}", "", None)
            r = med(hwms[0]) / med(hwms[1])
            row(f"peak RSS after {args.memory_after:.0f} s", f"{med(hwms[0]):.1f}", f"{med(hwms[1]):.1f}", "MiB",
                f"{r:.2f}", "<= 1.4", r <= 1.4)
        if "warmcold" in only:
            cold, warm = b.warm_and_cold()
            raw["startup_cold_assets_ms"], raw["startup_warm_assets_ms"] = cold, warm
            row("first frame, fonts and icons cold / warm", f"{med(cold):.0f}", f"{med(warm):.0f} (warm)", "ms",
                f"{med(cold) / med(warm):.2f}", "", None)
            row("  cold minus warm, median of the pairs", f"{med([c - w for c, w in zip(cold, warm)]):.0f}", "", "ms",
                "", "", None)
        if "cpu" in only:
            cpu = b.idle_cpu()
            if cpu:
                online, offline, floor = cpu
                raw["cpu_online_pct"], raw["cpu_offline_pct"], raw["cpu_bare_pct"] = online, offline, floor
                row(f"CPU over {args.cpu_window:.0f} s, both online", f"{med(online):.2f}", f"{med(floor):.2f}",
                    "% core", "", "<= 0.5 %", med(online) - med(floor) <= 0.5)
                row(f"CPU over {args.cpu_window:.0f} s, both offline", f"{med(offline):.2f}", f"{med(floor):.2f}",
                    "% core", "", "<= 0.2 %", med(offline) - med(floor) <= 0.2)
        if "probe" in only:
            cw, uw, cc, uc, rc = b.probe_cost()
            raw.update(probe_client_ms=cw, probe_curl_ms=uw, probe_client_cpu_ms=cc, probe_curl_cpu_ms=uc,
                       refresh_cpu_ms=rc)
            r = med(cw) / med(uw)
            row("status probe, wall", f"{med(cw):.3f}", f"{med(uw):.3f}", "ms", f"{r:.2f}", "<= 1.5", r <= 1.5)
            rcpu = med(cc) / med(uc) if med(uc) > 0 else float("inf")
            row("status probe, CPU", f"{med(cc):.3f}", f"{med(uc):.3f}", "ms", f"{rcpu:.2f}", "", None)
            row("CPU per refresh (both probes)", f"{med(rc):.3f}", "", "ms", "", "", None)
        if "stall" in only:
            busy, idle = b.stall()
            raw["stall_refreshing"], raw["stall_idle"] = busy, idle
            worst = med([r["max_gap_us"] / 1000 for r in busy])
            floor = med([r["max_gap_us"] / 1000 for r in idle])
            row(f"longest loop gap, {args.stall_seconds} s of refreshes", f"{worst:.1f}", f"{floor:.1f}", "ms", "",
                "< 16 ms", worst < 16)
            row("99th percentile loop gap", f"{med([r['p99_gap_us'] / 1000 for r in busy]):.2f}",
                f"{med([r['p99_gap_us'] / 1000 for r in idle]):.2f}", "ms", "", "", None)
    finally:
        b.close()

    cpu_model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")),
                     platform.processor())
    print(f"TALVEX bench {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}; {os.cpu_count()} cores, {cpu_model}; "
          f"load {os.getloadavg()[0]:.2f}; runs {args.runs} (medians)")
    head = ("figure", "manager", "floor", "unit", "ratio", "target", "met")
    table = [head] + [(n, s, f, u, r, t, "" if m is None else ("yes" if m else "NO")) for n, s, f, u, r, t, m in rows]
    widths = [max(len(str(r[i])) for r in table) for i in range(len(head))]
    for i, r in enumerate(table):
        print("| " + " | ".join(str(c).ljust(widths[j]) for j, c in enumerate(r)) + " |")
        if i == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    print("floors: bare Qt Widgets window of 1180x760 (start-up, memory, CPU), the same window drawing the first "
          "frame's texts in the manager's faces (text floor); curl on the same URL over one connection (probe); the "
          "same 1 ms timer without refreshes (stall)")
    if args.json:
        Path(args.json).write_text(json.dumps(raw, indent=2))
    return 0 if all(m is not False for *_, m in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
