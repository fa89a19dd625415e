#!/usr/bin/env python3
"""Runs the real Windows manager (build/mingw/out: talvex_manager.exe, the Qt engine, data/app.so) under wine on
Xvfb, against the bridge simulator on this machine's loopback.

  setup    stages build/mingw/out with the test tools, makes a wine prefix, starts Xvfb and the simulator
  run X    runs one group of checks
  cleanup  stops the simulator, Xvfb and the wine server

The window is read back from screenshots (tesseract reads the texts) and driven with xdotool. Exit code 77
means a tool is missing or the Windows build has no Qt engine (CTest reports the test as skipped).
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import host_wine_test as host  # noqa: E402  (the shared wine rig)

SKIP = 77
TITLE = host.TITLE
BRIDGE_PORT, DAEMON_PORT = 17890, 3100
SETTINGS_FILE = "drive_c/ProgramData/TALVEX Terminal Bridge/appsettings.terminal.json"
PAGES = [("Printer Setup", "Printer Setup & Alignment"), ("Receipt Layout", "Customer Receipt Layout"),
         ("WhatsApp Service", "WhatsApp Service Automation"), ("Security & Origins", "Origin Guard & Terminal Security"),
         ("Diagnostics & Logs", "System Diagnostics & Port Telemetry")]
# Where the operator clicks, in logical pixels of the client area: x from the left edge, or from the right edge
# when negative (the header's commands and the cards' buttons keep to the right).
SIDEBAR_ITEM = lambda index: (110, 121 + 50 * index)  # noqa: E731
SAVE_BUTTON = (-198, 49)
THEME_SWITCH = (-49, 49)
PRINT_TEST_BUTTON = (-146, 584)
COPY_REPORT_BUTTON = (-319, 300)
SAVE_BUNDLE_BUTTON = (-145, 300)
CHARS_PER_LINE_FIELD = (707, 471)
# Parts of the window read back, in the same logical pixels (right and bottom: negative from that edge).
REGIONS = {"header": (250, 0, -530, 97), "sidebar": (0, 0, 250, -1), "page": (250, 97, -1, -1),
           "notice": (0, -140, -1, -1)}
# Wine offers this machine's fonts to Windows programs. The colour emoji face among them has only bitmaps at
# 109 pixels, which wine draws unscaled (a notice would grow to a third of the window); Windows has no such
# face, so the rig hides it.
FONTCONFIG = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><glob>*/NotoColorEmoji*</glob></rejectfont></selectfont>
</fontconfig>
"""

class ManagerRig(host.Rig):
    def __init__(self, args):
        super().__init__(args)
        self.dev = self.source / "build" / "dev"
        self.sim_file = self.state / "sim.json"
        self.fontconfig = self.state / "fonts.conf"

    def env(self, extra=None):
        env = super().env(extra)
        env["FONTCONFIG_FILE"] = str(self.fontconfig)
        return env

    def settings_file(self):
        return self.prefix / SETTINGS_FILE


# --- tools ------------------------------------------------------------------------------------------------------

def tools_missing():
    needed = ("wine", "wineserver", "Xvfb", "xdotool", "tesseract")
    missing = [t for t in needed if shutil.which(t) is None]
    try:
        import PIL.ImageGrab  # noqa: F401
    except ImportError:
        missing.append("python3-pil")
    return missing


def screenshot(rig, name=None):
    from PIL import ImageGrab
    image = ImageGrab.grab(xdisplay=rig.env()["DISPLAY"])
    if name:
        rig.logs.mkdir(parents=True, exist_ok=True)
        image.save(rig.logs / f"{name}.png")
    return image


def read_text(image):
    """The words tesseract reads in an image, upscaled twice for small text."""
    from PIL import Image
    big = image.convert("L").resize((image.width * 2, image.height * 2), Image.LANCZOS)
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "shot.png"
        big.save(path)
        result = subprocess.run(["tesseract", str(path), "stdout", "--psm", "6"], capture_output=True, text=True,
                                timeout=120)
    return " ".join(result.stdout.split())


