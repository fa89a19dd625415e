#!/usr/bin/env python3
"""Installs the Windows release (build/package's MSI) in a wine prefix and checks it there, with two test services
registered in wine's service manager under the real services' names.

  setup    builds the packages when stale (and one with a newer version), makes a prefix and Xvfb, puts the test
           service where the services' installer would and registers it twice
  run X    runs one group of checks; the groups run in the order listed in tests/host/CMakeLists.txt
  cleanup  stops the services, Xvfb and the wine server

Exit code 77: wixl, a wine tool or the Qt engine build is missing (CTest reports the test as skipped).
"""
import argparse
import contextlib
import hashlib
import json
import os
import re
import secrets
import shutil
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(1, str(Path(__file__).resolve().parents[2] / "packaging" / "windows"))
import host_wine_test as host  # noqa: E402
import manager_wine_test as mgr  # noqa: E402
from package import INSTALL_FOLDER_SDDL, SETTINGS_FOLDER_SDDL, is_binary, msi_version  # noqa: E402

SKIP = 77
PRODUCT = "TALVEX Terminal Bridge Manager"
MAKER = "Norvane Cloud"
INSTALL = r"C:\Program Files\TALVEX Terminal Bridge"
CUSTOM_INSTALL = r"C:\Tills\TALVEX Manager"
BRIDGE, WHATSAPP = "TALVEX Terminal Bridge", "TALVEX WhatsApp Service"
SERVICES = {BRIDGE: ("TALVEX.TerminalBridge.exe", mgr.BRIDGE_PORT),
            WHATSAPP: ("TALVEX.WhatsAppService.exe", mgr.DAEMON_PORT)}
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
SUPPORT_URL = "https://norvane.cloud"
SETTINGS_DIR = r"C:\ProgramData\TALVEX Terminal Bridge"
WINDOWS_KEY = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion"
TOO_OLD = ("TALVEX Terminal Bridge Manager needs 64-bit Windows 10, version 1809 (build 17763) or later: its Qt 6 "
           "libraries do not support older Windows, such as Windows 10 1607 (LTSB 2016).")
# The header's service commands, in logical pixels from the window's right edge (left of Save Settings).
START_BUTTON, STOP_BUTTON, RESTART_BUTTON = (-533, 49), (-439, 49), (-336, 49)


class ReleaseRig(mgr.ManagerRig):
    def __init__(self, args):
        super().__init__(args)
        # Both packages signed with a throwaway certificate (signing/), the next one a build-only bump made from
        # a copy of the build whose programs carry the next build number (next-out/).
        self.package = self.state / "package"
        self.next_package = self.state / "next-package"
        self.next_out = self.state / "next-out"
        self.signing = self.state / "signing"
        self.standins = self.state / "standins"
        self.service_log = self.state / "services.log"
        self.standin_log = self.state / "standin.log"

    def env(self, extra=None):
        extra = dict(extra or {})
        standins = extra.pop("standins", False)
        env = super().env(extra)
        # No menu entries of the test prefix on this machine's desktop.
        env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
        if standins:
            # Wine runs its own sc.exe and powershell.exe from the system folder even when a file there is not its
            # placeholder, unless told to run the file (system_standins).
            env["WINEDLLOVERRIDES"] += ";sc.exe,powershell.exe=n"
        return env

    def standin_env(self, sc_rules, powershell, in_system_folder=True):
        """The stand-ins' rules, for the copies in the system folder; with in_system_folder=False only the copies
        planted in rig.standins could see them, and nothing should run those."""
        return {"TALVEX_STANDIN_SC": sc_rules, "TALVEX_STANDIN_POWERSHELL": powershell,
                "TALVEX_STANDIN_LOG": self.windows_path(self.standin_log), "standins": in_system_folder}

    def standin_calls(self):
        return self.standin_log.read_text(errors="replace").splitlines() if self.standin_log.exists() else []

    def drive_c(self, windows_path):
        return self.prefix / "drive_c" / windows_path[3:].replace("\\", "/")

    @property
    def install_dir(self):
        return self.drive_c(INSTALL)

    def packaged(self, version):
        folder = self.package if version == self.version() else self.next_package
        stem = f"talvex-manager-{version}-x64"
        return folder / f"{stem}.msi", [Path(line) for line in (folder / f"{stem}.files.txt").read_text().splitlines()]

    def staged(self, version):
        """The files as the package ships them (stripped, signed)."""
        return (self.package if version == self.version() else self.next_package) / f"stage-{version}"

    def version(self):
        return json.loads((self.state / "versions.json").read_text())["current"]

    def next_version(self):
        return json.loads((self.state / "versions.json").read_text())["next"]

    def text(self, result):
        return (result.stdout + result.stderr).decode("utf-8", errors="replace").replace("\r\n", "\n").strip()


def msiexec(rig, *args):
    result = rig.wine("msiexec", *args, timeout=300)
    # Wine's installer keeps the service database locked for a while after msiexec has ended (sc.exe then fails
    # with 1055); a till's operator would not click Start that fast, the next case might.
    lockable = lambda: rig.wine(rig.windows_path(rig.standins / "sc.exe"), "lockable", "-").returncode == 0  # noqa: E731
    if not mgr.wait_for(lockable, 120, 1.0):
        raise RuntimeError("the service database stayed locked for 2 minutes after msiexec")
    return result


def entries(rig):
    """Programs and Features: [(product code, name)] from wine's list of installed products."""
    out = rig.wine("uninstaller", "--list").stdout.decode("utf-8", errors="replace")
    found = []
    for line in out.splitlines():
        code, _, name = line.strip().partition("|||")
        if name:
            found.append((code, name))
    return [e for e in found if e[1] == PRODUCT]


def registry_values(rig, key):
    out = rig.wine("reg", "query", key).stdout.decode("utf-8", errors="replace")
    return dict(re.findall(r"^[ \t]+(\S+)[ \t]+REG_\w+[ \t]*(.*?)[ \t\r]*$", out, re.M))


