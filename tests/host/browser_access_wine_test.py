#!/usr/bin/env python3
"""Browser access under wine: the real registry, the real consent-prompt launch (ShellExecuteExW "runas", which
wine runs without asking) and the manager's "Browser access" card.

  setup    stages build/mingw/out with a Chrome 146 and an Edge 145 stand-in, makes a wine prefix, starts Xvfb
  run X    runs one group of checks
  cleanup  stops Xvfb and the wine server

Exit code 77 means a tool is missing or the Windows build has no Qt engine.
"""
import json
import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import host_wine_test as host  # noqa: E402
import manager_wine_test as mw  # noqa: E402

SKIP = 77
APP_PATHS = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths"
CHROME = r"HKLM\SOFTWARE\Policies\Google\Chrome"
EDGE = r"HKLM\SOFTWARE\Policies\Microsoft\Edge"
LOOPBACK = "LoopbackNetworkAllowedForUrls"
BROAD = "LocalNetworkAccessAllowedForUrls"
BLOCK = "LocalNetworkAccessBlockedForUrls"
# The build's system origins, which a fresh manager checks.
POS, SITE = "https://pos.norvane.cloud", "https://norvane.cloud"
CHROME_LIST, EDGE_LIST = f"{CHROME}\\{LOOPBACK}", f"{EDGE}\\{LOOPBACK}"
SETTINGS_FOLDER = "drive_c/ProgramData/TALVEX Terminal Bridge"
SECURITY_PAGE = 3


def reg(rig, *args):
    result = rig.wine("reg", *args)
    return result.returncode, result.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n")


def values(rig, key):
    """{name: (type, data)} of one key as reg.exe query prints it; {} when the key is not there."""
    code, out = reg(rig, "query", key)
    if code != 0:
        return {}
    found = {}
    for line in out.splitlines():
        match = re.match(r"^\s+(\S+)\s+(REG_\w+)\s*(.*)$", line)
        if match:
            found[match.group(1)] = (match.group(2), match.group(3).strip())
    return found


def plant(rig):
    """Both browsers installed; a block list for the main site in Chrome; someone else's values kept."""
    for name in ("chrome", "msedge"):
        exe = rig.stage / "browsers" / name / f"{name}.exe"
        reg(rig, "add", f"{APP_PATHS}\\{name}.exe", "/ve", "/d", rig.windows_path(exe), "/f")
    for key in (CHROME, EDGE):
        reg(rig, "delete", key, "/f")
    reg(rig, "add", f"{CHROME}\\{BLOCK}", "/v", "1", "/t", "REG_SZ", "/d", SITE, "/f")
    reg(rig, "add", CHROME_LIST, "/v", "1", "/t", "REG_DWORD", "/d", "7", "/f")
    reg(rig, "add", EDGE_LIST, "/v", "1", "/t", "REG_SZ", "/d", "https://office.example.org", "/f")


def ctl_json(rig, *args):
    result = rig.wine("talvexctl.exe", "browser-access", "--json", *args)
    text = result.stdout.decode("utf-8", errors="replace")
    try:
        return result.returncode, json.loads(text)
    except ValueError:
        raise RuntimeError(f"talvexctl browser-access --json is not JSON ({result.returncode}): {text[:300]!r} "
                           f"{result.stderr.decode(errors='replace')[:300]!r}")


def states(report):
    return {(b["browser"], o["origin"]): o["state"] for b in report["browsers"] for o in b["origins"]}


def support_log(rig):
    path = rig.prefix / SETTINGS_FOLDER / "logs" / "talvex.log"
    return path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""


def check_planted_state(rig, f, label):
    f.equal(values(rig, f"{CHROME}\\{BLOCK}"), {"1": ("REG_SZ", SITE)}, f"{label}: the planted block value is as it was")
    f.check(not values(rig, f"{CHROME}\\{BROAD}") and not values(rig, f"{EDGE}\\{BROAD}"),
            f"{label}: the broader LocalNetworkAccessAllowedForUrls is never written")