def find_word(image, word):
    """Centre (x, y) of the first place tesseract reads `word` in the image, in its pixels, or None."""
    from PIL import Image
    big = image.convert("L").resize((image.width * 2, image.height * 2), Image.LANCZOS)
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "shot.png"
        big.save(path)
        result = subprocess.run(["tesseract", str(path), "stdout", "--psm", "11", "tsv"], capture_output=True,
                                text=True, timeout=120)
    for line in result.stdout.splitlines()[1:]:
        cells = line.split("\t")
        if len(cells) >= 12 and re.sub(r"\W", "", cells[11]).lower() == word.lower():
            left, top, width, height = (int(v) for v in cells[6:10])
            return ((left + width // 2) // 2, (top + height // 2) // 2)
    return None


def contains_words(text, phrase):
    """Whether the words of `phrase` appear in order in `text` (OCR splits and joins lines its own way)."""
    pattern = r"\W+".join(re.escape(word) for word in re.findall(r"\w+", phrase))
    return re.search(pattern, text, re.I) is not None


def xdotool(rig, *args, check=True):
    result = subprocess.run(["xdotool", *args], env=rig.env(), capture_output=True, text=True, timeout=60)
    if check and result.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout.strip()


def wait_for(condition, timeout, interval=0.25):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    return condition()


# --- the simulator ---------------------------------------------------------------------------------------------

def port_listening(port):
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", port)) == 0


def start_simulator(rig):
    sim = rig.dev / "out" / "talvex_bridge_sim"
    if not sim.exists():
        print(f"{sim} is missing: build the Linux tree first (scripts/build.sh)", file=sys.stderr)
        return False
    stop_simulator(rig)
    busy = [p for p in (BRIDGE_PORT, DAEMON_PORT) if port_listening(p)]
    if busy:
        print(f"ports {busy} are taken: the manager talks to the fixed ports 17890 and 3100", file=sys.stderr)
        return False
    for _ in range(3):  # a simulator of an earlier run may still be letting go of the ports
        with open(rig.state / "sim.log", "wb") as log:
            process = subprocess.Popen([str(sim), "--bridge-port", str(BRIDGE_PORT), "--daemon-port", str(DAEMON_PORT)],
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        rig.sim_file.write_text(json.dumps({"pid": process.pid}))
        if wait_for(lambda: process.poll() is not None or (port_listening(BRIDGE_PORT) and port_listening(DAEMON_PORT)),
                    30) and process.poll() is None:
            return True
        time.sleep(2)
    print(f"the simulator did not start: {(rig.state / 'sim.log').read_text(errors='replace')}", file=sys.stderr)
    return False


def stop_simulator(rig):
    if rig.sim_file.exists():
        try:
            os.kill(json.loads(rig.sim_file.read_text())["pid"], signal.SIGTERM)
        except (ProcessLookupError, KeyError, ValueError):
            pass
        rig.sim_file.unlink()


def sim_get(path):
    with urllib.request.urlopen(f"http://127.0.0.1:{BRIDGE_PORT}{path}", timeout=10) as answer:
        return json.loads(answer.read())


def sim_post(path, body=b"{}"):
    request = urllib.request.Request(f"http://127.0.0.1:{BRIDGE_PORT}{path}", data=body, method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read()


# --- the running manager ------------------------------------------------------------------------------------------

class Manager:
    """One run of talvex_manager.exe, found on the display by its title."""

    def __init__(self, rig, dpi, name, args=()):
        self.rig, self.dpi, self.name = rig, dpi, name
        rig.logs.mkdir(parents=True, exist_ok=True)
        self.out = open(rig.logs / f"{name}.out", "wb")
        self.err = open(rig.logs / f"{name}.err", "wb")
        self.process = subprocess.Popen(["wine", "talvex_manager.exe", *args], cwd=rig.stage, env=rig.env(),
                                        stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.err)
        self.window = None

    def scale(self, value):
        return int(round(value * self.dpi / 96))

    def wait_shown(self, timeout=90):
        def visible():
            ids = xdotool(self.rig, "search", "--onlyvisible", "--name", f"^{re.escape(TITLE)}$", check=False).split()
            return ids[0] if ids else None
        self.window = wait_for(visible, timeout, 0.5)
        return self.window

    def geometry(self):
        """Position and size of the window's client area on the screen (wine's X window is the client area)."""
        out = xdotool(self.rig, "getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, logical_point):
        x, y, width, _ = self.geometry()
        dx = self.scale(logical_point[0]) if logical_point[0] >= 0 else width - self.scale(-logical_point[0])
        xdotool(self.rig, "mousemove", str(x + dx), str(y + self.scale(logical_point[1])))
        xdotool(self.rig, "click", "1")

    def shot(self, label=None):
        x, y, width, height = self.geometry()
        image = screenshot(self.rig).crop((x, y, x + width, y + height))
        if label:
            image.save(self.rig.logs / f"{self.name}-{label}.png")
        return image

    def region(self, image, name):
        """The header's title block, the sidebar or the page, in physical pixels of this window."""
        left, top, right, bottom = REGIONS[name]
        edge = lambda value, size: self.scale(value) if value >= 0 else size - self.scale(-value)  # noqa: E731
        return image.crop((edge(left, image.width), edge(top, image.height), edge(right, image.width),
                           edge(bottom, image.height)))

    def text(self, region, label=None):
        return read_text(self.region(self.shot(label), region))

    def wait_text(self, region, phrases, timeout=60, label=None, absent=()):
        """Waits until every phrase can be read in the region and none of `absent`; returns the last text read."""
        last = {"text": ""}

        def ready():
            last["text"] = self.text(region, label)
            return all(contains_words(last["text"], p) for p in phrases) and \
                not any(contains_words(last["text"], p) for p in absent)
        wait_for(ready, timeout, 1.0)
        return last["text"]

    def close(self, timeout=60):
        """Closes the window as a window manager would (WM_DELETE_WINDOW); returns the exit code, or None."""
        closer = self.rig.dev / "tests" / "engine" / "x11_close_window"
        subprocess.run([str(closer), TITLE, "20000"], env=self.rig.env(), timeout=60, capture_output=True)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        finally:
            self.kill()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.out.close()
        self.err.close()


def winmsg(rig, *args):
    """tests/host/tools/winmsg.cpp against the manager's window: (exit code, output)."""
    result = rig.wine("winmsg.exe", *[str(a) for a in args], timeout=60)
    return result.returncode, result.stdout.decode(errors="replace").strip()


def exit_code_within(manager, seconds):
    try:
        return manager.process.wait(seconds)
    except subprocess.TimeoutExpired:
        return None


# wine now and then gives programs a 1024 x 768 monitor of its own making (the rig's screen is far larger): the
# one its display-less fallback reports, published by a desktop process (explorer.exe) that came up without the
# X display. The manager then rightly fits its window into it, and every click point is off.
GLITCH_MONITOR_WIDTH = 1024


def shown_on_the_rigs_screen(make, name, attempts=3):
    """Starts a manager with `make()` and waits for its window; when wine gave it the made-up monitor, ends
    wine's desktop process (the next program starts it again, on the rig's display) and starts the manager again.
    Returns the manager, or None when the window never showed."""
    for attempt in range(attempts):
        manager = make()
        if not manager.wait_shown():
            manager.kill()
            return None
        if manager.geometry()[2] > GLITCH_MONITOR_WIDTH or attempt == attempts - 1:
            return manager
        print(f"{name}: wine gave the manager a {GLITCH_MONITOR_WIDTH}-pixel-wide monitor; wine's desktop process "
              f"ended and the manager started again")
        manager.kill()
        manager.rig.wine("taskkill", "/f", "/im", "explorer.exe", timeout=60)
    return None


def start_manager(rig, f, dpi, name, args=()):
    rig.set_registry({(host.DESKTOP, "LogPixels"): dpi})
    manager = shown_on_the_rigs_screen(lambda: Manager(rig, dpi, name, args), name)
    f.check(manager, f"{name}: the window was never shown")
    return manager


# --- cases --------------------------------------------------------------------------------------------------------

def check_first_page(manager, f, expected_frame):
    # wine's X window holds the client area and the frame a window manager would draw (none runs here).
    _, _, width, height = manager.geometry()
    f.check(expected_frame[0] - 40 <= width <= expected_frame[0] and expected_frame[1] - 80 <= height <= expected_frame[1],
            f"{manager.name}: window {width} x {height}, expected a little under the frame's {expected_frame}")
    for region, phrase in (("header", PAGES[0][1]), ("page", "Target POS Printer"), ("page", "Roll Format & Geometry"),
                           ("sidebar", "DAEMON STATUS")):
        text = manager.wait_text(region, [phrase], label="first-page")
        f.check(contains_words(text, phrase), f"{manager.name}: {phrase!r} not read in the {region}: {text[:300]!r}")


def case_window_96(rig, f):
    manager = start_manager(rig, f, 96, "window-96")
    if not manager:
        return
    try:
        check_first_page(manager, f, (1180, 760))
        # Both probes reach the simulator: no pill reads "Offline".
        text = manager.wait_text("sidebar", ["Bridge", "WhatsApp"], absent=["Offline"], label="online")
        f.check(contains_words(text, "Bridge") and not contains_words(text, "Offline"),
                f"pills online against the simulator: {text[:300]!r}")
        for index, (item, title) in enumerate(PAGES):
            manager.click(SIDEBAR_ITEM(index))
            text = manager.wait_text("header", [title], timeout=30, label=f"page-{index}")
            f.check(contains_words(text, title), f"navigation to {item!r}: title {title!r} not read: {text[:200]!r}")
        manager.click(SIDEBAR_ITEM(0))
        manager.wait_text("header", [PAGES[0][1]], timeout=30)
        f.check(not is_dark(manager, manager.shot("day")), "the day theme at start")
        manager.click(THEME_SWITCH)
        f.check(wait_for(lambda: is_dark(manager, manager.shot()), 20, 0.5), "the theme switch turns the window dark")
        time.sleep(0.5)  # the 200 ms cross-fade ends before the screenshot of the night look
        manager.shot("night")
        manager.click(THEME_SWITCH)
        f.check(wait_for(lambda: not is_dark(manager, manager.shot()), 20, 0.5), "and back to the day theme")
        # A larger window: the view follows and fills it to the right edge.
        _, _, width, height = manager.geometry()
        xdotool(rig, "windowsize", manager.window, str(width + 200), str(height + 100))
        f.check(wait_for(lambda: page_reaches(manager.shot(), width + 150), 20, 0.5),
                "after a resize the view fills the larger window")
        f.equal(manager.close(), 0, "exit code after closing the window")
    finally:
        manager.kill()


def page_reaches(image, x):
    """Whether the page is drawn at column x (beyond the view, wine leaves the window black)."""
    if image.width <= x:
        return False
    return image.convert("L").getpixel((x, int(image.height * 0.6))) > 100


def is_dark(manager, image):
    """Whether the page background (below the printer page's last card) is dark."""
    return image.convert("L").getpixel((manager.scale(700), manager.scale(670))) < 80


def case_window_144(rig, f):
    # Qt's own options among the arguments are the application's: same platform, style and direction.
    manager = start_manager(rig, f, 144, "window-144", args=("-platform", "minimal", "-style", "windows", "-reverse"))
    if not manager:
        return
    try:
        check_first_page(manager, f, (1770, 1140))
        manager.click(SIDEBAR_ITEM(4))
        text = manager.wait_text("header", [PAGES[4][1]], timeout=30, label="diagnostics")
        f.check(contains_words(text, PAGES[4][1]), f"144 DPI: the diagnostics page by a scaled click: {text[:200]!r}")
        manager.click(SIDEBAR_ITEM(0))
        manager.wait_text("header", [PAGES[0][1]], timeout=30)
        manager.shot("day")
        f.equal(manager.close(), 0, "exit code after closing the window at 144 DPI")
    finally:
        manager.kill()
        rig.set_registry({(host.DESKTOP, "LogPixels"): 96})


def desktop_manager(rig, f, name):
    """A manager at 96 DPI showing its first page, or None."""
    manager = start_manager(rig, f, 96, name)
    if manager:
        check_first_page(manager, f, (1180, 760))
    return manager


def case_second_start(rig, f):
    # A second start (a double click on the shortcut) shows the running window, restored, and ends.
    manager = desktop_manager(rig, f, "second-start")
    if not manager:
        return
    try:
        winmsg(rig, "send", 0x0112, 0xF020, 0)  # WM_SYSCOMMAND SC_MINIMIZE, as the minimise box
        f.check(wait_for(lambda: "iconic=1" in winmsg(rig, "state")[1], 10), "the manager is minimised")
        second = Manager(rig, 96, "second-start-again")
        f.equal(exit_code_within(second, 30), 0, "a second start ends with exit code 0 within 30 s")
        second.kill()
        state = winmsg(rig, "state")[1]
        f.check("visible=1 iconic=0" in state, f"the running window is restored: {state}")
        ids = xdotool(rig, "search", "--onlyvisible", "--name", f"^{re.escape(TITLE)}$", check=False).split()
        f.equal(len(ids), 1, "one manager window")
        f.equal(manager.close(), 0, "the running manager closes normally")
    finally:
        manager.kill()


def case_scale_change(rig, f):
    # The monitor's scale changes: the system's suggested rectangle, and the view follows it.
    manager = desktop_manager(rig, f, "scale-change")
    if not manager:
        return
    try:
        code, _ = winmsg(rig, "dpichanged", 144, 30, 20, 1400, 900)
        f.equal(code, 0, "WM_DPICHANGED sent")
        f.check("x=30 y=20 width=1400 height=900" in winmsg(rig, "state")[1], "the suggested rectangle applied")
        f.check(wait_for(lambda: page_reaches(manager.shot("dpichanged"), manager.geometry()[2] - 30), 20, 0.5),
                "the view fills the window after the scale change")
        check_first_page(manager, f, (1400, 900))
        f.equal(manager.close(), 0, "exit code")
    finally:
        manager.kill()


def case_close_with_question(rig, f):
    # "Unpair WhatsApp?" open, then the window is closed: the question ends first, the process ends with 0.
    manager = desktop_manager(rig, f, "close-with-question")
    if not manager:
        return
    try:
        sim_post("/admin/pair")
        manager.click(SIDEBAR_ITEM(2))
        manager.wait_text("page", ["Unpair"], timeout=30, label="whatsapp")
        spot = find_word(manager.shot(), "Unpair")
        if not f.check(spot is not None, "the Unpair WhatsApp button found on the page"):
            return
        x, y, _, _ = manager.geometry()
        xdotool(rig, "mousemove", str(x + spot[0]), str(y + spot[1]))
        xdotool(rig, "click", "1")
        question = wait_for(lambda: xdotool(rig, "search", "--onlyvisible", "--name", "^Unpair WhatsApp\\?$",
                                            check=False), 20, 0.5)
        if not f.check(question, "the question is open"):
            return
        screenshot(rig, "close-with-question")
        f.equal(winmsg(rig, "post", 0x0010, 0, 0)[0], 0, "WM_CLOSE posted, as the taskbar's Close does")
        f.equal(exit_code_within(manager, 30), 0, "closed with the question open: exit code 0, no fault")
    finally:
        manager.kill()


def case_alt_f4(rig, f):
    manager = desktop_manager(rig, f, "alt-f4")
    if not manager:
        return
    try:
        manager.click((700, 300))  # the page, so the keyboard goes to the view
        xdotool(rig, "key", "alt+F4")
        f.equal(exit_code_within(manager, 30), 0, "Alt+F4: exit code 0")
    finally:
        manager.kill()


def case_restart_manager(rig, f):
    # The Restart Manager, before msiexec replaces the program's files: asked, then told to close.
    manager = desktop_manager(rig, f, "restart-manager")
    if not manager:
        return
    try:
        f.equal(winmsg(rig, "send", 0x0011, 0, 0x1), (0, "result 1"), "WM_QUERYENDSESSION answered TRUE")
        winmsg(rig, "send", 0x0016, 1, 0x1)
        f.equal(exit_code_within(manager, 10), 0, "WM_ENDSESSION with ENDSESSION_CLOSEAPP: exit 0 within 10 s")
    finally:
        manager.kill()


def expected_settings_bytes(rig, printer, changes=()):
    """What the Linux build writes for the default settings with the bridge's default printer adopted."""
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, ProgramData=folder)
        ctl = rig.dev / "out" / "talvexctl"
        sets = [item for change in changes for item in ("--set", change)]
        result = subprocess.run([str(ctl), "save", "--set", f"printerName={printer}", *sets,
                                 "--bridge-url", "http://127.0.0.1:9", "--daemon-url", "http://127.0.0.1:9"],
                                env=env, capture_output=True, timeout=60)
        path = Path(folder) / "TALVEX Terminal Bridge" / "appsettings.terminal.json"
        if result.returncode != 0 or not path.exists():
            raise RuntimeError(f"Linux talvexctl save failed: {result.stderr!r}")
        return path.read_bytes()


def case_actions(rig, f):
    settings = rig.settings_file()
    if settings.exists():
        settings.unlink()
    manager = start_manager(rig, f, 96, "actions")
    if not manager:
        return
    try:
        manager.wait_text("sidebar", ["Bridge"], absent=["Offline"], label="start")
        # Keyboard: the operator types a new line width into the focused field.
        manager.click(CHARS_PER_LINE_FIELD)
        xdotool(rig, "key", "ctrl+a")
        xdotool(rig, "type", "--delay", "100", "42")
        f.check(wait_for(lambda: contains_words(manager.text("page"), "42"), 20, 1.0), "the typed 42 shows in the field")
        # Save Settings: the file the print bridge reads, byte for byte what the Linux build writes.
        manager.click(SAVE_BUTTON)
        f.check(wait_for(settings.exists, 30), f"Save Settings wrote {settings}")
        if settings.exists():
            printer = sim_get("/health").get("defaultPrinter", "POS-80C")
            expected = expected_settings_bytes(rig, printer, ["charsPerLine=42"])
            wait_for(lambda: settings.read_bytes() == expected, 10, 1.0)
            f.equal(settings.read_bytes(), expected, "settings file bytes")
        text = manager.wait_text("notice", ["Settings saved successfully"], timeout=20, label="saved")
        f.check(contains_words(text, "Settings saved successfully to application configuration"),
                f"the save notice: {text[:300]!r}")
        # Print Test Receipt reaches the simulator.
        before = len(sim_get("/admin/receipts"))
        manager.click(PRINT_TEST_BUTTON)
        f.check(wait_for(lambda: len(sim_get("/admin/receipts")) > before, 30), "the test receipt reached the bridge")
        # Copy Report: the report on the Windows clipboard, with the line ends it was built with.
        manager.click(SIDEBAR_ITEM(4))
        manager.wait_text("header", [PAGES[4][1]], timeout=30, label="diagnostics")
        manager.click(COPY_REPORT_BUTTON)
        clip = rig.state / "clipboard.txt"
        result = rig.wine("clipboard.exe", rig.windows_path(clip))
        if f.equal(result.returncode, 0, "clipboard reader exit code"):
            report = clip.read_bytes()
            f.check(b"\n" in report and b"\r" not in report, "the report keeps LF line ends on the clipboard")
            text = report.decode("utf-8", errors="replace")
            for expected in ("TALVEX", "windows", "17890", "3100"):
                f.check(expected in text, f"report mentions {expected!r}: {text[:400]!r}")
        # Save Support Bundle: the Windows manager's own bundle on the Desktop, a zip unzip accepts.
        desktop_zips = lambda: set(rig.prefix.glob("drive_c/users/*/Desktop/talvex-support-*.zip"))  # noqa: E731
        before = desktop_zips()
        manager.click(SAVE_BUNDLE_BUTTON)
        f.check(wait_for(lambda: desktop_zips() - before, 60), "Save Support Bundle wrote a zip to the Desktop")
        made = sorted(desktop_zips() - before)
        if made:
            text = manager.wait_text("page", ["Support bundle saved"], timeout=30, label="bundle")
            f.check(contains_words(text, "Support bundle saved to"), f"the result line: {text[:300]!r}")
            tested = subprocess.run(["unzip", "-t", str(made[0])], capture_output=True, timeout=60)
            f.equal(tested.returncode, 0, f"unzip -t: {tested.stdout.decode(errors='replace')[-300:]}")
            tested = subprocess.run(["unzip", "-p", str(made[0]), "README.txt", "system.txt"], capture_output=True, timeout=60)
            listing = tested.stdout.decode("utf-8", errors="replace")
            f.check(re.search(r"Written by: talvex_manager \d+\.\d+\.\d+\+\d+", listing), f"README: {listing[:300]!r}")
            f.check("Screen scale: 100 % (the manager's screen)" in listing, "the manager's screen scale")
            for archive in made:
                archive.unlink()  # the prefix's Desktop may be the user's own
        f.equal(manager.close(), 0, "exit code")
    finally:
        manager.kill()


def ctl(rig, *args, wine=True):
    urls = ["--bridge-url", f"http://127.0.0.1:{BRIDGE_PORT}", "--daemon-url", f"http://127.0.0.1:{DAEMON_PORT}"]
    if wine:
        result = rig.wine("talvexctl.exe", *args, *urls)
        return result.returncode, result.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n")
    result = subprocess.run([str(rig.dev / "out" / "talvexctl"), *args, *urls], capture_output=True, timeout=60)
    return result.returncode, result.stdout.decode("utf-8", errors="replace")


def without_latency(value):
    if isinstance(value, dict):
        return {k: without_latency(v) for k, v in value.items() if "latency" not in k.lower()}
    if isinstance(value, list):
        return [without_latency(v) for v in value]
    return value


def case_talvexctl(rig, f):
    # Paired now, not by the simulator's own clock, which could pair it between the two calls.
    sim_post("/admin/pair")
    code, out = ctl(rig, "status", "--json")
    linux_code, linux_out = ctl(rig, "status", "--json", wine=False)
    f.equal(code, linux_code, "status --json exit code")
    try:
        windows, linux = json.loads(out), json.loads(linux_out)
        # The records alike; the additions by their form (time, computer and the settings file are each system's).
        f.equal({k: without_latency(windows.get(k)) for k in ("bridge", "whatsApp", "managerVersion")},
                {k: without_latency(linux.get(k)) for k in ("bridge", "whatsApp", "managerVersion")}, "status --json")
        f.check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)", windows.get("time", "")),
                f"status --json time: {windows.get('time')!r}")
        f.check(windows.get("computer"), "status --json names the computer")
        f.equal(windows.get("settingsFile", {}).get("path"),
                "C:\\ProgramData\\TALVEX Terminal Bridge\\appsettings.terminal.json", "status --json settings file")
    except ValueError:
        f.check(False, f"status --json is not JSON: {out[:300]!r}")

    settings = rig.settings_file()
    if settings.exists():
        settings.unlink()
    code, _ = ctl(rig, "save", "--set", "printerName=POS-80C", "--set", "footerText=Thank you")
    f.equal(code, 0, "save exit code")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([str(rig.dev / "out" / "talvexctl"), "save", "--set", "printerName=POS-80C", "--set",
                        "footerText=Thank you"], env=dict(os.environ, ProgramData=folder), capture_output=True,
                       timeout=60)
        linux = Path(folder) / "TALVEX Terminal Bridge" / "appsettings.terminal.json"
        f.check(settings.exists() and linux.exists() and settings.read_bytes() == linux.read_bytes(),
                "save writes under C:\\ProgramData the bytes the Linux build writes")

    code, out = ctl(rig, "report")
    linux_code, linux_out = ctl(rig, "report", wine=False)
    f.equal(code, linux_code, "report exit code")

    def comparable(report):
        lines = []
        for line in report.splitlines():
            if re.search(r"generated|time|latency|platform|\d+\s*ms", line, re.I):
                continue
            lines.append(line)
        return lines
    f.equal(comparable(out), comparable(linux_out), "report lines (without times, latencies and the platform)")
    f.check(re.search(r"windows", out), "the report names the platform windows")


def case_bundle(rig, f):
    """The Windows talvexctl writes a support bundle that Info-ZIP's unzip accepts, to the Desktop or --out, and
    nothing of the key, the pairing QR or the system's view is missing without a line in its manifest."""
    import zipfile
    sim_post("/admin/reset")  # unpaired: the daemon offers a pairing QR, which must stay out of the bundle
    status = sim_get("/whatsapp/status")
    qr = status.get("qr") if isinstance(status, dict) else None
    key = "TILL-WINE-KEY-8812"
    drive_c = rig.prefix / "drive_c"
    (drive_c / "till.key").write_text(key + "\r\n")
    code, out = ctl(rig, "save", "--key-file", "C:\\till.key")
    f.equal(code, 0, f"save --key-file exit code ({out!r})")
    f.check(key in rig.settings_file().read_text(encoding="utf-8"), "the key from the file is saved")

    bundles = drive_c / "bundles"
    shutil.rmtree(bundles, ignore_errors=True)
    for desktop in (False, True):
        before = set(drive_c.glob("users/*/Desktop/talvex-support-*.zip"))
        code, out = ctl(rig, "bundle", *([] if desktop else ["--out", "C:\\bundles"]))
        f.equal(code, 0, f"bundle exit code ({out!r})")
        made = sorted(set(drive_c.glob("users/*/Desktop/talvex-support-*.zip")) - before) if desktop else \
            sorted(bundles.glob("talvex-support-*.zip"))
        where = "on the Desktop" if desktop else "in C:\\bundles"
        f.equal(len(made), 1, f"one bundle {where}")
        if len(made) != 1:
            continue
        archive = made[0]
        f.check(re.fullmatch(r"talvex-support-[A-Za-z0-9._-]+-\d{8}-\d{6}\.zip", archive.name), f"name {archive.name}")
        f.check(("\\" + archive.name) in out and out.startswith("✅ Support bundle saved: "), f"prints where it went: {out!r}")
        tested = subprocess.run(["unzip", "-t", str(archive)], capture_output=True, timeout=60)
        f.equal(tested.returncode, 0, f"unzip -t: {tested.stdout.decode(errors='replace')[-300:]}")
        with zipfile.ZipFile(archive) as z:
            names = z.namelist()
            texts = {n: z.read(n) for n in names}
        for name in ("README.txt", "report.txt", "settings/1-settings-folder/appsettings.terminal.json",
                     "settings/locations.txt", "services.txt", "system.txt", "printers.txt", "status.json"):
            f.check(name in names, f"{name} in the bundle ({names})")
        readme = texts.get("README.txt", b"").decode("utf-8", errors="replace")
        f.check(re.search(r"Written by: talvexctl \d+\.\d+\.\d+\+\d+", readme), "the manifest names the version with its build")
        for name in names:
            f.check(f"\n  {name}\n    " in readme, f"the manifest describes {name}")
        for part in ("event-log/system.txt", "event-log/application.txt"):
            f.check(part in names or f"\n  {part}: " in readme, f"{part}: in the bundle or named as unreadable")
        system = texts.get("system.txt", b"").decode("utf-8", errors="replace")
        for label in ("Windows build: ", "ANSI code page: ", "OEM code page: ", "Screen scale: ", "Locale: "):
            f.check(label in system, f"system.txt has {label!r}: {system!r}")
        f.check(re.search(r"ANSI code page: \d+\n", system) and re.search(r"OEM code page: \d+\n", system),
                "code pages as numbers")
        services = texts.get("services.txt", b"").decode("utf-8", errors="replace")
        f.check("Service: TALVEX Terminal Bridge" in services and "Service: TALVEX WhatsApp Service" in services,
                f"both services in services.txt: {services!r}")
        f.check("settings/1-settings-folder/appsettings.terminal.json: TerminalSecurity.RegistrationKey (differs from "
                "the key this build ships with)" in readme, "the manifest says the saved key differs from the shipped one")
        for name, data in texts.items():
            f.check(key.encode() not in data, f"no key in {name}")
            if qr:
                f.check(qr.encode() not in data, f"no pairing QR in {name}")
        f.check(key.encode() not in archive.read_bytes(), "no key in the archive's bytes")
        if desktop:
            archive.unlink()  # the prefix's Desktop may be the user's own
    sim_post("/admin/pair")


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


# --- commands -------------------------------------------------------------------------------------------------

def stage_manager(rig, tools):
    """A fresh stage of build/mingw/out with the test `tools` (paths below build/mingw/test) beside it, the fonts,
    and the display at 96 DPI in the light theme. Returns (exit code, display): SKIP without the Qt engine, 1 when
    the display did not start, else 0."""
    out = rig.mingw / "out"
    if not (out / "talvex_engine.dll").exists() or not (out / "data" / "app.so").exists():
        print("SKIPPED: build/mingw has no Qt engine (no Qt 6 for mingw-w64 at /opt/talvex-qt6-mingw)")
        return SKIP, None
    rig.state.mkdir(parents=True, exist_ok=True)
    rig.fontconfig.write_text(FONTCONFIG)
    if rig.stage.exists():
        shutil.rmtree(rig.stage)
    shutil.copytree(out, rig.stage)
    for tool in tools:
        source = rig.mingw / "test" / tool
        (shutil.copytree if source.is_dir() else shutil.copy2)(source, rig.stage / tool)
    display = host.start_display_and_prefix(rig)
    if display is None:
        return 1, None
    rig.set_registry({(host.DESKTOP, "LogPixels"): 96, (host.PERSONALIZE, "AppsUseLightTheme"): None})
    return 0, display


def setup(rig):
    code, display = stage_manager(rig, ("spawn.exe", "clipboard.exe", "winmsg.exe"))
    if code != 0:
        return code
    if not start_simulator(rig):
        return 1
    print(f"staged {rig.mingw / 'out'} in {rig.stage}; Xvfb on {display}; simulator on 17890 and 3100")
    return 0


def cleanup(rig):
    stop_simulator(rig)
    return host.cleanup(rig)


if __name__ == "__main__":
    sys.exit(host.drive(__doc__, CASES, ManagerRig, tools_missing, setup, cleanup, "manager_wine_setup"))