def files_under(folder):
    return sorted(p.relative_to(folder) for p in folder.rglob("*") if p.is_file()) if folder.exists() else []


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def shortcuts(rig):
    """The manager's Start-menu shortcuts (all users', and the user's, where wine puts them)."""
    names = []
    for menu in (rig.drive_c(r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs"),
                 *rig.prefix.glob("drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")):
        names += [p for p in menu.glob("*.lnk") if p.stem == PRODUCT]
    return names


# --- services -----------------------------------------------------------------------------------------------------

def sc(rig, *args):
    return rig.wine("sc", *args).returncode


def registered(rig, name):
    # The registry, not "sc query", which fails while the service database is locked (below).
    return rig.wine("reg", "query", f"HKLM\\System\\CurrentControlSet\\Services\\{name}").returncode == 0


def until(rig, sc_args, done, what, timeout=60):
    """Runs sc.exe until `done()` holds. Wine's msiexec leaves the service database locked for a few seconds
    after it ends, and sc.exe then fails with 1055."""
    deadline = time.time() + timeout
    while not done():
        if time.time() > deadline:
            raise RuntimeError(f"{what}: still not done after {timeout} s")
        sc(rig, *sc_args)
        mgr.wait_for(done, 5)


def register_services(rig):
    for name, (exe, _) in SERVICES.items():
        command = f'"{INSTALL}\\{exe}" --log {rig.windows_path(rig.service_log)}'
        until(rig, ("create", name, "binPath=", command, "start=", "demand"), lambda: registered(rig, name),
              f"registering {name}")


def arrange(rig, registered_names=(BRIDGE, WHATSAPP), running=()):
    """Puts the services in the state a row needs: which are registered, and which of those run."""
    listening = lambda port: lambda: mgr.port_listening(port)  # noqa: E731
    for name, (_, port) in SERVICES.items():
        if name not in running:
            until(rig, ("stop", name), lambda: not listening(port)(), f"stopping {name}")
    register_services(rig)
    for name in SERVICES:
        if name not in registered_names:
            until(rig, ("delete", name), lambda: not registered(rig, name), f"deleting {name}")
    for name in running:
        until(rig, ("start", name), listening(SERVICES[name][1]), f"starting {name}")


def ports(rig):
    return {name: mgr.port_listening(port) for name, (_, port) in SERVICES.items()}


def service_log(rig):
    return rig.service_log.read_text(errors="replace").splitlines() if rig.service_log.exists() else []


# --- cases --------------------------------------------------------------------------------------------------------

def check_installed(rig, f, version, what):
    msi, files = rig.packaged(version)
    service_exes = sorted(Path(exe) for exe, _ in SERVICES.values())
    f.equal(files_under(rig.install_dir), sorted(files + service_exes),
            f"{what}: the install folder holds the package's files and the services' executables, nothing else")
    stage = rig.staged(version)
    changed = [p.as_posix() for p in files
               if (rig.install_dir / p).exists() and digest(rig.install_dir / p) != digest(stage / p)]
    f.equal(changed, [], f"{what}: installed files equal the package's {version}")
    listed = entries(rig)
    if f.equal(len(listed), 1, f"{what}: entries of {PRODUCT!r} in Programs and Features"):
        values = registry_values(rig, f"{UNINSTALL_KEY}\\{listed[0][0]}")
        names = ("DisplayName", "DisplayVersion", "Publisher", "InstallLocation", "HelpLink", "URLInfoAbout")
        f.equal(tuple(values.get(n) for n in names),
                (PRODUCT, msi_version(version), MAKER, INSTALL + "\\", SUPPORT_URL, SUPPORT_URL),
                f"{what}: {', '.join(names)} in Programs and Features")
    links = shortcuts(rig)
    f.check(len(links) == 1 and b"talvex_manager.exe" in links[0].read_bytes(),
            f"{what}: one Start-menu shortcut {PRODUCT!r} to talvex_manager.exe: {links}")


def case_install(rig, f):
    msi, files = rig.packaged(rig.version())
    f.equal(entries(rig), [], "nothing installed before the test")
    # Windows 10 before 1809 (1607, build 14393, LTSB 2016) is refused. Wine ends msiexec before it writes a log and
    # passes on only the low byte of its exit code (1603 -> 67); package_tables checks the message.
    build = registry_values(rig, WINDOWS_KEY).get("CurrentBuildNumber")
    f.check(build is not None and int(build) >= 17763, f"wine's Windows 10 build {build} is one the MSI accepts")
    rig.wine("reg", "add", WINDOWS_KEY, "/v", "CurrentBuildNumber", "/t", "REG_SZ", "/d", "14393", "/f")
    try:
        result = msiexec(rig, "/i", rig.windows_path(msi), "/qn")
    finally:
        rig.wine("reg", "add", WINDOWS_KEY, "/v", "CurrentBuildNumber", "/t", "REG_SZ", "/d", build, "/f")
    f.check(result.returncode in (1603, 1603 & 0xFF), f"msiexec on Windows 10 1607: exit code {result.returncode}")
    f.equal(entries(rig), [], "msiexec on Windows 10 1607: nothing installed")
    # The folder can be changed with INSTALLDIR.
    result = msiexec(rig, "/i", rig.windows_path(msi), f"INSTALLDIR={CUSTOM_INSTALL}", "/qn")
    f.equal(result.returncode, 0, "msiexec /i INSTALLDIR=... exit code")
    f.equal(files_under(rig.drive_c(CUSTOM_INSTALL)), files, "INSTALLDIR: the files went to the given folder")
    f.check(not (rig.install_dir / "talvex_manager.exe").exists(), "INSTALLDIR: nothing in the default folder")
    f.equal(msiexec(rig, "/x", rig.windows_path(msi), "/qn").returncode, 0, "msiexec /x exit code")
    f.equal(files_under(rig.drive_c(CUSTOM_INSTALL)), [], "INSTALLDIR: uninstall removed the files")

    result = msiexec(rig, "/i", rig.windows_path(msi), "/qn")
    f.equal(result.returncode, 0, "msiexec /i /qn exit code")
    check_installed(rig, f, rig.version(), "install")
    check_versions(rig, f, rig.version(), "install")
    f.check(rig.drive_c(SETTINGS_DIR).is_dir(), "install: the settings folder is made by the installer")
    check_lean(rig, f, files)
    notices = rig.install_dir / "THIRD-PARTY-NOTICES.txt"
    text = notices.read_bytes().decode("utf-8", errors="replace") if notices.exists() else ""
    for expected in ("GNU LESSER GENERAL PUBLIC LICENSE", "qt6-base", "QCoro", "qrcodegen", "nlohmann-json",
                     "SIL OPEN FONT LICENSE", "Apache License", "Symbola", "GCC runtime"):
        f.check(expected in text, f"install: THIRD-PARTY-NOTICES.txt names {expected!r}")


def check_lean(rig, f, files):
    """Installed binaries carry no debug information; the package's symbols archive has it, one file each."""
    objdump = shutil.which("x86_64-w64-mingw32-objdump") or "objdump"
    binaries = [p for p in files if is_binary(p)]
    with_debug = [p.as_posix() for p in binaries
                  if ".debug_info" in subprocess.run([objdump, "-h", str(rig.install_dir / p)], capture_output=True,
                                                     text=True).stdout]
    f.equal(with_debug, [], "installed binaries with debug information")
    import zipfile
    symbols = rig.package / f"talvex-manager-{rig.version()}-x64-symbols.zip"
    names = set(zipfile.ZipFile(symbols).namelist()) if symbols.exists() else set()
    f.equal(sorted(p.as_posix() + ".debug" for p in binaries if p.as_posix() + ".debug" not in names), [],
            "binaries without their symbols in the symbols archive")


def check_versions(rig, f, version, what):
    """The version blocks of both installed programs: the build's four-part version."""
    text = version.rsplit(".", 1)[0] + "+" + version.rsplit(".", 1)[1]
    for program in ("talvex_manager.exe", "talvexctl.exe"):
        result = rig.wine(rig.windows_path(rig.stage / "resinfo.exe"), f"{INSTALL}\\{program}")
        out = rig.text(result)
        for expected in (f"file_version {version}", f"product_version {version}", f"string FileVersion={text}",
                         f"string CompanyName={MAKER}", f"string OriginalFilename={program}"):
            f.check(expected in out.splitlines(), f"{what}: {program}'s version block has {expected!r}: {out[:400]!r}")


def rights(rig, *paths):
    """{path: SDDL of its DACL}, as the system reads it back."""
    result = rig.wine(rig.windows_path(rig.stage / "sddl.exe"), *paths)
    found = dict(line.split("\t", 1) for line in rig.text(result).splitlines() if "\t" in line)
    return {p: found.get(p) for p in paths}


def aces(sddl):
    """{trustee: mask text} of a DACL's SDDL."""
    return {ace.split(";")[5]: ace.split(";")[2] for ace in re.findall(r"\(([^)]*)\)", sddl or "")}


def case_settings_rights(rig, f):
    """The settings folder as the manager makes it when no installer did (here under another ProgramData), and
    its file after a first save and after a save that replaces it, read back as SDDL.

    Wine keeps no Windows rights: it turns a descriptor into the Unix permission bits of the file and reads
    back a DACL made from those bits (SYSTEM, the prefix's user, and Everyone when others may read). So here the
    folder's rights show only as "Everyone has nothing" (a plain folder gives Everyone read and list), and the
    protected flag, the interactive users' entries and the file's inherited entries are neither stored nor
    enforced; package_tables and the packaging tests check the descriptor itself."""
    program_data = r"C:\RightsCheck"
    shutil.rmtree(rig.drive_c(program_data), ignore_errors=True)
    folder = program_data + r"\TALVEX Terminal Bridge"
    settings = folder + r"\appsettings.terminal.json"
    script = rig.state / "save-elsewhere.bat"
    script.write_bytes(f'@set ProgramData={program_data}\r\n@"{INSTALL}\\talvexctl.exe" save\r\n'.encode())
    seen = []
    # Both saves write the same bytes, and a save of unchanged bytes keeps no second copy of them.
    kept = {"first save": [], "second save (replaces the file)": []}
    for attempt in ("first save", "second save (replaces the file)"):
        result = rig.wine("cmd", "/c", rig.windows_path(script), cwd=rig.state)
        f.equal(result.returncode, 0, f"{attempt}: talvexctl save exit code ({rig.text(result)!r})")
        got = rights(rig, folder, settings)
        print(f"{attempt}: rights as wine reads them back: {got}")
        folder_aces = aces(got[folder])
        f.check("SY" in folder_aces and not {"WD", "BU", "AU", "IU"} & set(folder_aces),
                f"{attempt}: the settings folder gives SYSTEM and nobody else's groups any rights: {got[folder]!r}")
        seen.append(got[settings])
        left = sorted(p.name for p in rig.drive_c(folder).iterdir()) if rig.drive_c(folder).is_dir() else None
        # The settings and the support log's folder: no temporary file left over.
        f.equal(left, sorted(["appsettings.terminal.json", "logs"] + kept[attempt]),
                f"{attempt}: nothing else in the settings folder")
    f.equal(seen[1], seen[0], "the file replaced by the second save has the rights the first save gave it")
    # The installer's folders: Windows applies the MSI's MsiLockPermissionsEx rows; wine's msiexec ignores that
    # table, so here they keep what they inherited.
    print("rights after wine's msiexec:", rights(rig, SETTINGS_DIR, INSTALL))


def case_save_while_held(rig, f):
    """A save while another process reads the settings file and lets others only read it (FILE_SHARE_READ, as
    the bridge reloading it or a scan does): the commit waits for the reader instead of giving up, so the save
    lands in the settings folder, not beside the program or in the working folder."""
    program_data = r"C:\HeldCheck"
    shutil.rmtree(rig.drive_c(program_data), ignore_errors=True)
    folder = program_data + r"\TALVEX Terminal Bridge"
    settings = folder + r"\appsettings.terminal.json"
    cwd = rig.state / "held-cwd"
    shutil.rmtree(cwd, ignore_errors=True)
    cwd.mkdir()

    def save(footer):
        script = rig.state / "save-held.bat"
        script.write_bytes(f'@set ProgramData={program_data}\r\n'
                           f'@"{INSTALL}\\talvexctl.exe" save --set footerText={footer}\r\n'.encode())
        return rig.wine("cmd", "/c", rig.windows_path(script), cwd=cwd)

    result = save("Before")
    if not f.equal(result.returncode, 0, f"first save: talvexctl save exit code ({rig.text(result)!r})"):
        return
    held_out = rig.state / "holdfile.out"
    # The reader lets go a second after the save's new file appears, while the save tries to put it in place.
    with open(held_out, "wb") as out:
        holder = subprocess.Popen(["wine", rig.windows_path(rig.stage / "holdfile.exe"), settings, "1000"],
                                  env=rig.env(), cwd=rig.stage, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.DEVNULL)
    try:
        f.check(mgr.wait_for(lambda: b"held" in held_out.read_bytes(), 60),
                f"the reader holds the settings file: {held_out.read_bytes()!r}")
        result = save("WhileHeld")
    finally:
        holder.wait(timeout=90)
    f.equal(result.returncode, 0, f"save while held: talvexctl save exit code ({rig.text(result)!r})")
    f.equal(held_out.read_bytes().replace(b"\r", b"").split(b"\n")[:3], [b"held", b"save seen", b"released"],
            "the save met the reader")
    text = rig.drive_c(settings).read_bytes().decode("utf-8", errors="replace") if rig.drive_c(settings).exists() else ""
    f.check('"FooterText": "WhileHeld"' in text, f"the settings folder's file has the new footer: {text[-200:]!r}")
    for other in (rig.install_dir / "appsettings.terminal.json", cwd / "appsettings.terminal.json"):
        f.check(not other.exists(), f"no save fell through to {other}")
    log = rig.drive_c(folder) / "logs" / "talvex.log"
    lines = log.read_text(errors="replace") if log.exists() else ""
    f.check(f"save: wrote {settings}" in lines, f"the support log names the file written: {lines[-600:]!r}")
    f.check("save: could not write" not in lines, f"no candidate refused: {lines[-600:]!r}")
    left = sorted(p.name for p in rig.drive_c(folder).iterdir() if p.suffix == ".tmp")
    f.equal(left, [], "no temporary file left in the settings folder")


def start_installed(rig, f, name, cwd=None, extra=None):
    """The installed manager, started by its full path from another folder, as the shortcut does."""
    if not f.check((rig.install_dir / "talvex_manager.exe").exists(), f"{name}: the manager is not installed"):
        return None
    rig.set_registry({(host.DESKTOP, "LogPixels"): 96})
    manager = mgr.shown_on_the_rigs_screen(lambda: InstalledManager(rig, name, cwd or rig.state, extra), name)
    f.check(manager, f"{name}: the installed manager never showed its window")
    return manager


class InstalledManager(mgr.Manager):
    def __init__(self, rig, name, cwd, extra):  # noqa: super().__init__ would start the staged copy
        self.rig, self.dpi, self.name = rig, 96, name
        rig.logs.mkdir(parents=True, exist_ok=True)
        self.out = open(rig.logs / f"{name}.out", "wb")
        self.err = open(rig.logs / f"{name}.err", "wb")
        self.process = subprocess.Popen(["wine", f"{INSTALL}\\talvex_manager.exe"], cwd=cwd, env=rig.env(extra),
                                        stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.err)
        self.window = None


def pills(manager, bridge_online, whatsapp_online, label, timeout=60):
    present = ["WhatsApp: Ready"] if whatsapp_online else ["WhatsApp: Offline"]
    present += [] if bridge_online else ["Bridge: Offline"]
    absent = ["Bridge: Offline"] if bridge_online else []
    absent += ["WhatsApp: Offline"] if whatsapp_online else []
    text = manager.wait_text("sidebar", present, timeout=timeout, absent=absent, label=label)
    ok = all(mgr.contains_words(text, p) for p in present) and not any(mgr.contains_words(text, p) for p in absent)
    return ok, text


def press(manager, f, button, message, label, timeout=60):
    """Clicks a header button and reads `message` in the notice within `timeout` seconds of the click."""
    # The previous action's notice (4 s) must be gone, or it would be read as this one's.
    manager.wait_text("notice", [], timeout=30, absent=[message])
    print(f"{label}: clicked at {time.strftime('%H:%M:%S')}")
    manager.click(button)
    text = manager.wait_text("notice", [message], timeout=timeout, label=label)
    return f.check(mgr.contains_words(text, message), f"{label}: notice {message!r} not read: {text[-300:]!r}")


def case_manager(rig, f):
    arrange(rig, running=())
    manager = start_installed(rig, f, "installed")
    if not manager:
        return
    try:
        mgr.check_first_page(manager, f, (1180, 760))
        ok, text = pills(manager, False, False, "offline")
        f.check(ok, f"both pills offline while the services are stopped: {text[:300]!r}")
        f.equal(manager.close(), 0, "exit code after closing the installed manager")
    finally:
        manager.kill()


def case_services_window(rig, f):
    """Start, Stop and Restart from the header, through wine's own sc.exe and service manager, never through the
    sc.exe and powershell.exe planted in the manager's working folder (they would refuse everything)."""
    arrange(rig, running=())
    rig.standin_log.unlink(missing_ok=True)
    manager = start_installed(rig, f, "services", cwd=rig.standins, extra=rig.standin_env(DENIED, "1", False))
    if not manager:
        return
    try:
        pills(manager, False, False, "before")
        steps = [(START_BUTTON, "Services started.", True), (STOP_BUTTON, "Services stopped.", False),
                 (START_BUTTON, "Services started.", True), (RESTART_BUTTON, "Services started.", True)]
        for index, (button, message, online) in enumerate(steps):
            before = len(service_log(rig))
            label = f"step{index}-{message.split()[1].rstrip('.')}"
            press(manager, f, button, message, label)
            want = {BRIDGE: online, WHATSAPP: online}
            f.check(mgr.wait_for(lambda: ports(rig) == want, 20), f"{label}: services answering {ports(rig)}")
            ok, text = pills(manager, online, online, label)
            f.check(ok, f"{label}: pills {'online' if online else 'offline'}: {text[:300]!r}")
            lines = service_log(rig)[before:]
            for name in SERVICES:
                if button is RESTART_BUTTON:
                    f.check(f"stopped {name}" in lines and f"running {name}" in lines,
                            f"{label}: {name} stopped and ran again: {lines}")
                else:
                    f.check((f"running {name}" if online else f"stopped {name}") in lines,
                            f"{label}: the service manager {'started' if online else 'stopped'} {name}: {lines}")
        f.equal(manager.close(), 0, "exit code")
        f.equal(rig.standin_calls(), [], "programs run from the working folder")
    finally:
        manager.kill()
        arrange(rig, running=())


def case_service_codes_window(rig, f):
    with system_standins(rig):
        service_codes_window(rig, f)


def service_codes_window(rig, f):
    """sc.exe refused (5) in the window: the administrator step, asked for from the manager's window, starts both
    (wine runs a "runas" program at once; the prompt itself only a real Windows shows)."""
    arrange(rig, running=())
    manager = start_installed(rig, f, "consent", extra=rig.standin_env(DENIED, DECLINE))
    if not manager:
        return
    try:
        pills(manager, False, False, "before")
        press(manager, f, START_BUTTON, "Services started.", "consent")
        f.check(mgr.wait_for(lambda: ports(rig) == {BRIDGE: True, WHATSAPP: True}, 20),
                f"consent: both services started by the administrator step: {ports(rig)}")
        f.check(not any(c.startswith("powershell ") and "Get-Printer" not in c for c in rig.standin_calls()),
                f"consent: no PowerShell but the printer query: {rig.standin_calls()}")
        f.equal(manager.close(), 0, "exit code")
    finally:
        manager.kill()
        arrange(rig, running=())


def ctl(rig, command, program=None, standins=None, planted=False, extra=None, output=None):
    """talvexctl.exe COMMAND (the installed one, or the staged build's); with stand-ins in the system folder, or
    (planted) from the folder of stand-ins that would refuse everything. `output`: a list that receives the standard
    output and error apart."""
    program = rig.windows_path(rig.stage / "talvexctl.exe") if program == STAGED else f"{INSTALL}\\talvexctl.exe"
    env, cwd = {}, rig.state
    if standins is not None:
        env = rig.standin_env(*standins)
    elif planted:
        env, cwd = rig.standin_env(DENIED, "1", False), rig.standins
    env.update(extra or {})
    starts = ctl_starts(rig)
    result = rig.wine(program, command, extra=env, cwd=cwd, timeout=180)
    if not result.stdout and not result.stderr and result.returncode != 0 and ctl_starts(rig) == starts:
        # Seen once on a loaded 2-core machine: wine ended the console program with 1 before its first
        # instruction (no output, no line in the support log, which talvexctl writes first). That is the
        # launch failing, not the program: run it again, once. A program that started and failed still fails.
        print(f"talvexctl {command}: wine ended it with {result.returncode} before it started; running it again")
        result = rig.wine(program, command, extra=env, cwd=cwd, timeout=180)
    if output is not None:
        output += [result.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n"),
                   result.stderr.decode("utf-8", errors="replace").replace("\r\n", "\n")]
    return result.returncode, rig.text(result)


def ctl_starts(rig):
    """How many talvexctl runs the support log has seen start (talvexctl writes that line first)."""
    log = rig.settings_file().parent / "logs" / "talvex.log"
    text = log.read_text(encoding="utf-8", errors="replace") if log.exists() else ""
    return len(re.findall(r" talvexctl\[\d+\] talvexctl \S+ started ", text))


def case_services_ctl(rig, f):
    """talvexctl.exe start|stop|restart against the services, through wine's own sc.exe, never through the ones
    planted in its working folder."""
    arrange(rig, running=())
    rig.standin_log.unlink(missing_ok=True)
    for command, message, online in (("start", "Services started.", True), ("stop", "Services stopped.", False),
                                      ("start", "Services started.", True), ("restart", "Services started.", True)):
        before = len(service_log(rig))
        code, out = ctl(rig, command, planted=True)
        f.equal((code, out), (0, message), f"talvexctl {command}: exit code and message")
        f.check(mgr.wait_for(lambda: ports(rig) == {BRIDGE: online, WHATSAPP: online}, 20),
                f"talvexctl {command}: services answering {ports(rig)}")
        lines = service_log(rig)[before:]
        for name in SERVICES:
            events = ["stopped", "running"] if command == "restart" else ["running" if online else "stopped"]
            f.check(all(f"{e} {name}" in lines for e in events),
                    f"talvexctl {command}: the service manager's log of {name}: {lines}")
    f.equal(rig.standin_calls(), [], "programs run from the working folder")
    arrange(rig, running=())


STAGED = "staged"  # the build's talvexctl.exe in the stage folder: no service executables beside it
DENIED = "* *=5"
# The consent prompt declined: PowerShell's cancellation error and the exit code PowerShell gives the command.
DECLINE = "decline"
# (what, registered, running, program, command, sc rules, powershell, exit code, message or pattern, running after)
ROWS = [
    ("start, both running: 1056 twice", [BRIDGE, WHATSAPP], [BRIDGE, WHATSAPP], None, "start", "", "1", 0,
     "Services started.", [BRIDGE, WHATSAPP]),
    ("stop, both stopped: 1062 twice", [BRIDGE, WHATSAPP], [], None, "stop", "", "1", 0,
     "Services stopped.", []),
    ("restart, both stopped: 1062 then starts", [BRIDGE, WHATSAPP], [], None, "restart", "", "1", 0,
     "Services started.", [BRIDGE, WHATSAPP]),
    ("start, WhatsApp missing (1060), no executable beside", [BRIDGE], [], STAGED, "start", "", "1", 0,
     "Services started (not installed: TALVEX WhatsApp Service).", [BRIDGE]),
    # Wine's files belong to its user, who has full control of them: no service is registered from there (the
    # administrator step's registration itself: registration_step below).
    ("start, WhatsApp missing (1060), executable beside: the folder is the user's", [BRIDGE], [], None, "start", "",
     "1", 1, re.compile(r"Could not start services: Not registered \(TALVEX WhatsApp Service\): the signed-in user "
                        r"can change the files in C:\\Program Files\\TALVEX Terminal Bridge, and a service runs "
                        r"with full system rights\. Install the services under Program Files and try again\.\Z"),
     [BRIDGE]),
    ("stop, bridge missing (1060)", [WHATSAPP], [WHATSAPP], None, "stop", "", "1", 1,
     'The "TALVEX Terminal Bridge" service is not installed. Please re-run the installer.', []),
    ("start, access denied (5), consent given", [BRIDGE, WHATSAPP], [], None, "start", DENIED, "1", 0,
     "Services started.", [BRIDGE, WHATSAPP]),
    ("stop, access denied (5), consent given", [BRIDGE, WHATSAPP], [BRIDGE, WHATSAPP], None, "stop", DENIED, "1", 0,
     "Services stopped.", []),
    # A standard user's restart: stop, wait and start in one administrator step (one prompt), no sc.exe start.
    ("restart, access denied (5): one administrator step", [BRIDGE, WHATSAPP], [BRIDGE, WHATSAPP], None, "restart",
     DENIED, "1", 0, "Services started.", [BRIDGE, WHATSAPP]),
    ("start, the bridge fails (1053)", [BRIDGE, WHATSAPP], [], None, "start", f"start {BRIDGE}=1053", "1", 1,
     re.compile(r"Could not start services: TALVEX Terminal Bridge: \[SC\] StartService FAILED 1053:\s+\S.* "
                r"\(exit code 1053\)\Z", re.S), [WHATSAPP]),
]


# A German Windows: sc.exe and PowerShell answer in German, in the console's OEM code page.
GERMAN_ROWS = [
    ("German: start, both running: 1056 twice", [BRIDGE, WHATSAPP], [BRIDGE, WHATSAPP], None, "start", "", DECLINE, 0,
     "Services started.", [BRIDGE, WHATSAPP]),
    ("German: stop, the bridge answers 1056", [BRIDGE, WHATSAPP], [BRIDGE, WHATSAPP], None, "stop",
     f"stop {BRIDGE}=1056", DECLINE, 1,
     re.compile(r"Could not stop services: TALVEX Terminal Bridge: \[SC\] ControlService FEHLER 1056:\s+"
                r"Es wird bereits eine Instanz des Dienstes ausgeführt\. \(exit code 1056\)\Z"), [BRIDGE]),
    ("German: start, access denied (5), consent given", [BRIDGE, WHATSAPP], [], None, "start", DENIED, DECLINE, 0,
     "Services started.", [BRIDGE, WHATSAPP]),
    ("German: restart, access denied (5): one administrator step", [BRIDGE, WHATSAPP], [BRIDGE, WHATSAPP], None,
     "restart", DENIED, DECLINE, 0, "Services started.", [BRIDGE, WHATSAPP]),
]


def case_service_codes(rig, f):
    with system_standins(rig):
        service_codes(rig, f, ROWS)
        stopped_during_start(rig, f)
        registration_step(rig, f)


def case_service_codes_german(rig, f):
    with system_standins(rig):
        service_codes(rig, f, GERMAN_ROWS, {"TALVEX_STANDIN_LANG": "de"})


def service_codes(rig, f, rows, extra=None):
    """Exit codes only a Windows sc.exe gives, from the stand-in that asks wine's service manager the Windows way."""
    for what, names, running, program, command, rules, powershell, code, message, after in rows:
        arrange(rig, names, running)
        rig.standin_log.unlink(missing_ok=True)
        got_code, out = ctl(rig, command, program, (rules, powershell), extra=extra)
        f.equal(got_code, code, f"{what}: exit code ({out!r})")
        if isinstance(message, str):
            f.equal(out, message, f"{what}: message")
        else:
            f.check(message.search(out), f"{what}: message {out!r} does not match {message.pattern!r}")
        want = {name: name in after for name in SERVICES}
        f.check(mgr.wait_for(lambda: ports(rig) == want, 20), f"{what}: services answering {ports(rig)}, expected {want}")
        calls = rig.standin_calls()
        f.check(calls and all(c.startswith(("sc ", "powershell ")) for c in calls), f"{what}: the stand-ins ran: {calls}")
        if command == "restart" and rules == DENIED:
            f.check(not any(c.startswith("sc start") for c in calls), f"{what}: nothing started outside the step: {calls}")
        if "the folder is the user's" in what:
            f.check(not registered(rig, WHATSAPP), f"{what}: the WhatsApp service was not registered")
    arrange(rig, running=())


def registration_step(rig, f):
    """The administrator step as the consent prompt starts it: it registers a missing service from its own folder
    and starts it."""
    arrange(rig, [BRIDGE], [])
    what = "talvexctl elevated services start --register whatsapp whatsapp"
    result = rig.wine(f"{INSTALL}\\talvexctl.exe", "elevated", "services", "start", "--register", "whatsapp", "whatsapp",
                      timeout=180)
    f.equal(result.returncode, 0, f"{what}: exit code ({rig.text(result)!r})")
    f.check(mgr.wait_for(lambda: mgr.port_listening(mgr.DAEMON_PORT), 20), f"{what}: the WhatsApp service answers")
    check_registration(rig, f, what, WHATSAPP)
    # Registered without the test's --log: registered again as the next cases need it.
    until(rig, ("stop", WHATSAPP), lambda: not mgr.port_listening(mgr.DAEMON_PORT), f"stopping {WHATSAPP}")
    until(rig, ("delete", WHATSAPP), lambda: not registered(rig, WHATSAPP), f"deleting {WHATSAPP}")
    arrange(rig, running=())


def check_registration(rig, f, what, name):
    """A service as the administrator step registers it: quoted path, automatic start, display name, description.
    (Wine's service manager accepts the recovery actions but does not keep them.)"""
    values = registry_values(rig, f"HKLM\\System\\CurrentControlSet\\Services\\{name}")
    exe = SERVICES[name][0]
    f.equal(values.get("ImagePath"), f'"{INSTALL}\\{exe}"', f"{what}: the stored path is quoted")
    f.equal(values.get("Start"), "0x2", f"{what}: automatic start")
    f.equal(values.get("DisplayName"), name, f"{what}: display name")
    f.check(bool(values.get("Description")), f"{what}: a description: {values}")


@contextlib.contextmanager
def failing_start(rig, name):
    """The test service registered as `name` fails during its start (STOPPED with its own exit code 10048)."""
    marker = Path(str(rig.service_log) + ".fail-start")
    marker.write_text(name)
    try:
        yield
    finally:
        marker.unlink(missing_ok=True)


def stopped_during_start(rig, f):
    """sc.exe's 0 is only the start accepted: a bridge that ends STOPPED in its start-up is a failure naming it."""
    arrange(rig, running=())
    with failing_start(rig, BRIDGE):
        code, out = ctl(rig, "start", None, ("", "1"))
    f.equal((code, out), (1, "Could not start services: TALVEX Terminal Bridge: stopped during its start (exit code "
                             "10048)"), "start, the bridge stops during its start: exit code and message")
    f.check(mgr.wait_for(lambda: ports(rig) == {BRIDGE: False, WHATSAPP: True}, 20),
            f"the WhatsApp service was still started: {ports(rig)}")
    arrange(rig, running=())


@contextlib.contextmanager
def slow_stop(rig, ms):
    """The test services stay STOP_PENDING for `ms` after each stop (the port closes at once)."""
    delay = Path(str(rig.service_log) + ".stop-delay")
    delay.write_text(str(ms))
    try:
        yield
    finally:
        delay.unlink(missing_ok=True)


def stopped_then_ran(rig, before):
    """Whether each service, in the service log after line `before`, stopped and afterwards ran again."""
    lines = service_log(rig)[before:]
    return all(f"stopped {name}" in lines and f"running {name}" in lines[lines.index(f"stopped {name}"):]
               for name in SERVICES)


def case_restart_slow_stop(rig, f):
    """Restart while the services take 4 seconds to stop (STOP_PENDING; a start meanwhile is refused with 1056):
    both end running, from talvexctl and from the window."""
    with system_standins(rig), slow_stop(rig, 4000):
        arrange(rig, running=tuple(SERVICES))
        before = len(service_log(rig))
        code, out = ctl(rig, "restart", None, ("", DECLINE))
        f.equal((code, out), (0, "Services started."), "talvexctl restart: exit code and message")
        f.check(mgr.wait_for(lambda: stopped_then_ran(rig, before), 30),
                f"talvexctl restart: each service stopped and ran again: {service_log(rig)[before:]}")
        f.check(mgr.wait_for(lambda: ports(rig) == {BRIDGE: True, WHATSAPP: True}, 20),
                f"talvexctl restart: services answering {ports(rig)}")

        arrange(rig, running=tuple(SERVICES))
        manager = start_installed(rig, f, "restart-slow", extra=rig.standin_env("", DECLINE))
        if manager:
            try:
                pills(manager, True, True, "before")
                before = len(service_log(rig))
                press(manager, f, RESTART_BUTTON, "Services started.", "restart-slow")
                f.check(mgr.wait_for(lambda: stopped_then_ran(rig, before), 30),
                        f"window restart: each service stopped and ran again: {service_log(rig)[before:]}")
                f.check(mgr.wait_for(lambda: ports(rig) == {BRIDGE: True, WHATSAPP: True}, 20),
                        f"window restart: services answering {ports(rig)}")
                f.equal(manager.close(), 0, "exit code")
            finally:
                manager.kill()
    arrange(rig, running=())


SC_LIMIT_TEXT = "sc.exe did not finish within 40 seconds and was stopped"


def case_hangs(rig, f):
    """Programs that never end: sc.exe (a service stuck starting) and the printer query (a stuck spooler) are
    stopped at their limits; the operator reads what timed out and the buttons work again."""
    with system_standins(rig):
        arrange(rig, running=())
        started = time.time()
        code, out = ctl(rig, "start", None, (f"start {BRIDGE}=hang", DECLINE))
        f.equal((code, out), (1, f"Could not start services: TALVEX Terminal Bridge: {SC_LIMIT_TEXT}"),
                "talvexctl start with sc.exe hanging: exit code and message")
        f.check(time.time() - started < 100, f"talvexctl start ended {time.time() - started:.0f} s after it began")
        f.check(mgr.wait_for(lambda: ports(rig) == {BRIDGE: False, WHATSAPP: True}, 20),
                f"the WhatsApp service was still started: {ports(rig)}")
        f.check(any(c.startswith(f"sc start|{BRIDGE} -> hang") for c in rig.standin_calls()),
                f"the hanging sc.exe ran: {rig.standin_calls()}")

        # The printer list comes from the spooler, in the process: a PowerShell that would hang (a cold start on a
        # slow till) is never asked. (A spooler that hangs cannot be made under wine, whose list is the registry;
        # the unit tests stop a stuck list at its limit.)
        output = []
        started = time.time()
        calls_before = len(rig.standin_calls())
        code, _ = ctl(rig, "printers", None, ("", DECLINE), extra={"TALVEX_STANDIN_PRINTERS": "hang"}, output=output)
        f.equal((code, output[0]), (0, "POS-80C\nXP-80C\nEPSON TM-T20III\nGeneric / Text Only\n"),
                "talvexctl printers with no printer installed: the common receipt printers")
        f.check("did not arrive" not in output[1], f"talvexctl printers waited for nothing: {output[1]!r}")
        f.check(time.time() - started < 30, f"talvexctl printers ended {time.time() - started:.0f} s after it began")
        f.equal([c for c in rig.standin_calls()[calls_before:] if "Get-Printer" in c], [],
                "no PowerShell asked for the printers")

        arrange(rig, running=())
        manager = start_installed(rig, f, "hangs", extra=rig.standin_env(f"start {BRIDGE}=hang", DECLINE))
        if manager:
            try:
                pills(manager, False, False, "before")
                # The 40 s limit, then the WhatsApp service's real start: on a busy 2-core machine more than a
                # minute after the click.
                press(manager, f, START_BUTTON, "did not finish within 40 seconds", "sc-hangs", timeout=150)
                # The buttons work again: with the bridge still offline Stop stays disabled, and Start is taken
                # again (and ends at the same limit).
                press(manager, f, START_BUTTON, "did not finish within 40 seconds", "after-hang", timeout=150)
                f.check(mgr.wait_for(lambda: ports(rig) == {BRIDGE: False, WHATSAPP: True}, 20),
                        f"after the hang, the WhatsApp service still runs and the bridge does not: {ports(rig)}")
                f.equal(manager.close(), 0, "exit code")
            finally:
                manager.kill()
    arrange(rig, running=())


PRINTERS = ["Küchen-Drucker", "Принтер-Касса", "厨房打印机"]
PRINTER_DROPDOWN = (560, 267)  # the printer page's "Printer Device" dropdown, logical pixels


def saved_printer(rig):
    settings = rig.settings_file()
    if not settings.exists():
        return None
    document = json.loads(settings.read_bytes().decode("utf-8"))
    for section in document.values():
        if isinstance(section, dict) and "PrinterName" in section:
            return section["PrinterName"]
    return None


PRINTERS_KEY = r"HKLM\System\CurrentControlSet\Control\Print\Printers"


def case_printers(rig, f):
    """Printer names the console's OEM code page cannot hold reach talvexctl, the dropdown and the saved file.
    They come from the spooler's list (EnumPrintersW; wine keeps it in the registry), not from PowerShell: its
    stand-in answers as under Constrained Language Mode, where the output encoding cannot be set and the names
    arrive garbled, and none of that may show."""
    for name in PRINTERS:
        rig.wine("reg", "add", f"{PRINTERS_KEY}\\{name}", "/v", "Name", "/t", "REG_SZ", "/d", name, "/f")
    names_file = rig.state / "printers.txt"
    names_file.write_bytes("\r\n".join(n.encode("utf-8").decode("cp850") for n in PRINTERS).encode("utf-8") + b"\r\n")
    printers = {"TALVEX_STANDIN_PRINTERS": "@" + rig.windows_path(names_file)}
    try:
        check_printers(rig, f, printers)
    finally:
        for name in PRINTERS:
            rig.wine("reg", "delete", f"{PRINTERS_KEY}\\{name}", "/f")


def check_printers(rig, f, printers):
    with system_standins(rig):
        arrange(rig, running=())  # the bridge offline: no default printer of its own is adopted
        output = []
        code, _ = ctl(rig, "printers", None, ("", DECLINE), extra=printers, output=output)
        f.equal((code, output[0]), (0, "".join(f"{name}\n" for name in PRINTERS)), "talvexctl printers")

        settings = rig.settings_file()
        settings.unlink(missing_ok=True)
        manager = start_installed(rig, f, "printers", extra={**rig.standin_env("", DECLINE), **printers})
        if manager:
            try:
                mgr.check_first_page(manager, f, (1180, 760))
                for index, name in enumerate(PRINTERS):
                    if index > 0:
                        # The next name in the dropdown, chosen with the keyboard.
                        manager.click(PRINTER_DROPDOWN)
                        time.sleep(1.0)
                        mgr.xdotool(rig, "key", "Down")
                        mgr.xdotool(rig, "key", "Return")
                        time.sleep(1.0)
                    settings.unlink(missing_ok=True)
                    manager.click(mgr.SAVE_BUTTON)
                    f.check(mgr.wait_for(settings.exists, 30), f"Save Settings wrote {settings}")
                    mgr.wait_for(lambda: saved_printer(rig) == name, 10, 1.0)
                    f.equal(saved_printer(rig), name, f"the printer chosen in the dropdown, saved ({index + 1})")
                    manager.shot(f"printer-{index}")
                    manager.wait_text("notice", [], timeout=30, absent=["Settings saved"])
                f.equal(manager.close(), 0, "exit code")
            finally:
                manager.kill()


# Security descriptors as Windows writes them, and who besides administrators may change such a folder.
SDDL_ROWS = [
    ("Program Files", "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICIIO;GA;;;CO)", "nobody"),
    ("a folder under C:\\ (Authenticated Users: Modify inherited)",
     "D:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)", "Authenticated Users"),
    ("Everyone: full control", "D:(A;;FA;;;WD)", "Everyone"),
    ("INTERACTIVE may create subfolders", "D:(A;;0x4;;;IU)(A;;FA;;;BA)", "INTERACTIVE"),
    ("Users may change the permissions", "D:(A;;0x1200a9;;;BU)(A;;WD;;;BU)", "Users"),
    # Every right that changes the folder denied (data, subfolders, attributes, delete, rights, owner).
    ("a deny for Everyone first", "D:(D;;0xd0156;;;WD)(A;;FA;;;BU)", "nobody"),
    # Passed on to the files made inside: Users could overwrite the executables put there.
    ("only for what is created inside", "D:(A;OICIIO;FA;;;BU)(A;;FA;;;SY)", "Users"),
    ("only for the subfolders made inside", "D:(A;CIIO;FA;;;BU)(A;;FA;;;SY)", "nobody"),
    ("a custom group", "D:(A;;FA;;;SY)(A;OICI;0x1301bf;;;S-1-5-21-1-2-3-1111)", "S-1-5-21-1-2-3-1111"),
]
# Not here: "D:NO_ACCESS_CONTROL" (no access list, everyone may do everything), which wine parses into an empty
# list instead (nobody); the unit tests judge the missing list.
UNSAFE_SDDL = SDDL_ROWS[1][1].replace("ID;", ";").replace("AI(", "PAI(")
SAFE_SDDL = SDDL_ROWS[0][1]


def folder_acl(rig, *args):
    result = rig.wine(rig.windows_path(rig.stage / "folder_acl.exe"), *args)
    return result.returncode, rig.text(result)


def case_folder_security(rig, f):
    """The judgement of a folder's security on descriptors Windows parses, whether wine keeps a folder's access
    list, and (where it does) no registration from a folder ordinary users can change."""
    for what, sddl, writer in SDDL_ROWS:
        f.equal(folder_acl(rig, "judge", sddl), (0, f"writer: {writer}"), f"judgement of {what}")
    code, default = folder_acl(rig, "read", INSTALL)
    print(f"wine's access list of {INSTALL}:\n{default}")
    # Wine's files belong to its user, with full control for that user: judged so.
    f.check(code == 0 and not default.endswith("writer: nobody"),
            f"the install folder as wine describes it names its user: {default!r}")
    if not f.equal(folder_acl(rig, "set", INSTALL, UNSAFE_SDDL)[0], 0, "wine takes the folder's new access list"):
        return
    try:
        code, kept = folder_acl(rig, "read", INSTALL)
        print(f"after setting Authenticated Users: Modify:\n{kept}")
        if not kept.endswith("writer: Authenticated Users"):
            print("wine does not keep a folder's access list: the registration refusal is not shown here")
            return
        with system_standins(rig):
            arrange(rig, [BRIDGE], [])
            rig.standin_log.unlink(missing_ok=True)
            got = ctl(rig, "start", None, ("", "run"))
            f.equal(got, (1, f"Could not start services: Not registered (TALVEX WhatsApp Service): Authenticated Users "
                             f"can change the files in {INSTALL}, and a service runs with full system rights. Install "
                             f"the services under Program Files and try again."),
                    "start from a folder ordinary users can change: exit code and message")
            f.check(not registered(rig, WHATSAPP), "the WhatsApp service was not registered")
            f.check(not any(c.startswith("powershell ") for c in rig.standin_calls()),
                    f"no elevated script ran: {rig.standin_calls()}")
    finally:
        f.equal(folder_acl(rig, "set", INSTALL, SAFE_SDDL)[0], 0, "the install folder's access list restored")
        arrange(rig, running=())


SYSTEM_TOOLS = ("sc.exe", "WindowsPowerShell/v1.0/powershell.exe")


@contextlib.contextmanager
def system_standins(rig):
    """The stand-ins in the prefix's system folder in place of wine's sc.exe and powershell.exe, for one case:
    the manager runs those two by their full path there."""
    system, kept = rig.drive_c(r"C:\windows\system32"), rig.state / "wine-tools"
    for relative in SYSTEM_TOOLS:
        (kept / relative).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(system / relative, kept / relative)
        shutil.copy2(rig.mingw / "test" / "stand_in.exe", system / relative)
    try:
        yield
    finally:
        for relative in SYSTEM_TOOLS:
            shutil.copy2(kept / relative, system / relative)


def case_upgrade(rig, f):
    """The next build (only the build number differs): it replaces the installed one."""
    msi, _ = rig.packaged(rig.next_version())
    result = msiexec(rig, "/i", rig.windows_path(msi), "/qn")
    f.equal(result.returncode, 0, "msiexec /i of the newer package: exit code")
    check_installed(rig, f, rig.next_version(), "upgrade")
    check_versions(rig, f, rig.next_version(), "upgrade")
    f.check(all(registered(rig, name) for name in SERVICES), "the services stay registered after the upgrade")
    # An older package refuses to replace a newer one.
    older, _ = rig.packaged(rig.version())
    f.check(msiexec(rig, "/i", rig.windows_path(older), "/qn").returncode != 0, "the older package refuses to install")
    check_installed(rig, f, rig.next_version(), "after the refused downgrade")


def case_uninstall(rig, f):
    settings = rig.settings_file()
    code, out = ctl(rig, "save")
    f.check(code == 0 and settings.exists(), f"talvexctl save wrote {settings}: {out!r}")
    saved = settings.read_bytes() if settings.exists() else b""
    listed = entries(rig)
    installed = registry_values(rig, f"{UNINSTALL_KEY}\\{listed[0][0]}").get("DisplayVersion") if listed else None
    by_display = {msi_version(v): v for v in (rig.version(), rig.next_version())}
    version = by_display.get(installed, rig.version())
    msi, files = rig.packaged(version)
    result = msiexec(rig, "/x", rig.windows_path(msi), "/qn")
    f.equal(result.returncode, 0, "msiexec /x /qn exit code")
    f.equal(entries(rig), [], "no entry left in Programs and Features")
    f.equal(files_under(rig.install_dir), sorted(Path(exe) for exe, _ in SERVICES.values()),
            "every installed file removed; the services' executables stay")
    f.equal([p.name for p in rig.install_dir.iterdir()] if rig.install_dir.exists() else [],
            sorted(exe for exe, _ in SERVICES.values()), "no empty folders of ours left")
    f.equal(shortcuts(rig), [], "the Start-menu shortcut removed")
    f.check(settings.exists() and settings.read_bytes() == saved, "the saved settings file is left alone")
    f.check(all(registered(rig, name) for name in SERVICES), "the services stay registered")




# --- commands -------------------------------------------------------------------------------------------------

def bumped(version):
    """The next build of the same version: only the build number, the fourth field, grows."""
    parts = [int(p) for p in version.split(".")]
    parts[3] += 1
    return ".".join(str(p) for p in parts)


def set_build_number(path, version, build):
    """Rewrites a program's version block to another build number in place (same length), as a build with
    TALVEX_BUILD_NUMBER=<build> would have made it."""
    data = bytearray(path.read_bytes())
    at = data.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
    if at < 0:
        raise RuntimeError(f"{path.name} has no version block")
    for offset in (12, 20):  # low words of dwFileVersionLS and dwProductVersionLS: the fourth field
        struct.pack_into("<H", data, at + offset, build)
    old_text = version.rsplit(".", 1)[0] + "+" + version.rsplit(".", 1)[1]
    new_text = version.rsplit(".", 1)[0] + f"+{build}"
    if len(old_text) != len(new_text):
        raise RuntimeError(f"build numbers {version} and {build} differ in length")
    path.write_bytes(bytes(data).replace(old_text.encode("utf-16-le"), new_text.encode("utf-16-le")))


def make_certificate(rig):
    """A throwaway self-signed code-signing certificate: (pfx, password, certificate in PEM)."""
    rig.signing.mkdir(parents=True, exist_ok=True)
    key, pem, pfx = (rig.signing / n for n in ("key.pem", "cert.pem", "cert.pfx"))
    password = secrets.token_hex(16)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out", str(pem),
                    "-days", "2", "-subj", "/CN=TALVEX release test signing", "-addext", "extendedKeyUsage=codeSigning"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", str(key), "-in", str(pem), "-out", str(pfx),
                    "-passout", "env:TALVEX_TEST_PFX_PASSWORD"],
                   check=True, capture_output=True, env=dict(os.environ, TALVEX_TEST_PFX_PASSWORD=password))
    return pfx, password, pem


