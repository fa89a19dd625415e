#!/usr/bin/env python3
"""Start to first frame and peak memory of the installed Windows manager under wine, beside a bare Qt window built
with the same toolchain; and the sizes of the MSI and the zip.

  bench/wine_bench.py [--runs 5] [--memory-after 10] [--json FILE]

Same method as bench.py's start-up row: bench_frame_watch (Linux build) stamps the first drawing into a newly
mapped top-level window on the run's own Xvfb (1600 x 1000 x 24), the clock starting just before the process is
spawned; peak RSS is VmHWM of the program's process 10 s after its start; subject and floor alternate and the
medians are compared. The manager is the one msiexec installed into C:\\Program Files\\TALVEX Terminal Bridge of
a fresh prefix; the bare window runs from a folder holding the same Qt DLLs. Wine's own processes (wineserver,
services) are shared by both and not counted. Not a test: nothing here runs in CTest.
"""
import argparse
import json
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(ROOT / "tests" / "host"))
sys.path.insert(0, str(HERE))
import bench  # noqa: E402  (the Linux harness: its helpers and its medians)
import host_wine_test as host  # noqa: E402

INSTALL = r"C:\Program Files\TALVEX Terminal Bridge"


def build_bare_window(build):
    toolchain = ROOT / "cmake" / "mingw-w64.cmake"
    if not (build / "build.ninja").exists():
        subprocess.run(["cmake", "-S", str(HERE / "windows"), "-B", str(build), "-G", "Ninja", "--toolchain",
                        str(toolchain), "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "-j", "2"], check=True, stdout=subprocess.DEVNULL)
    return build / "bench_bare_window.exe"


def package(mingw, dest):
    cache = (mingw / "CMakeCache.txt").read_text(errors="replace")
    msis = sorted(dest.glob("talvex-manager-*-x64.msi"))
    newest = max(p.stat().st_mtime for p in (mingw / "out").rglob("*") if p.is_file())
    if not msis or msis[-1].stat().st_mtime < newest or "CMAKE_PROJECT_VERSION" not in cache:
        subprocess.run([sys.executable, str(ROOT / "packaging" / "windows" / "package.py"), "--build", str(mingw),
                        "--dest", str(dest)], check=True, stdout=subprocess.DEVNULL)
        msis = sorted(dest.glob("talvex-manager-*-x64.msi"))
    return msis[-1], msis[-1].with_suffix(".zip")


class Rig(host.Rig):
    def env(self, extra=None):
        env = super().env(extra)
        env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
        return env


def launch(rig, frame_watch, exe, hold_s):
    """Starts `exe` under wine; returns (ms to its first frame, VmHWM kB at hold_s after the start, process)."""
    env = rig.env()
    frame_ms, proc, t0 = bench.first_frame(
        frame_watch, env, 120, exe,
        lambda: subprocess.Popen(["wine", exe], cwd=str(rig.state), env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    hwm = None
    if hold_s:
        bench.sleep_until(t0, hold_s)
        # wine execs its loader in place, so the spawned process is the Windows program itself.
        cmdline = Path(f"/proc/{proc.pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
        if proc.poll() is not None or Path(exe.replace("\\", "/")).name not in cmdline.replace("\\", "/"):
            raise RuntimeError(f"{exe} is not process {proc.pid} ({cmdline!r})")
        hwm = bench.proc_hwm_kb(proc.pid)
    return frame_ms, hwm, proc


def end(proc):
    proc.kill()
    proc.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--memory-after", type=float, default=10.0)
    parser.add_argument("--state", default=str(ROOT / "build" / "bench-wine"))
    parser.add_argument("--json")
    args = parser.parse_args()

    mingw, dev = ROOT / "build" / "mingw", ROOT / "build" / "dev"
    frame_watch = dev / "out" / "bench_frame_watch"
    if not (mingw / "out" / "talvex_engine.dll").exists() or not frame_watch.exists():
        print("bench: needs build/mingw with the Qt engine and build/dev's bench_frame_watch (scripts/build.sh)",
              file=sys.stderr)
        return 2
    bare = build_bare_window(ROOT / "build" / "mingw-bench")
    msi, archive = package(mingw, ROOT / "build" / "package")

    state = Path(args.state).resolve()
    rig = Rig(argparse.Namespace(source=str(ROOT), state=str(state)))
    if rig.prefix.exists():
        host.cleanup(rig)
    shutil.rmtree(state, ignore_errors=True)
    (state / "stage").mkdir(parents=True)  # the rig's working folder
    host.SCREEN = (1600, 1000)  # bench.py's display
    try:
        if host.start_display_and_prefix(rig) is None:
            raise RuntimeError("no Xvfb or wine prefix")
        if rig.wine("msiexec", "/i", rig.windows_path(msi), "/qn", timeout=300).returncode != 0:
            raise RuntimeError("msiexec /i failed")
        installed = rig.prefix / "drive_c" / "Program Files" / "TALVEX Terminal Bridge"
        floor_dir = state / "bare"
        shutil.copytree(installed, floor_dir)
        shutil.copy2(bare, floor_dir / bare.name)
        programs = [f"{INSTALL}\\talvex_manager.exe", rig.windows_path(floor_dir / bare.name)]
        for exe in programs:  # wine's and the fonts' first-use costs, unmeasured
            end(launch(rig, frame_watch, exe, 0)[2])
        frames, hwms = ([], []), ([], [])
        for order in bench.pattern(args.runs):
            for i in order:
                ms, hwm, proc = launch(rig, frame_watch, programs[i], args.memory_after)
                end(proc)
                frames[i].append(ms)
                hwms[i].append(hwm / 1024)
                bench.log(f"wine start-up {Path(programs[i]).name}: {ms:.0f} ms, peak RSS {hwm / 1024:.1f} MiB")
        installed_bytes = sum(p.stat().st_size for p in installed.rglob("*") if p.is_file())
    finally:
        host.cleanup(rig)

    m, f = bench.med(frames[0]), bench.med(frames[1])
    mm, fm = bench.med(hwms[0]), bench.med(hwms[1])
    mib = 1024 * 1024
    rows = [("start to first frame (wine)", f"{m:.0f}", f"{f:.0f} (bare window)", "ms", f"{m / f:.2f}"),
            (f"peak RSS after {args.memory_after:.0f} s (wine)", f"{mm:.1f}", f"{fm:.1f} (bare window)", "MiB",
             f"{mm / fm:.2f}"),
            ("MSI", f"{msi.stat().st_size / mib:.1f}", "", "MiB", ""),
            ("zip", f"{archive.stat().st_size / mib:.1f}", "", "MiB", ""),
            ("installed files", f"{installed_bytes / mib:.1f}", "", "MiB", "")]
    print("| figure | manager | floor | unit | ratio |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    if args.json:
        Path(args.json).write_text(json.dumps({"frames_ms": frames, "peak_mib": hwms, "msi_bytes": msi.stat().st_size,
                                               "zip_bytes": archive.stat().st_size, "installed_bytes": installed_bytes},
                                              indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