def case_ctl(rig, f):
    plant(rig)
    code, report = ctl_json(rig, "--origin", "https://pos.example.com", "--origin", "https://pos.example.com/")
    f.equal(code, 1, "before: exit 1, origins wait for a prompt")
    f.equal([b["browser"] for b in report["browsers"]], ["chrome", "edge"], "both stand-ins found through App Paths")
    f.equal([b["version"] for b in report["browsers"]], ["146.0.7680.31", "145.0.3800.70"], "their file versions")
    f.equal(states(report).get(("chrome", SITE)), "blocked", "the planted block value reported")
    f.equal([m["origin"] for m in report["malformed"]], ["https://pos.example.com/"], "the malformed entry listed")
    f.check(any("REG_DWORD" in v for v in report["oddValues"]), f"the DWORD value reported: {report['oddValues']}")
    f.check(any("needs an update to version 146" in n for n in report["browsers"][1]["notes"]), "Edge 145 needs an update")

    # From an administrator's prompt: written straight away (wine's processes may write HKLM).
    code, report = ctl_json(rig, "--allow", "--origin", "https://pos.example.com")
    f.equal(code, 0, "--allow exit code")
    chrome = values(rig, CHROME_LIST)
    f.equal(chrome, {"1": ("REG_DWORD", "0x7"), "2": ("REG_SZ", POS), "3": ("REG_SZ", "https://pos.example.com")},
            "Chrome's list: the DWORD kept, ours under the next free names, the blocked origin not added")
    f.equal(values(rig, EDGE_LIST),
            {"1": ("REG_SZ", "https://office.example.org"), "2": ("REG_SZ", POS), "3": ("REG_SZ", SITE),
             "4": ("REG_SZ", "https://pos.example.com")}, "Edge's list: the existing value kept")
    check_planted_state(rig, f, "after --allow")
    f.equal(states(report).get(("chrome", POS)), "allowed", "--json reads Chrome's new values back")
    f.equal(states(report).get(("chrome", SITE)), "blocked", "and the block still wins")
    code, report = ctl_json(rig, "--remove", "--origin", "https://pos.example.com")
    f.equal(code, 0, "--remove exit code")
    f.equal(values(rig, CHROME_LIST), {"1": ("REG_DWORD", "0x7")}, "remove took only ours from Chrome")
    f.equal(values(rig, EDGE_LIST), {"1": ("REG_SZ", "https://office.example.org")}, "and from Edge")

    # The administrator step itself, as the consent prompt starts it: only https origins, only the loopback list.
    for args in (["allow", "--origin", "http://till2.local:8080"], ["allow", "--origin=https://pos.example.com"],
                 ["allow", "--origin", "https://pos.example.com", "--policy", BROAD]):
        f.equal(rig.wine("talvexctl.exe", "elevated", "browser-access", *args).returncode, 87,
                f"the step refuses {' '.join(args)}")
    f.equal(values(rig, CHROME_LIST), {"1": ("REG_DWORD", "0x7")}, "a refused step writes nothing")
    f.equal(rig.wine("talvexctl.exe", "elevated", "browser-access", "allow", "--origin", "https://pos.example.com")
            .returncode, 0, "the step's exit code")
    f.equal(values(rig, CHROME_LIST), {"1": ("REG_DWORD", "0x7"), "2": ("REG_SZ", "https://pos.example.com")},
            "the step added the one origin to Chrome's list")
    f.equal(rig.wine("talvexctl.exe", "elevated", "browser-access", "remove", "--origin", "https://pos.example.com")
            .returncode, 0, "the step's exit code for remove")
    f.equal(values(rig, CHROME_LIST), {"1": ("REG_DWORD", "0x7")}, "and took it out again")
    check_planted_state(rig, f, "after the step")

    # A Group Policy file that sets another of Edge's policies leaves the list to the manager; one that sets the
    # list itself makes it the organisation's, and it is left alone.
    pol = rig.prefix / "drive_c/windows/system32/GroupPolicy/Machine/Registry.pol"
    pol.parent.mkdir(parents=True, exist_ok=True)
    pol.write_bytes(b"PReg\x01\x00\x00\x00" + "[Software\\Policies\\Microsoft\\Edge\0;HomepageLocation\0;".encode("utf-16-le"))
    code, report = ctl_json(rig)
    f.equal(report["browsers"][1]["managedBy"], None, "another policy in Group Policy: the list is not managed")
    pol.write_bytes(b"PReg\x01\x00\x00\x00" + "[Software\\Policies\\Microsoft\\Edge\\LoopbackNetworkAllowedForUrls\0;1\0;"
                    .encode("utf-16-le"))
    try:
        code, report = ctl_json(rig, "--allow")
        f.equal(report["browsers"][1]["managedBy"], "Group Policy", "Edge managed by Group Policy")
        f.equal(values(rig, EDGE_LIST), {"1": ("REG_SZ", "https://office.example.org")},
                "a managed browser's list is not written")
        f.check(any("managed by your organisation" in s for s in report["change"]["skipped"]), "and says so")
    finally:
        pol.unlink()