def make_packages(rig):
    """The build's package and the next build's, both signed, in the state folder."""
    packager = Path(__file__).resolve().parents[2] / "packaging" / "windows" / "package.py"
    out = rig.mingw / "out"
    cache = (rig.mingw / "CMakeCache.txt").read_text(errors="replace")
    version = "{}.{}".format(re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(\S+)$", cache, re.M).group(1),
                             re.search(r"^TALVEX_BUILD_NUMBER:STRING=(\S+)$", cache, re.M).group(1))
    pfx, password, _ = make_certificate(rig)
    env = {k: v for k, v in os.environ.items() if not k.startswith("TALVEX_SIGN_")}
    # No timestamp server reachable here (no network): the packager's flag for tests signs without one.
    env.update(TALVEX_SIGN_PFX=str(pfx), TALVEX_SIGN_PASSWORD=password, TALVEX_SIGN_WITHOUT_TIMESTAMP="1")
    subprocess.run([sys.executable, str(packager), "--build", str(rig.mingw), "--dest", str(rig.package)],
                   check=True, env=env)
    shutil.rmtree(rig.next_out, ignore_errors=True)
    shutil.copytree(out, rig.next_out)
    nxt = bumped(version)
    for program in ("talvex_manager.exe", "talvexctl.exe"):
        set_build_number(rig.next_out / program, version, int(nxt.rsplit(".", 1)[1]))
    subprocess.run([sys.executable, str(packager), "--build", str(rig.mingw), "--out", str(rig.next_out),
                    "--dest", str(rig.next_package), "--version", nxt], check=True, stdout=subprocess.DEVNULL, env=env)
    (rig.state / "versions.json").write_text(json.dumps({"current": version, "next": nxt}))


