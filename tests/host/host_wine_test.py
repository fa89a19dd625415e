#!/usr/bin/env python3
"""Runs the real talvex_manager.exe (build/mingw) with the Win32 test engine under wine on Xvfb.

  setup    builds the mingw tree, stages the program with the test rig, makes a wine prefix, starts Xvfb
  run X    runs one group of checks against the staged program
  cleanup  stops Xvfb and the wine server

Exit code 77 means wine or Xvfb is not installed (CTest reports the test as skipped).
"""
import argparse
import contextlib
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SKIP = 77
TITLE = "TALVEX Terminal Bridge Manager"
WINDOW_CLASS = "TALVEX_MANAGER_WINDOW"
SCREEN = (2400, 1600)
PERSONALIZE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
DESKTOP = r"HKCU\Control Panel\Desktop"
SWP_NOZORDER, SWP_NOACTIVATE = 0x0004, 0x0010
WM_WINDOWPOSCHANGING, WM_DESTROY = 0x0046, 0x0002
WS_OVERLAPPEDWINDOW, WS_CAPTION = 0x00CF0000, 0x00C00000


class Failures:
    def __init__(self):
        self.items = []

    def check(self, condition, what):
        if not condition:
            self.items.append(what)
        return condition

    def equal(self, actual, expected, what):
        return self.check(actual == expected, f"{what}: expected {expected!r}, got {actual!r}")


# --- environment ---------------------------------------------------------------------------------------------

def tools_missing():
    missing = [t for t in ("wine", "wineserver", "Xvfb") if shutil.which(t) is None]
    return missing