def scroll_to_card(manager, rig):
    x, y, width, height = manager.geometry()
    xdotool = mw.xdotool
    xdotool(rig, "mousemove", str(x + width // 2), str(y + height // 2))
    for _ in range(15):
        xdotool(rig, "click", "5")


def filled_button(manager):
    """Centre (x, y) in window pixels of the page's brand-orange filled button below the header: the rows where
    more than 80 pixels are that orange (icon glyphs have far fewer), or None. Tesseract reads white on orange
    poorly, so the button is found by its fill."""
    image = manager.shot().convert("RGB")
    top = manager.scale(100)
    rows = []
    for y in range(top, image.height):
        xs = [x for x in range(manager.scale(260), image.width)
              if sum(abs(a - b) for a, b in zip(image.getpixel((x, y)), (226, 98, 43))) < 40]
        if len(xs) > 80:
            rows.append((y, sum(xs) // len(xs)))
    if not rows:
        return None
    y, x = rows[len(rows) // 2]
    return x, y


def click_at(manager, rig, spot):
    x, y, _, _ = manager.geometry()
    mw.xdotool(rig, "mousemove", str(x + spot[0]), str(y + spot[1]))
    mw.xdotool(rig, "click", "1")


def case_card(rig, f):
    plant(rig)
    (rig.prefix / SETTINGS_FOLDER).mkdir(parents=True, exist_ok=True)  # as the installer leaves it: the log goes there
    manager = mw.start_manager(rig, f, 96, "card")
    if not manager:
        return
    try:
        manager.click(mw.SIDEBAR_ITEM(SECURITY_PAGE))
        manager.wait_text("header", [mw.PAGES[SECURITY_PAGE][1]], timeout=30)
        scroll_to_card(manager, rig)
        text = manager.wait_text("page", ["Browser access", "Staff will be asked", "Blocked by policy"], label="before")
        f.check(mw.contains_words(text, "Blocked by policy"), f"the card reports the planted block: {text[:400]!r}")
        allow = filled_button(manager)
        if not f.check(allow is not None, "the Allow in Chrome and Edge button found"):
            return
        click_at(manager, rig, allow)
        # The elevated talvexctl writes; then the card reads the registry again.
        f.check(mw.wait_for(lambda: values(rig, CHROME_LIST).get("2") == ("REG_SZ", POS), 60, 1.0),
                f"Allow wrote Chrome's value: {values(rig, CHROME_LIST)}")
        f.equal(values(rig, EDGE_LIST),
                {"1": ("REG_SZ", "https://office.example.org"), "2": ("REG_SZ", POS), "3": ("REG_SZ", SITE)},
                "Allow wrote Edge's values after the existing one")
        check_planted_state(rig, f, "after Allow")
        text = manager.wait_text("page", ["Allowed without asking", "Added"], timeout=60, label="after")
        f.check(mw.contains_words(text, "Allowed without asking"), f"the card reads the new values back: {text[:400]!r}")
        f.check(mw.contains_words(text, "Blocked by policy"), "and still reports the block")
        log = support_log(rig)
        # Written by the talvexctl the card started elevated, not by the manager itself.
        f.check(re.search(r"talvexctl\[\d+\] Browser access: Google Chrome " + re.escape(f"{LOOPBACK}\\2 = {POS} added"), log),
                f"the support log has the elevated talvexctl's change: {log[-600:]!r}")
        f.check(re.search(r"talvexctl\[\d+\] elevated browser-access allow: exit code 0", log),
                f"through talvexctl's administrator step: {log[-600:]!r}")
        code, report = ctl_json(rig)
        f.equal(states(report).get(("chrome", POS)), "allowed", "talvexctl --json reads the card's change back")
        f.equal(states(report).get(("chrome", SITE)), "blocked", "with the block reported")
        f.equal(states(report).get(("edge", POS)), "ask", "Edge 145 does not honour the loopback list yet")

        # "Remove our entries" stands right of it (the card's two buttons, 12 pixels apart).
        allow = filled_button(manager) or allow
        click_at(manager, rig, (allow[0] + manager.scale(237), allow[1]))
        f.check(mw.wait_for(lambda: values(rig, CHROME_LIST) == {"1": ("REG_DWORD", "0x7")}, 60, 1.0),
                f"Remove our entries took ours out: {values(rig, CHROME_LIST)}")
        f.equal(values(rig, EDGE_LIST), {"1": ("REG_SZ", "https://office.example.org")},
                "and left the other value in Edge")
        text = manager.wait_text("page", ["Removed"], timeout=60, label="removed")
        f.check(mw.contains_words(text, "Removed"), f"the card says what it removed: {text[-300:]!r}")
        f.check(f"Browser access: Microsoft Edge {LOOPBACK}\\3 = {SITE} removed" in support_log(rig),
                "the support log has the removal")
        f.equal(manager.close(), 0, "exit code")
    finally:
        manager.kill()


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def setup(rig):
    code, display = mw.stage_manager(rig, ("browsers", "spawn.exe"))
    if code != 0:
        return code
    print(f"staged {rig.mingw / 'out'} in {rig.stage}; Xvfb on {display}")
    return 0


if __name__ == "__main__":
    sys.exit(host.drive(__doc__, CASES, mw.ManagerRig, mw.tools_missing, setup, mw.cleanup, "browser_access_wine_setup"))