def osslsigncode_verify(rig, path):
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", str(rig.signing / "cert.pem"), "-in", str(path)],
                            capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def case_signatures(rig, f):
    """Every binary of the package and the MSI carry a signature that verifies against the test certificate;
    the build's own files are left unsigned."""
    version = rig.version()
    msi, files = rig.packaged(version)
    stage = rig.staged(version)
    targets = [stage / p for p in files if is_binary(p)] + [msi]
    f.check(len(targets) > 10, f"binaries to verify: {[t.name for t in targets]}")
    for target in targets:
        code, text = osslsigncode_verify(rig, target)
        f.check(code == 0 and "Signature verification: ok" in text,
                f"{target.relative_to(rig.state)}: osslsigncode verify: {text[-400:]!r}")
    code, text = osslsigncode_verify(rig, rig.mingw / "out" / "talvex_manager.exe")
    f.check(code != 0, f"the build's talvex_manager.exe stays unsigned: {text[-200:]!r}")


def msi_table(msi, table):
    """Rows of one table of an MSI (msiinfo), as tuples of texts."""
    text = subprocess.run(["msiinfo", "export", str(msi), table], capture_output=True, text=True, check=True).stdout
    return [tuple(line.split("\t")) for line in text.splitlines()[3:]]


def case_package_tables(rig, f):
    """What wine's msiexec does not act on, read from the MSI itself: the folders' rights, the Restart Manager's
    behaviour and the release's version."""
    msi, _ = rig.packaged(rig.version())
    f.equal(sorted(msi_table(msi, "MsiLockPermissionsEx")),
            [("InstallFolderRights", "INSTALLDIR", "CreateFolder", INSTALL_FOLDER_SDDL,
              "NOT (INSTALLDIR ~<< ProgramFiles64Folder)"),
             ("LogsFolderRights", "LOGSDIR", "CreateFolder", SETTINGS_FOLDER_SDDL, ""),
             ("SettingsFolderRights", "SETTINGSDIR", "CreateFolder", SETTINGS_FOLDER_SDDL, "")],
            "MsiLockPermissionsEx rows")
    f.check({("INSTALLDIR", "InstallFolder"), ("SETTINGSDIR", "SettingsFolder"), ("LOGSDIR", "LogsFolder")}
            <= set(msi_table(msi, "CreateFolder")),
            f"CreateFolder rows: {msi_table(msi, 'CreateFolder')}")
    directories = {row[0]: row for row in msi_table(msi, "Directory")}
    f.equal(directories.get("SETTINGSDIR"), ("SETTINGSDIR", "CommonAppDataFolder", "TALVEX Terminal Bridge"),
            "the settings folder under ProgramData")
    f.equal(directories.get("LOGSDIR"), ("LOGSDIR", "SETTINGSDIR", "logs"), "the support log's folder in it")
    properties = dict(row[:2] for row in msi_table(msi, "Property") if len(row) >= 2)
    f.equal(properties.get("ProductVersion"), msi_version(rig.version()), "ProductVersion")
    f.equal(properties.get("MSIRMSHUTDOWN"), "0", "MSIRMSHUTDOWN: close the programs holding files, none forced")
    f.check("MSIRESTARTMANAGERCONTROL" not in properties, "the Restart Manager is not turned off")
    f.check(("Installed OR (VersionNT64 AND WINDOWSBUILD >= 17763)", TOO_OLD) in msi_table(msi, "LaunchCondition"),
            f"the launch condition for 64-bit Windows 10 1809: {msi_table(msi, 'LaunchCondition')}")
    # Windows Installer reads the rights table's columns by name (wine's msiexec ignores the table).
    header = subprocess.run(["msiinfo", "export", str(msi), "MsiLockPermissionsEx"], capture_output=True, text=True,
                            check=True).stdout.splitlines()[:2]
    f.equal(header, ["MsiLockPermissionsEx\tLockObject\tTable\tSDDLText\tCondition", "s72\ts72\ts32\tl0\tS255"],
            "MsiLockPermissionsEx: the documented columns")