class Rig:
    def __init__(self, args):
        self.source = Path(args.source).resolve()
        self.state = Path(args.state).resolve()
        self.mingw = self.source / "build" / "mingw"
        self.stage = self.state / "stage"
        self.prefix = self.state / "prefix"
        self.logs = self.state / "logs"
        self.state_file = self.state / "state.json"

    def env(self, extra=None):
        env = dict(os.environ)
        for key in list(env):
            if key.startswith("TALVEX_TEST_"):
                del env[key]
        env.update({
            "WINEPREFIX": str(self.prefix),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;dwmapi=n,b",
            "WINEARCH": "win64",
        })
        if self.state_file.exists():
            env["DISPLAY"] = json.loads(self.state_file.read_text())["display"]
        env.update(extra or {})
        return env

    @staticmethod
    def windows_path(path):
        return "Z:" + str(path).replace("/", "\\")

    def wine(self, *args, extra=None, timeout=120, cwd=None):
        # Output goes through files, not pipes: wine's background services inherit the program's handles and
        # would hold a pipe open long after the program has ended.
        self.state.mkdir(parents=True, exist_ok=True)
        with open(self.state / "wine.out", "w+b") as out, open(self.state / "wine.err", "w+b") as err:
            result = subprocess.run(["wine", *args], env=self.env(extra), cwd=cwd or self.stage, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(result.args, result.returncode, out.read(), err.read())

    def set_registry(self, values):
        """values: {(key, name): int, str or None}; None deletes the value. One quick process (spawn.exe); the
        persistent wine server makes the next process see the values (LogPixels included)."""
        options = []
        for (key, name), value in values.items():
            if value is None:
                options += ["--delete", key, name]
            elif isinstance(value, int):
                options += ["--dword", key, name, str(value)]
            else:
                options += ["--sz", key, name, value]
        result = self.wine("spawn.exe", *options)
        if result.returncode != 0:
            raise RuntimeError(f"setting {values} failed with {result.returncode}")

    def fresh_log(self, name, env):
        """The run's log file, emptied, and the environment that points the program at it (with `env` added)."""
        self.logs.mkdir(parents=True, exist_ok=True)
        log = self.logs / f"{name}.log"
        if log.exists():
            log.unlink()
        extra = {"TALVEX_TEST_LOG": self.windows_path(log)}
        extra.update(env or {})
        return log, extra

    def run_host(self, name, env=None, args=(), spawn=False, timeout=120, desktop=None):
        """Starts the staged program once (in a wine virtual desktop "name,WxH" when `desktop` is given); returns
        (exit code, stdout, stderr, log lines)."""
        log, extra = self.fresh_log(name, env)
        command = ["spawn.exe", "talvex_manager.exe", *args] if spawn else ["talvex_manager.exe", *args]
        if desktop:
            command = ["explorer", f"/desktop={desktop}", *command]
        result = self.wine(*command, extra=extra, timeout=timeout)
        lines = log.read_text(encoding="utf-8").splitlines() if log.exists() else []
        return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace"), lines

    def start_host(self, name, env=None):
        """Starts the staged program and returns at once: (process, log file). Its output goes to files."""
        log, extra = self.fresh_log(name, env)
        with open(self.logs / f"{name}.out", "wb") as out, open(self.logs / f"{name}.err", "wb") as err:
            process = subprocess.Popen(["wine", "talvex_manager.exe"], env=self.env(extra), cwd=self.stage,
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        return process, log

    def winmsg(self, *args):
        """tools/winmsg.cpp against the manager's window; returns (exit code, output)."""
        result = self.wine("winmsg.exe", *[str(a) for a in args], timeout=60)
        return result.returncode, result.stdout.decode(errors="replace").strip()


def log_lines(log):
    return log.read_text(encoding="utf-8", errors="replace").splitlines() if log.exists() else []


def wait_exit(process, timeout):
    """The exit code, or None when the process is still running after `timeout` seconds (it is then killed)."""
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


def wait_until(condition, timeout, interval=0.2):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(interval)
    return bool(condition())


# --- log reading ------------------------------------------------------------------------------------------------

def fields(line):
    return dict(re.findall(r"(\w+)=(\S*)", line))


def snapshot(lines, label):
    for line in lines:
        if line.startswith(f"snapshot label={label} "):
            values = fields(line)
            values["title"] = line.split(" title=", 1)[1]
            for key in ("top", "view", "work", "client"):
                values[key] = tuple(int(v) for v in values[key].split(","))
            return values
    return None


def step(lines, name):
    """The lines between 'step <name>' and 'step <name> end' (to the end of the log when there is no end)."""
    try:
        start = lines.index(f"step {name}")
    except ValueError:
        return None
    end = lines.index(f"step {name} end") if f"step {name} end" in lines else len(lines)
    return lines[start + 1:end]


def index_of(lines, prefix, start=0):
    for i in range(start, len(lines)):
        if lines[i].startswith(prefix):
            return i
    return -1


WINE_NOISE = re.compile(r"^([0-9a-f]{4}:(err|fixme|warn|trace):|it looks like wine32 is missing|multiarch needs to be enabled|"
                        r"execute \"dpkg --add-architecture|apt-get install wine32)")


def program_stderr(text):
    """Standard error without the lines that wine itself may add."""
    lines = text.replace("\r\n", "\n").splitlines(keepends=True)
    return "".join(line for line in lines if not WINE_NOISE.match(line))


def view_fills_client(snap):
    return snap is not None and snap["view"] == (0, 0) + snap["client"]


def scaled(value, dpi):
    return int(value * dpi / 96)


def rounded(value, dpi):
    return int(value * dpi / 96 + 0.5)


# --- cases --------------------------------------------------------------------------------------------------------

def case_resources(rig, f):
    exe = rig.stage / "talvex_manager.exe"
    result = rig.wine("resinfo.exe", "talvex_manager.exe")
    f.equal(result.returncode, 0, "resinfo exit code")
    out = result.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n")
    for expected in ["file_version 1.1.8.1", "product_version 1.1.8.1", "translation 0409 04e4",
                     "string FileVersion=1.1.8+1", "string ProductVersion=1.1.8+1",
                     "string FileDescription=talvex_manager", "string InternalName=talvex_manager",
                     "string ProductName=talvex_manager", "string OriginalFilename=talvex_manager.exe",
                     "string CompanyName=Norvane Cloud", "icon_group 101 count=6"]:
        f.check(expected in out.splitlines(), f"resource line {expected!r} missing")
    legal = re.search(r"^string LegalCopyright=(.*)$", out, re.M)
    f.check(legal is not None and "Norvane Cloud" in legal.group(1), "legal notice names the maker")
    icons = re.findall(r"^icon (\d+)x(\d+) bits=(\d+) image_width=(-?\d+) image_bits=(-?\d+)$", out, re.M)
    f.equal(sorted(int(w) for w, *_ in icons), [16, 32, 48, 64, 128, 256], "icon sizes")
    for width, height, bits, image_width, image_bits in icons:
        f.check(width == height == image_width and bits == image_bits == "32", f"icon {width}: 32-bit square image")
    manifest = out.split("manifest_begin\n", 1)[-1].split("manifest_end", 1)[0]
    f.check(re.search(r'<requestedExecutionLevel\s+level="asInvoker"\s+uiAccess="false"\s*/>', manifest),
            "manifest: asInvoker without UI access")
    f.check(re.search(r"<dpiAwareness[^>]*>PerMonitorV2</dpiAwareness>", manifest), "manifest: PerMonitorV2")
    f.equal(re.findall(r'<supportedOS\s+Id="([^"]+)"', manifest), ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"],
            "manifest: supported OS ids")

    # Load-time binding and the kind of program, from the PE headers.
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    if f.check(objdump is not None, "x86_64-w64-mingw32-objdump is needed to read the import table"):
        headers = subprocess.run([objdump, "-p", str(exe)], capture_output=True, text=True).stdout
        dlls = set(re.findall(r"DLL Name: (\S+)", headers))
        for dll in ("talvex_engine.dll", "screen_info_plugin.dll", "url_launcher_plugin.dll",
                    "window_manager_plugin.dll"):
            f.check(dll in dlls, f"imports {dll}")
        f.check(re.search(r"^Subsystem\s+0+2\s+\(Windows GUI\)", headers, re.M), "Windows GUI subsystem")
        f.check("pei-x86-64" in subprocess.run([objdump, "-f", str(exe)], capture_output=True, text=True).stdout,
                "64-bit program")


def case_geometry(rig, f):
    expected = {96: (10, 10, 1180, 760), 120: (12, 12, 1475, 950), 144: (15, 15, 1770, 1140)}
    try:
        for dpi, geometry in expected.items():
            rig.set_registry({(DESKTOP, "LogPixels"): dpi})
            code, _, _, lines = rig.run_host(f"geometry_{dpi}", {"TALVEX_TEST_SCENARIO": "close"})
            f.equal(code, 0, f"{dpi} dpi: exit code after closing")
            f.check(f"dpi_for_monitor dpi={dpi}" in lines, f"{dpi} dpi: the engine was asked for the monitor's DPI")
            snap = snapshot(lines, "initial")
            if not f.check(snap is not None, f"{dpi} dpi: no snapshot"):
                continue
            f.equal(snap["top"], geometry, f"{dpi} dpi: window frame")
            f.equal(int(snap["window_dpi"]), dpi, f"{dpi} dpi: the window is per-monitor DPI aware")
            f.check(view_fills_client(snap), f"{dpi} dpi: view fills the client area ({snap['view']})")
            f.equal(snap["title"], TITLE, f"{dpi} dpi: title")
            f.equal(snap["class"], WINDOW_CLASS, f"{dpi} dpi: window class")
            f.equal({k: snap[k] for k in ("class_style", "class_icon", "class_cursor_arrow", "class_background")},
                    {"class_style": "3", "class_icon": "1", "class_cursor_arrow": "1", "class_background": "0"},
                    f"{dpi} dpi: window class: redraw on resize, icon 101, arrow cursor, no background brush")
            f.equal(int(snap["style"], 16) & (WS_OVERLAPPEDWINDOW | 0x10000000), WS_OVERLAPPEDWINDOW | 0x10000000,
                    f"{dpi} dpi: overlapped window style, visible")
            create = [l for l in lines if l.startswith("view_controller_create")]
            f.equal(create, [f"view_controller_create width={snap['client'][0]} height={snap['client'][1]} -> ok"],
                    f"{dpi} dpi: view created at the client size")
            # Hidden until the first frame; shown by the frame callback, in the normal state.
            frame = index_of(lines, "frame_presented n=1")
            shown = index_of(lines, f"shown class={WINDOW_CLASS}")
            f.check(frame >= 0 and "toplevel_visible=0" in lines[frame], f"{dpi} dpi: hidden before the first frame")
            f.check(shown > frame, f"{dpi} dpi: shown only after the first frame")
            f.check("next_frame_callback_returned toplevel_visible=1" in lines, f"{dpi} dpi: frame callback shows it")
            f.check(snap["zoomed"] == "0" and snap["iconic"] == "0", f"{dpi} dpi: normal state")
    finally:
        rig.set_registry({(DESKTOP, "LogPixels"): 96})


def dwm_calls(lines):
    return [fields(l) for l in lines if l.startswith("dwm_set_attribute ")]


def case_title_bar(rig, f):
    # (stored value, dark-mode value set at start, value after the app mode changes to the given one)
    table = [(0, 1, 1, 0), (1, 0, 0, 1), (None, None, 0, 1)]
    try:
        for stored, at_start, changed_to, after_change in table:
            name = "missing" if stored is None else str(stored)
            rig.set_registry({(PERSONALIZE, "AppsUseLightTheme"): stored})
            code, _, _, lines = rig.run_host(f"title_bar_{name}", {"TALVEX_TEST_SCENARIO": "window",
                                                                   "TALVEX_TEST_THEME_CHANGE": str(changed_to)})
            f.equal(code, 0, f"theme {name}: exit code")
            created = index_of(lines, "view_controller_create")
            start_calls = dwm_calls(lines[:created])
            if at_start is None:
                f.equal(start_calls, [], f"theme {name}: no attribute set at start")
            else:
                f.equal(start_calls, [{"class": WINDOW_CLASS, "attribute": "20", "size": "4", "value": str(at_start)}],
                        f"theme {name}: dark-mode attribute at start, before the engine starts")
            f.equal(dwm_calls(lines[created:index_of(lines, "step colorization")]), [],
                    f"theme {name}: no other attribute before the colourisation change")
            f.equal(dwm_calls(step(lines, "colorization") or []),
                    [{"class": WINDOW_CLASS, "attribute": "20", "size": "4", "value": str(after_change)}],
                    f"theme {name}: colourisation change applies the new app mode")
        # Windows 10 1809 to 1909 refuse attribute 20 and know the switch as 19.
        rig.set_registry({(PERSONALIZE, "AppsUseLightTheme"): 0})
        code, _, _, lines = rig.run_host("title_bar_before_20h1", {"TALVEX_TEST_SCENARIO": "close",
                                                                   "TALVEX_TEST_DWM_REFUSE": "20"})
        f.equal(code, 0, "attribute 20 refused: exit code")
        f.equal([(c["attribute"], c["value"]) for c in dwm_calls(lines[:index_of(lines, "view_controller_create")])],
                [("20", "1"), ("19", "1")], "attribute 20 refused: the dark title bar through attribute 19")
    finally:
        rig.set_registry({(PERSONALIZE, "AppsUseLightTheme"): None})


def case_window_messages(rig, f):
    code, _, stderr, lines = rig.run_host("window_messages", {"TALVEX_TEST_SCENARIO": "window"})
    f.equal(code, 0, "exit code after the operator closes the window")
    f.check("Failed to create view controller." not in stderr, "no failure message")

    # Start-up calls in their order: engine, view, the three plug-ins, attach, frame callback, redraw.
    order = ["engine_create", "view_controller_create", "get_plugin_registrar name=screen_info",
             "get_plugin_registrar name=url_launcher", "get_plugin_registrar name=window_manager",
             "view_get_native_window", "set_next_frame_callback", "force_redraw", "frame_presented n=1"]
    positions = [index_of(lines, p) for p in order]
    f.check(all(p >= 0 for p in positions) and positions == sorted(positions), f"start-up order {positions}")
    f.check(index_of(lines, "view_focus") < index_of(lines, "set_next_frame_callback"),
            "the attached view gets the keyboard focus")

    initial, resized = snapshot(lines, "initial"), snapshot(lines, "after-resize")
    f.check(view_fills_client(initial), "view fills the client area at start")
    if f.check(initial and resized, "resize snapshots"):
        f.equal(resized["top"][2:], (initial["top"][2] - 180, initial["top"][3] - 60), "resized frame")
        f.check(view_fills_client(resized), f"view fills the client area after a resize: {resized['view']}")

    dpi_step = step(lines, "dpichanged") or []
    flags = [int(fields(l)["flags"], 16) for l in dpi_step if l.startswith(f"offer message=0x{WM_WINDOWPOSCHANGING:04x}")]
    f.check(flags and all(fl & SWP_NOZORDER and fl & SWP_NOACTIVATE for fl in flags),
            f"WM_DPICHANGED moves without z-order change or activation: flags {[hex(x) for x in flags]}")
    f.check("after other_active=1 other_above_top=1" in dpi_step, "the other window stays active and on top")
    moved = snapshot(lines, "after-dpichanged")
    f.check(moved and moved["top"] == (40, 30, 1300, 850), f"suggested rectangle applied: {moved and moved['top']}")
    f.check(view_fills_client(moved), "view fills the client area after a DPI change")

    activate = step(lines, "activate") or []
    f.check("before focus_other=1" in activate, "focus was elsewhere before activation")
    active = snapshot(lines, "after-activate")
    f.check(active and active["active_top"] == "1" and active["focus_view"] == "1",
            "activating the window gives the view the keyboard focus")

    deactivate = step(lines, "deactivate") or []
    f.check("after other_active=1 focus_view=0" in deactivate, f"another window took over: {deactivate}")
    f.check("view_focus" not in deactivate, "deactivating the window does not focus the view")
    inactive = step(lines, "inactive-message") or []
    f.check("view_focus" not in inactive and "after focus_view=0" in inactive,
            f"WM_ACTIVATE with WA_INACTIVE leaves the focus alone: {inactive}")

    minimized, restored = snapshot(lines, "minimized"), snapshot(lines, "restored")
    if f.check(moved and minimized and restored, "minimise snapshots"):
        f.equal(minimized["iconic"], "1", "minimised")
        f.equal(minimized["view"][2:], moved["view"][2:], "minimised, the view keeps its size (no 0 x 0 layout)")
        f.check(view_fills_client(restored), f"restored, the view fills the client area: {restored['view']}")

    f.check("reload_system_fonts" in (step(lines, "fontchange") or []), "WM_FONTCHANGE reloads the system fonts")

    close = step(lines, "close") or []
    f.check("view_controller_destroy toplevel_alive=1" in close, "the engine is shut down while the window is destroyed")
    f.check("engine_destroy" in close, "the engine goes with its view controller")


@contextlib.contextmanager
def staying_host(rig, f, name, label):
    """The host in the scenario that stays open: its process and log once it has started (None when it did not),
    and killed afterwards if it is still running."""
    process, log = rig.start_host(name, {"TALVEX_TEST_SCENARIO": "stay"})
    try:
        started = f.check(wait_until(lambda: "scenario name=stay" in log_lines(log), 60), f"{label}: started")
        yield (process, log) if started else None
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def case_session_end(rig, f):
    # Logoff, shutdown and the Restart Manager that msiexec uses: asked, the program agrees; told, it ends.
    for name, flags in (("restart_manager", 0x1), ("logoff", 0x80000000), ("shutdown", 0)):
        with staying_host(rig, f, f"session_end_{name}", name) as host:
            if not host:
                continue
            process, log = host
            code, out = rig.winmsg("send", 0x0011, 0, flags)  # WM_QUERYENDSESSION
            f.equal((code, out), (0, "result 1"), f"{name}: WM_QUERYENDSESSION answered TRUE")
            rig.winmsg("send", 0x0016, 1, flags)  # WM_ENDSESSION, the session ends
            started = time.time()
            f.equal(wait_exit(process, 15), 0, f"{name}: exit code within 15 s of WM_ENDSESSION")
            lines = log_lines(log)
            f.check("view_controller_destroy toplevel_alive=1" in lines,
                    f"{name}: the engine was shut down with the window, not cut off ({time.time() - started:.1f} s)")
    # While the application holds the session end (a service action runs), the program says no, then yes again.
    with staying_host(rig, f, "session_end_held", "held") as host:
        if host:
            process, _ = host
            f.equal(rig.winmsg("hold", 1)[0], 0, "held: the property set")
            f.equal(rig.winmsg("send", 0x0011, 0, 0x80000000), (0, "result 0"), "held: WM_QUERYENDSESSION refused")
            f.equal(rig.winmsg("hold", 0)[0], 0, "held: the property removed")
            f.equal(rig.winmsg("send", 0x0011, 0, 0x80000000), (0, "result 1"), "let go: WM_QUERYENDSESSION agreed")
            f.equal(rig.winmsg("post", 0x0010, 0, 0)[0], 0, "held: WM_CLOSE posted")
            f.equal(wait_exit(process, 30), 0, "held: closes normally afterwards")
    # A session end that was cancelled (WM_ENDSESSION with FALSE) leaves the program running.
    with staying_host(rig, f, "session_end_cancelled", "cancelled") as host:
        if host:
            process, _ = host
            rig.winmsg("send", 0x0011, 0, 0)
            rig.winmsg("send", 0x0016, 0, 0)
            f.equal(wait_exit_or_running(process, 3), "running", "cancelled session end: still running")
            f.equal(rig.winmsg("post", 0x0010, 0, 0)[0], 0, "WM_CLOSE posted")
            f.equal(wait_exit(process, 30), 0, "cancelled session end: closes normally afterwards")


def case_console(rig, f):
    """Started from a console (as from a command prompt): Ctrl+C and Ctrl+Break there leave the program running
    and it still closes from its window. (Wine does not end a windowed program on Ctrl+C even without a handler,
    so this guards the handler; that Windows' default handler would end it only a real Windows shows.)"""
    log = rig.logs / "console.log"
    rig.logs.mkdir(parents=True, exist_ok=True)
    log.unlink(missing_ok=True)
    result = rig.wine("console_ctrl.exe", "talvex_manager.exe",
                      extra={"TALVEX_TEST_LOG": rig.windows_path(log), "TALVEX_TEST_SCENARIO": "stay"}, timeout=180)
    out = result.stdout.decode(errors="replace").replace("\r\n", "\n")
    f.equal(result.returncode, 0, f"console_ctrl ran: {out!r}")
    f.check("after ctrl: running" in out, f"Ctrl+C and Ctrl+Break in the console left the program running: {out!r}")
    f.check("closed 0" in out, f"the program closed from its window with exit code 0: {out!r}")


def wait_exit_or_running(process, seconds):
    try:
        return process.wait(seconds)
    except subprocess.TimeoutExpired:
        return "running"


def case_single_instance(rig, f):
    first, first_log = rig.start_host("single_first", {"TALVEX_TEST_SCENARIO": "stay"})
    try:
        if not f.check(wait_until(lambda: "scenario name=stay" in log_lines(first_log), 60), "first manager started"):
            return
        rig.winmsg("send", 0x0112, 0xF020, 0)  # WM_SYSCOMMAND SC_MINIMIZE, as the minimise box
        f.check(wait_until(lambda: "iconic=1" in rig.winmsg("state")[1], 10), "the first manager is minimised")
        started = time.time()
        code, _, _, lines = rig.run_host("single_second", {"TALVEX_TEST_SCENARIO": "close"}, timeout=60)
        f.equal(code, 0, "a second start ends with exit code 0")
        f.check(time.time() - started < 30, f"and promptly ({time.time() - started:.1f} s)")
        f.check(not any(l.startswith("engine_create") for l in lines), f"the second start made no engine: {lines[:3]}")
        state = rig.winmsg("state")[1]
        f.check("visible=1 iconic=0 foreground=1" in state,
                f"the running manager's window is restored and in front: {state}")
        f.check(first.poll() is None, "the first manager still runs")
        rig.winmsg("post", 0x0010, 0, 0)
        f.equal(wait_exit(first, 30), 0, "the first manager closes normally")
        # With the first one gone, the next start is the session's manager again.
        code, _, _, lines = rig.run_host("single_after", {"TALVEX_TEST_SCENARIO": "close"}, timeout=60)
        f.equal(code, 0, "a start after the first has ended: exit code")
        f.check(any(l.startswith("engine_create") for l in lines), "a start after the first has ended runs its engine")
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()


def case_engine_claims(rig, f):
    claims = "WM_SIZE,WM_DPICHANGED,WM_FONTCHANGE,WM_DWMCOLORIZATIONCOLORCHANGED,WM_DESTROY"
    try:
        rig.set_registry({(PERSONALIZE, "AppsUseLightTheme"): 0})
        code, _, _, lines = rig.run_host("engine_claims", {"TALVEX_TEST_SCENARIO": "window",
                                                           "TALVEX_TEST_CLAIM": claims,
                                                           "TALVEX_TEST_THEME_CHANGE": "1"})
    finally:
        rig.set_registry({(PERSONALIZE, "AppsUseLightTheme"): None})
    f.equal(code, 0, "exit code")
    initial, resized, moved = (snapshot(lines, l) for l in ("initial", "after-resize", "after-dpichanged"))
    if f.check(initial and resized and moved, "snapshots"):
        f.equal(resized["view"], initial["view"], "claimed WM_SIZE: the view is not resized by the host")
        f.check(resized["client"] != initial["client"], "the window itself was resized")
        f.equal(moved["top"], resized["top"], "claimed WM_DPICHANGED: suggested rectangle not applied")
    f.check("reload_system_fonts" not in lines, "claimed WM_FONTCHANGE: no font reload")
    f.equal(dwm_calls(step(lines, "colorization") or []), [], "claimed colourisation change: title bar untouched")
    f.check(f"claimed message=0x{WM_DESTROY:04x}" in lines, "WM_DESTROY was offered and claimed")
    f.check("view_controller_destroy toplevel_alive=0" in lines,
            "claimed WM_DESTROY: the engine is shut down only when the window object is released")


def case_arguments(rig, f):
    def arguments(lines):
        return [bytes.fromhex(fields(l)["hex"]).decode("utf-8", errors="replace")
                for l in lines if l.startswith("engine_argument ")]

    code, _, _, lines = rig.run_host("arguments_none", {"TALVEX_TEST_SCENARIO": "close"})
    f.equal(code, 0, "no arguments: exit code")
    create = next((l for l in lines if l.startswith("engine_create")), "")
    f.check("argc=0 argv=null" in create, f"no arguments: an empty list and no array ({create})")
    f.check("entrypoint= " in create and "options=0,0,0,0" in create, "default entry and options")
    f.check(r"assets=data\engine_assets icu=data\icudtl.dat app=data\app.so" in create, "project paths")

    given = ["héllo wörld", "日本語", "", "emoji 😀", 'quote"inside', "trailing\\"]
    code, _, _, lines = rig.run_host("arguments_unicode", {"TALVEX_TEST_SCENARIO": "close"}, args=given)
    f.equal(code, 0, "non-ASCII arguments: exit code")
    f.equal(arguments(lines), given, "non-ASCII arguments arrive as UTF-8, in order, without the program")

    # A lone surrogate cannot pass through a Unix command line: spawn.exe builds the Windows one.
    code, _, _, lines = rig.run_host("arguments_surrogate", {"TALVEX_TEST_SCENARIO": "close"}, spawn=True,
                                     args=["a", "\\ud800", "z", "x\\udc00y", "pair \\ud83d\\ude00"])
    f.equal(code, 0, "surrogate arguments: exit code")
    f.equal(arguments(lines), ["a", "", "z", "", "pair 😀"], "an unpaired surrogate gives an empty text in its place")


def case_view_refused(rig, f):
    for refused in ("TALVEX_TEST_REFUSE_VIEW", "TALVEX_TEST_REFUSE_ENGINE"):
        what = "no view" if refused.endswith("VIEW") else "no engine"
        code, stdout, stderr, lines = rig.run_host(f"view_refused_{what.split()[1]}",
                                                   {refused: "1", "TALVEX_TEST_SCENARIO": "close"})
        f.equal(code, 1, f"{what}: exit code")
        f.equal(program_stderr(stderr), "Failed to create view controller.\n", f"{what}: standard error")
        f.equal(stdout, "", f"{what}: standard output")
        f.check(any(l.endswith("-> refused") for l in lines), f"{what}: the engine refused")
        f.check(not any(l.startswith("shown ") for l in lines),
                f"{what}: no window was shown: {[l for l in lines if l.startswith('shown')]}")
        f.check(not any(l.startswith("get_plugin_registrar") for l in lines), f"{what}: no plug-ins registered")
        f.check(not any(l.startswith("offer ") for l in lines), f"{what}: no message offered to a missing engine")
    f.check(index_of(lines, "view_controller_create") < 0, "no engine: no view controller asked for")


def case_window_manager(rig, f):
    try:
        for start, dpi in (("maximized", 96), ("minimized", 120), ("fullscreen", 144)):
            rig.set_registry({(DESKTOP, "LogPixels"): dpi})
            code, _, _, lines = rig.run_host(f"window_manager_{start}", {"TALVEX_TEST_APP": f"prepare:{start}",
                                                                        "TALVEX_TEST_SCENARIO": "wm-check"})
            what = f"{start} at {dpi} dpi"
            f.equal(code, 0, f"{what}: exit code after the plug-in closed the window")
            failed = [l for l in lines if l.startswith("invoke ") and " -> ok" not in l]
            f.equal(failed, [], f"{what}: every plug-in call succeeded")
            begin, prepared, shrunk = (snapshot(lines, l) for l in ("start", "prepared", "after-shrink"))
            if not f.check(begin and prepared and shrunk, f"{what}: snapshots"):
                continue
            if start == "maximized":
                f.equal(begin["zoomed"], "1", f"{what}: started maximised")
            elif start == "minimized":
                f.equal(begin["iconic"], "1", f"{what}: started minimised")
            else:
                f.equal(begin["top"], (0, 0) + SCREEN, f"{what}: started covering the monitor")
                f.equal(int(begin["style"], 16) & WS_CAPTION, 0, f"{what}: full screen has no caption")
            width, height = scaled(1180, dpi), scaled(760, dpi)
            x, y, w, h = prepared["top"]
            f.equal((w, h), (width, height), f"{what}: prepared size")
            wx, wy, ww, wh = prepared["work"]
            f.check(abs(x - (wx + (ww - w) // 2)) <= 1 and abs(y - (wy + (wh - h) // 2)) <= 1,
                    f"{what}: centred on the work area {prepared['work']}: {prepared['top']}")
            f.check(prepared["zoomed"] == "0" and prepared["iconic"] == "0" and prepared["visible"] == "1",
                    f"{what}: shown in the normal state")
            f.equal(int(prepared["style"], 16) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW, f"{what}: frame restored")
            f.equal(prepared["title"], TITLE, f"{what}: title")
            f.check(view_fills_client(prepared), f"{what}: view fills the client area")
            f.equal(shrunk["top"][2:], (rounded(980, dpi), rounded(650, dpi)), f"{what}: never smaller than 980 x 650")
            f.check(any(l.startswith("delegate_handled message=0x0024") for l in step(lines, "shrink") or []),
                    f"{what}: the minimum comes from WM_GETMINMAXINFO")
            plugin_shrink = step(lines, "plugin-shrink") or []
            f.check('invoke window_manager.getSize {} -> ok {"height":650,"width":980}' in plugin_shrink,
                    f"{what}: setSize below the minimum gives the minimum (logical)")
            f.check('invoke window_manager.getMinimumSize {} -> ok {"height":650,"width":980}' in plugin_shrink,
                    f"{what}: minimum size read back")
    finally:
        rig.set_registry({(DESKTOP, "LogPixels"): 96})


def case_small_screens(rig, f):
    """The manager's 1180 x 760 window on a till's screen, in a wine virtual desktop of that size: fitted into the
    work area (never below 980 x 650), centred, its title bar on the screen."""
    try:
        for width, height, dpi in ((1366, 768, 96), (1024, 768, 96), (1366, 768, 120)):
            what = f"{width} x {height} at {dpi} dpi"
            rig.set_registry({(DESKTOP, "LogPixels"): dpi})
            name = f"small_screen_{width}x{height}_{dpi}"
            code, _, _, lines = rig.run_host(name, {"TALVEX_TEST_APP": "prepare:normal", "TALVEX_TEST_SCENARIO": "wm-check"},
                                             desktop=f"till{width},{width}x{height}")
            prepared = snapshot(lines, "prepared")
            if not f.check(prepared is not None, f"{what}: no snapshot (exit code {code})"):
                continue
            x, y, w, h = prepared["top"]
            wx, wy, ww, wh = prepared["work"]
            f.check(ww <= width and wh <= height, f"{what}: the work area {prepared['work']} lies on the desktop")
            minimum = (rounded(980, dpi), rounded(650, dpi))
            expected = (max(min(scaled(1180, dpi), ww), minimum[0]), max(min(scaled(760, dpi), wh), minimum[1]))
            f.equal((w, h), expected, f"{what}: the frame fitted to the work area {prepared['work']}, not below the minimum")
            f.check(y >= wy and x >= wx, f"{what}: the title bar on the screen: frame {prepared['top']}")
            if w <= ww:
                f.check(x + w <= wx + ww and abs(x - (wx + (ww - w) // 2)) <= 1, f"{what}: centred across: {prepared['top']}")
            if h <= wh:
                f.check(y + h <= wy + wh and abs(y - (wy + (wh - h) // 2)) <= 1, f"{what}: centred down: {prepared['top']}")
            f.check(view_fills_client(prepared), f"{what}: view fills the client area")
    finally:
        # A virtual desktop leaves the wine server's monitor at its size for every later program: a fresh server
        # (the prefix kept) reads the rig's screen again.
        subprocess.run(["wineserver", "-k"], env=rig.env(), stdin=subprocess.DEVNULL, timeout=60)
        subprocess.run(["wineserver", "-p"], env=rig.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, start_new_session=True, timeout=60)
        rig.set_registry({(DESKTOP, "LogPixels"): 96})
        code, _, _, lines = rig.run_host("small_screens_after", {"TALVEX_TEST_APP": "prepare:normal",
                                                                 "TALVEX_TEST_SCENARIO": "wm-check"})
        after = snapshot(lines, "prepared")
        f.equal(after["work"][2:] if after else None, SCREEN, "afterwards, programs see the rig's whole screen again")


def case_plugins(rig, f):
    launched = rig.state / "launched.txt"
    if launched.exists():
        launched.unlink()
    # A URL scheme of our own whose handler writes the URL it got into a file.
    scheme = r"HKLM\Software\Classes\talvextest"
    command = f"C:\\windows\\system32\\cmd.exe /c echo %1>{rig.windows_path(launched)}"
    rig.set_registry({(scheme, "URL Protocol"): "", (scheme + r"\shell\open\command", "@"): command})

    code, _, _, lines = rig.run_host("plugins", {"TALVEX_TEST_APP": "plugins", "TALVEX_TEST_SCENARIO": "close"})
    f.equal(code, 0, "exit code")

    calls = [re.match(r"^invoke (\S+) (.*) -> (.*)$", l).groups() for l in lines if l.startswith("invoke ")]

    def answer(interface_method, args_prefix="", exact=False):
        for call, args, reply in calls:
            if call == interface_method and (args == args_prefix if exact else args.startswith(args_prefix)):
                return reply
        return None

    displays = answer("screen_info.getDisplays")
    if f.check(displays and displays.startswith("ok "), f"getDisplays: {displays}"):
        parsed = json.loads(displays[3:])
        f.equal(len(parsed), 1, "one monitor")
        shown = {k: parsed[0].get(k) for k in ("isPrimary", "x", "y", "width", "height", "scaleFactor", "dpi")}
        f.equal(shown, {"isPrimary": True, "x": 0, "y": 0, "width": SCREEN[0], "height": SCREEN[1],
                        "scaleFactor": 1.0, "dpi": 96}, "the monitor")
        f.check(parsed[0].get("workWidth", 0) > 0 and parsed[0].get("name"), "work area and name")
    f.check((answer("screen_info.getPrimaryDisplay") or "").startswith("ok {"), "getPrimaryDisplay")

    for url, expected in [("https://pos.norvane.cloud/", "true"), ("http://127.0.0.1:17890/preview/receipt", "true"),
                          ("C:", "false"), ("file:", "false"), ("talvex-unregistered:x", "false"),
                          ("no scheme at all", "false"), ("talvextest:hello", "true")]:
        f.equal(answer("url_launcher.canLaunch", '{"url":"' + url), f"ok {expected}", f"canLaunch {url}")
    f.equal(answer("url_launcher.launch", '{"url":"talvex-unregistered'), "ok false", "launch of an unknown scheme")
    f.equal(answer("url_launcher.launch", '{"url":"talvextest'), "ok true", "launch of a registered scheme")
    deadline = time.time() + 30
    while time.time() < deadline and not (launched.exists() and launched.read_text(errors="replace").strip()):
        time.sleep(0.2)
    f.check(launched.exists() and "talvextest:hello" in launched.read_text(errors="replace"),
            "the default handler received the URL")

    for call, args, error in [("url_launcher.canLaunch", "{}", "error bad arguments: url"),
                              ("url_launcher.canLaunch", "{", "error bad arguments: not a JSON object"),
                              ("window_manager.setSize", '{"width":"wide"}', "error bad arguments: width"),
                              ("window_manager.setSize", '{"width":-5,"height":10}', "error bad arguments: width"),
                              ("window_manager.setMinimumSize", '{"width":500}', "error bad arguments: height"),
                              ("window_manager.noSuchMethod", "{}", "error unknown method: noSuchMethod")]:
        reply = answer(call, args, exact=True)
        f.check(reply is not None and reply.startswith(error), f"{call} {args}: {error!r}... expected, got {reply!r}")
    f.equal(answer("window_manager.getTitle"), f'ok "{TITLE}"', "window title through the plug-in")
    # A refused call changes nothing, not even the part of it that was valid.
    f.equal(answer("window_manager.getMinimumSize"), 'ok {"height":0,"width":0}', "minimum size after a refused call")
    f.check(index_of(lines, "add_window_proc_delegate registrar=window_manager") >= 0,
            "the window manager hooks the top-level messages")

    # Every method the application calls, as it sends them (tests/engine/app_plugin_calls.h).
    listed = next((int(l.split("=", 1)[1]) for l in lines if l.startswith("app_calls count=")), None)
    swept = [l for l in step(lines, "app-calls") or [] if l.startswith("invoke ")]
    f.check(listed and len(swept) == listed, f"the application's calls made: {len(swept)} of {listed}")
    f.equal([l for l in swept if " -> ok" not in l], [], "the Win32 back ends answer every call the application makes")


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


# --- commands -------------------------------------------------------------------------------------------------

def start_display_and_prefix(rig):
    """Starts the rig's own Xvfb and, on it, makes or reuses the rig's wine prefix with a persistent wine server.
    Returns the display name, or None on failure."""
    stop_xvfb(rig)
    if rig.prefix.exists():
        subprocess.run(["wineserver", "-k"], env=rig.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        print("Xvfb did not start", file=sys.stderr)
        return None
    rig.state_file.write_text(json.dumps({"display": f":{number.decode().strip()}", "xvfb_pid": xvfb.pid}))
    # The prefix is made on that display: wine's desktop process, started here and kept by the persistent
    # server, would otherwise settle on a headless 1024 x 768 screen.
    if not (rig.prefix / "system.reg").exists():
        started = time.time()
        result = subprocess.run(["wineboot", "-i"], env=rig.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
        if result.returncode != 0:
            print(f"wineboot -i failed with {result.returncode}", file=sys.stderr)
            return None
        print(f"wine prefix created in {time.time() - started:.1f} s")
    # A persistent server keeps the wine services up between the runs, which makes each run quick.
    subprocess.run(["wineserver", "-p"], env=rig.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, start_new_session=True, timeout=60)

    return json.loads(rig.state_file.read_text())["display"]


def setup(rig):
    rig.state.mkdir(parents=True, exist_ok=True)
    # The program under test is the cross-built one; bring it up to date first.
    if not (rig.mingw / "build.ninja").exists():
        subprocess.run(["cmake", "--preset", "mingw"], cwd=rig.source, check=True)
    subprocess.run(["cmake", "--build", str(rig.mingw), "-j", os.environ.get("TALVEX_JOBS", "2")], check=True)
    if rig.stage.exists():
        shutil.rmtree(rig.stage)
    rig.stage.mkdir()
    for folder in (rig.mingw / "out", rig.mingw / "test"):
        for item in folder.iterdir():
            if item.suffix.lower() in (".exe", ".dll"):
                shutil.copy2(item, rig.stage / item.name)

    display = start_display_and_prefix(rig)
    if display is None:
        return 1
    # Known starting values for the settings the cases change.
    rig.set_registry({(DESKTOP, "LogPixels"): 96, (PERSONALIZE, "AppsUseLightTheme"): None})
    print(f"staged {sorted(p.name for p in rig.stage.iterdir())}; Xvfb on {display}")
    return 0


def stop_xvfb(rig):
    if rig.state_file.exists():
        pid = json.loads(rig.state_file.read_text()).get("xvfb_pid")
        try:
            os.kill(pid, signal.SIGTERM)
        except (ProcessLookupError, TypeError):
            pass
        rig.state_file.unlink()


def cleanup(rig):
    if shutil.which("wineserver") and rig.prefix.exists():
        subprocess.run(["wineserver", "-k"], env=rig.env(), timeout=60)
    stop_xvfb(rig)
    return 0


def run_case(rig, case, name, setup_test):
    """Runs one group of checks on a set-up rig; a step that raises is a failure of the group, with what broke."""
    if not rig.state_file.exists() or not (rig.stage / "talvex_manager.exe").exists():
        print(f"the wine rig is not set up (the {setup_test} test failed or did not run)", file=sys.stderr)
        return 1
    f = Failures()
    started = time.time()
    try:
        case(rig, f)
    except Exception as error:
        f.check(False, f"{type(error).__name__}: {error}")
    for item in f.items:
        print(f"FAIL: {item}")
    print(f"{name}: {'failed' if f.items else 'passed'} in {time.time() - started:.1f} s; logs in {rig.logs}")
    return 1 if f.items else 0


def own_folders(state):
    """Per-user folders of this suite's own, the same for its set-up, cases and clean-up: another run on this
    machine, or a /tmp on another filesystem, never meets what these tests make there (wine keeps its server's
    socket under TMPDIR). A short path beside the caller's temporary folder, named after the state folder: a
    socket path has at most 107 bytes."""
    key = hashlib.sha256(str(Path(state).resolve()).encode()).hexdigest()[:12]
    base = Path(os.environ.get("TMPDIR") or "/tmp") / f"talvex-{os.getuid()}-{key}"
    for name, variable in (("tmp", "TMPDIR"), ("run", "XDG_RUNTIME_DIR")):
        folder = base / name
        folder.mkdir(mode=0o700, parents=True, exist_ok=True)
        if folder.stat().st_uid != os.getuid():
            raise SystemExit(f"{folder} belongs to another user")
        folder.chmod(0o700)
        os.environ[variable] = str(folder)
    tempfile.tempdir = None  # read TMPDIR again


def drive(doc, cases, make_rig, missing_tools, setup_fn, cleanup_fn, setup_test):
    """The command line of a wine test driver: setup, run CASE, cleanup."""
    parser = argparse.ArgumentParser(description=doc)
    parser.add_argument("command", choices=["setup", "run", "cleanup"])
    parser.add_argument("case", nargs="?", choices=sorted(cases))
    parser.add_argument("--source", required=True)
    parser.add_argument("--state", required=True)
    args = parser.parse_args()
    own_folders(args.state)
    missing = missing_tools()
    if missing and args.command != "cleanup":
        print(f"SKIPPED: {', '.join(missing)} not installed; scripts/setup.sh installs them")
        return SKIP
    rig = make_rig(args)
    if args.command == "setup":
        return setup_fn(rig)
    if args.command == "cleanup":
        return cleanup_fn(rig)
    return run_case(rig, cases[args.case], args.case, setup_test)


if __name__ == "__main__":
    sys.exit(drive(__doc__, CASES, Rig, tools_missing, setup, cleanup, "host_wine_setup"))