def skip_reason(rig):
    out = rig.mingw / "out"
    if not (out / "talvex_engine.dll").exists() or not (out / "data" / "app.so").exists():
        return "build/mingw has no Qt engine (no Qt 6 for mingw-w64 at /opt/talvex-qt6-mingw)"
    for tool in ("wixl", "msibuild", "msiinfo", "osslsigncode", "openssl"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed; scripts/setup.sh installs it"
    return None


def setup(rig):
    out = rig.mingw / "out"
    tools = [rig.mingw / "test" / t
             for t in ("spawn.exe", "test_service.exe", "stand_in.exe", "resinfo.exe", "sddl.exe", "folder_acl.exe",
                       "holdfile.exe")]
    if not all(t.exists() for t in tools):
        print(f"the mingw test rig is incomplete ({[t.name for t in tools if not t.exists()]}): build build/mingw",
              file=sys.stderr)
        return 1
    # CTest's lock keeps this checkout's tests apart; another checkout's run on this machine may hold the ports.
    mgr.wait_for(lambda: not any(mgr.port_listening(p) for p in (mgr.BRIDGE_PORT, mgr.DAEMON_PORT)), 120, 2.0)
    busy = [p for p in (mgr.BRIDGE_PORT, mgr.DAEMON_PORT) if mgr.port_listening(p)]
    if busy:
        print(f"ports {busy} are taken: the test services listen on 17890 and 3100", file=sys.stderr)
        return 1
    rig.state.mkdir(parents=True, exist_ok=True)
    make_packages(rig)
    rig.fontconfig.write_text(mgr.FONTCONFIG)
    # A fresh prefix every time: the cases start from a machine where the manager was never installed.
    host.cleanup(rig)
    for folder in (rig.prefix, rig.stage, rig.standins, rig.logs):
        shutil.rmtree(folder, ignore_errors=True)
    for log in (rig.service_log, rig.standin_log):
        log.unlink(missing_ok=True)
    shutil.copytree(out, rig.stage)
    for tool in tools:
        shutil.copy2(tool, rig.stage / tool.name)
    rig.standins.mkdir()
    for name in ("sc.exe", "powershell.exe"):
        shutil.copy2(rig.mingw / "test" / "stand_in.exe", rig.standins / name)
    display = host.start_display_and_prefix(rig)
    if display is None:
        return 1
    rig.set_registry({(host.DESKTOP, "LogPixels"): 96, (host.PERSONALIZE, "AppsUseLightTheme"): None})
    # A new prefix says Windows 7, which the installer refuses: the tills run Windows 10.
    rig.wine("winecfg", "-v", "win10")
    # As the services' installer leaves a till: both executables in the program folder, both services registered.
    rig.install_dir.mkdir(parents=True, exist_ok=True)
    for exe, _ in SERVICES.values():
        shutil.copy2(rig.mingw / "test" / "test_service.exe", rig.install_dir / exe)
    register_services(rig)
    # Each service started and stopped once: in a fresh prefix wine's first start of a service program can
    # outlast its 30-second start limit; the cases then see the steady behaviour.
    arrange(rig, running=tuple(SERVICES))
    arrange(rig, running=())
    print(f"packages {rig.version()} and {rig.next_version()}; Xvfb on {display}; test services registered")
    return 0


def cleanup(rig):
    if rig.state_file.exists() and rig.prefix.exists():
        for name, (_, port) in SERVICES.items():
            if mgr.port_listening(port):
                sc(rig, "stop", name)
    return host.cleanup(rig)


def bindable(port):
    """Whether a program could listen on the port now (no SO_REUSEADDR: a TIME_WAIT there counts as taken)."""
    import socket
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def run(rig, name):
    if not rig.state_file.exists() or not (rig.state / "versions.json").exists():
        print("the wine rig is not set up (release_wine_setup failed or did not run)", file=sys.stderr)
        return 1
    f = host.Failures()
    started = time.time()
    try:
        CASES[name](rig, f)
    except Exception as error:  # a broken step is a failure of the case, with what broke
        f.check(False, f"{type(error).__name__}: {error}")
    # Other tests on the lock "bridge_ports" listen there next: no service of ours, no TIME_WAIT left behind.
    f.check(mgr.wait_for(lambda: all(bindable(p) for p in (mgr.BRIDGE_PORT, mgr.DAEMON_PORT)), 120, 1.0),
            "ports 17890 and 3100 still in use two minutes after the case")
    for item in f.items:
        print(f"FAIL: {item}")
    print(f"{name}: {'failed' if f.items else 'passed'} in {time.time() - started:.1f} s; logs in {rig.logs}")
    return 1 if f.items else 0


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["setup", "run", "cleanup"])
    parser.add_argument("case", nargs="?", choices=sorted(CASES))
    parser.add_argument("--source", required=True)
    parser.add_argument("--state", required=True)
    args = parser.parse_args()
    host.own_folders(args.state)
    missing = mgr.tools_missing()
    if missing and args.command != "cleanup":
        print(f"SKIPPED: {', '.join(missing)} not installed; scripts/setup.sh installs them")
        return SKIP
    rig = ReleaseRig(args)
    reason = skip_reason(rig)
    if reason and args.command != "cleanup":
        print(f"SKIPPED: {reason}")
        return SKIP
    if args.command == "setup":
        return setup(rig)
    if args.command == "cleanup":
        return cleanup(rig)
    return run(rig, args.case)


if __name__ == "__main__":
    sys.exit(main())
