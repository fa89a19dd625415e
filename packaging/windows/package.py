#!/usr/bin/env python3
"""Makes the Windows installer (MSI, with msitools' wixl) and the portable zip from the mingw build folder.

  package.py [--build build/mingw] [--out FOLDER] [--dest build/package] [--version 1.1.8.1]

The file list is read from <build>/out at packaging time: the programs and DLLs beside the manager, Qt's
plug-in folders, data/app.so and data/engine_assets. Anything else there (a settings file saved beside the
program, logs, import libraries) is left out and named. Every DLL a packaged binary binds must be packaged or
be part of Windows, and every DLL beside the program must be bound by something, so a new dependency is never
forgotten and a stale one never shipped.

The shipped files are staged in <dest>/stage-<version>: binaries stripped (their debug information goes to
talvex-manager-<version>-x64-symbols.zip, for support), THIRD-PARTY-NOTICES.txt added, and, when a certificate
is given, every binary signed before packing and the MSI after (osslsigncode):
  TALVEX_SIGN_PFX=cert.pfx TALVEX_SIGN_PASSWORD=... TALVEX_SIGN_TIMESTAMP_URL=http://... package.py
Signing refuses to run without a timestamp server (TALVEX_SIGN_WITHOUT_TIMESTAMP=1 allows it, for tests only).
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import uuid
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from notices import build_notices  # noqa: E402

PRODUCT = "TALVEX Terminal Bridge Manager"
# Upgrade code: fixed for the product's whole life, so that any newer MSI replaces an older one.
UPGRADE_CODE = "6F1C4B2A-8E3D-4C55-9B71-2D0A7E5C9F34"
# Product codes and component GUIDs are derived from these, so the same build gives the same MSI.
NAMESPACE = uuid.UUID("0b6f7c1e-3a94-4d2f-8c5e-91d2a4f7b630")
QT_PLUGIN_FOLDERS = ("platforms", "imageformats", "iconengines", "styles", "tls", "networkinformation")
# DLLs that Windows itself provides (matched case-insensitively); anything else must be in the package.
SYSTEM_DLLS = re.compile(
    r"^(api-ms-win-.*|ext-ms-win-.*|kernel32|kernelbase|ntdll|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|"
    r"comdlg32|comctl32|ws2_32|mswsock|winmm|version|shcore|dwmapi|uxtheme|imm32|userenv|secur32|netapi32|mpr|"
    r"iphlpapi|dnsapi|authz|winhttp|wtsapi32|crypt32|bcrypt|ncrypt|dwrite|d2d1|d3d9|d3d11|d3d12|dxgi|dcomp|"
    r"setupapi|cfgmgr32|rpcrt4|msvcrt|ucrtbase|winspool\.drv|propsys|normaliz|wininet|opengl32|glu32|hid|"
    r"powrprof|psapi|dbghelp|sspicli)(\.dll)?$", re.I)
NOTICES = Path("THIRD-PARTY-NOTICES.txt")
# Rights the installer gives its folders (MsiLockPermissionsEx, which wixl has no element for: added with msibuild).
# The settings folder: the access list of app/services/settings/protected_folder.h, owned by SYSTEM (ProgramData lets
# every user create folders, and a folder's owner could otherwise change its rights). The install folder, when it lies outside Program Files
# (INSTALLDIR=C:\Tills\...): what Program Files gives, users read and run only, instead of what the drive's root
# would hand down (there every user may add and change files).
SETTINGS_FOLDER_DACL = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200ab;;;IU)(A;OIIO;0x13019f;;;IU)(A;OICI;RC;;;OW)"
SETTINGS_FOLDER_SDDL = "O:SY" + SETTINGS_FOLDER_DACL
INSTALL_FOLDER_SDDL = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;AC)"
LOCK_PERMISSIONS = [
    ("SettingsFolderRights", "SETTINGSDIR", SETTINGS_FOLDER_SDDL, ""),
    ("LogsFolderRights", "LOGSDIR", SETTINGS_FOLDER_SDDL, ""),
    ("InstallFolderRights", "INSTALLDIR", INSTALL_FOLDER_SDDL, "NOT (INSTALLDIR ~<< ProgramFiles64Folder)"),
]


def packaged_files(out):
    """(files to ship, files left out), both as paths relative to `out`, sorted."""
    ship, left = [], []
    for path in sorted(p for p in out.rglob("*") if p.is_file()):
        rel = path.relative_to(out)
        parts = rel.parts
        suffix = path.suffix.lower()
        if len(parts) == 1:
            keep = suffix in (".exe", ".dll")
        elif parts[0] in QT_PLUGIN_FOLDERS:
            keep = len(parts) == 2 and suffix == ".dll"
        elif parts[0] == "data":
            keep = rel.as_posix() == "data/app.so" or (len(parts) > 2 and parts[1] == "engine_assets")
        else:
            keep = False
        (ship if keep else left).append(rel)
    return ship, left


def imports_of(objdump, path):
    text = subprocess.run([objdump, "-p", str(path)], capture_output=True, text=True, check=True).stdout
    return re.findall(r"DLL Name: (\S+)", text)


def check_dependencies(out, files):
    """Problems with the set of binaries: unresolved imports and DLLs beside the program that nothing binds."""
    objdump = shutil.which("x86_64-w64-mingw32-objdump") or shutil.which("objdump")
    if objdump is None:
        return ["no objdump (binutils-mingw-w64-x86-64) to read the import tables"]
    names = {f.name.lower() for f in files}
    binaries = [f for f in files if f.suffix.lower() in (".exe", ".dll") or f.as_posix() == "data/app.so"]
    problems, bound = [], set()
    for binary in binaries:
        for dll in imports_of(objdump, out / binary):
            bound.add(dll.lower())
            if dll.lower() not in names and not SYSTEM_DLLS.match(dll):
                problems.append(f"{binary.as_posix()} binds {dll}, which is neither packaged nor part of Windows")
    for f in files:
        if len(f.parts) == 1 and f.suffix.lower() == ".dll" and f.name.lower() not in bound:
            problems.append(f"{f.name} lies beside the program but nothing binds it (stale?)")
    return problems


def is_binary(rel):
    return rel.suffix.lower() in (".exe", ".dll") or rel.as_posix() == "data/app.so"


def mingw_tool(name):
    return shutil.which(f"x86_64-w64-mingw32-{name}") or shutil.which(name)


def stage_files(out, files, stage, symbols_zip):
    """Copies `files` to `stage`, binaries without their debug information, which goes into `symbols_zip`
    (one <file>.debug each, linked from the binary by name and checksum for a debugger)."""
    shutil.rmtree(stage, ignore_errors=True)
    objcopy, strip = mingw_tool("objcopy"), mingw_tool("strip")
    if objcopy is None or strip is None:
        raise SystemExit("package: no objcopy/strip (binutils-mingw-w64-x86-64) to strip the binaries")
    debug_dir = stage.parent / (stage.name + "-symbols")
    shutil.rmtree(debug_dir, ignore_errors=True)
    for rel in files:
        target = stage / rel
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(out / rel, target)
        if not is_binary(rel):
            continue
        debug = debug_dir / (rel.as_posix() + ".debug")
        debug.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([objcopy, "--only-keep-debug", str(target), str(debug)], check=True)
        subprocess.run([strip, "--strip-all", str(target)], check=True)
        subprocess.run([objcopy, f"--add-gnu-debuglink={debug}", str(target)], check=True, cwd=debug.parent)
    with zipfile.ZipFile(symbols_zip, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for debug in sorted(debug_dir.rglob("*.debug")):
            archive.write(debug, debug.relative_to(debug_dir).as_posix())
    shutil.rmtree(debug_dir, ignore_errors=True)


class Signer:
    """osslsigncode with the certificate named in the environment, or nothing when none is given. The password
    goes through a file only this user can read, never on a command line. Every signature carries an RFC 3161
    timestamp: without one it turns invalid when the certificate expires, and publisher rules (AppLocker, WDAC)
    then block the programs on every till. TALVEX_SIGN_WITHOUT_TIMESTAMP=1 signs without one, for tests only."""

    def __init__(self, env):
        self.pfx = env.get("TALVEX_SIGN_PFX", "")
        self.password = env.get("TALVEX_SIGN_PASSWORD", "")
        self.timestamp = env.get("TALVEX_SIGN_TIMESTAMP_URL", "")
        self.untimestamped = env.get("TALVEX_SIGN_WITHOUT_TIMESTAMP", "") == "1"
        self.tool = shutil.which("osslsigncode")

    @property
    def enabled(self):
        return bool(self.pfx)

    def problem(self):
        if not self.enabled:
            return None
        if self.tool is None:
            return "TALVEX_SIGN_PFX is set but osslsigncode is not installed (scripts/setup.sh installs it)"
        if not Path(self.pfx).is_file():
            return f"TALVEX_SIGN_PFX names no file: {self.pfx}"
        if not self.timestamp and not self.untimestamped:
            return ("TALVEX_SIGN_TIMESTAMP_URL is not set: a signature without an RFC 3161 timestamp becomes invalid "
                    "when the certificate expires (give the certificate authority's timestamp server, "
                    "e.g. http://timestamp.digicert.com)")
        return None

    def warning(self):
        if self.enabled and not self.timestamp and self.untimestamped:
            return ("WARNING: signing WITHOUT a timestamp (TALVEX_SIGN_WITHOUT_TIMESTAMP=1): these signatures become "
                    "invalid when the certificate expires. For tests only; never ship this package.")
        return None

    def sign(self, paths):
        with tempfile.TemporaryDirectory() as scratch:
            secret = Path(scratch) / "password"
            secret.touch(mode=0o600)
            secret.write_text(self.password)
            for path in paths:
                # Written beside its target and renamed over it: a rename never crosses file systems, and the
                # temporary folder is often another one (a tmpfs).
                signed = path.with_name(path.name + ".signing")
                signed.unlink(missing_ok=True)
                command = [self.tool, "sign", "-pkcs12", self.pfx, "-readpass", str(secret), "-h", "sha256",
                           "-n", PRODUCT, "-in", str(path), "-out", str(signed)]
                if self.timestamp:
                    command += ["-ts", self.timestamp]
                result = subprocess.run(command, capture_output=True, text=True)
                if result.returncode != 0:
                    signed.unlink(missing_ok=True)
                    raise SystemExit(f"package: signing {path.name} failed:\n{result.stdout}{result.stderr}")
                shutil.copymode(path, signed)
                os.replace(signed, path)


def msi_version(version):
    """The installer's ProductVersion: Windows Installer compares only the first three fields, so the build
    number goes into the third with the patch: 1.1.8.1 -> 1.1.8001, 1.1.8.2 -> 1.1.8002, 1.1.9.1 -> 1.1.9001."""
    major, minor, patch, build = (int(p) for p in version.split("."))
    if major > 255 or minor > 255 or patch > 64 or build > 999:
        raise ValueError(f"version {version} does not fit an installer version (major and minor up to 255, "
                         "patch up to 64, build up to 999)")
    return f"{major}.{minor}.{patch * 1000 + build}"


# The tables added by hand, with their columns as Windows Installer documents them (name, type in .idt form);
# Windows Installer reads a table's columns by name, so a misnamed column is a table it does not understand.
ADDED_TABLES = {
    "MsiLockPermissionsEx": (("MsiLockPermissionsEx", "s72"), ("LockObject", "s72"), ("Table", "s32"),
                             ("SDDLText", "l0"), ("Condition", "S255")),
}
ADDED_TABLE_KEYS = {"MsiLockPermissionsEx": ("MsiLockPermissionsEx",)}


def idt_text(table, rows):
    """An archive file (.idt) for msibuild: column names, column types, the table and its key, then the rows."""
    columns = ADDED_TABLES[table]
    lines = ["\t".join(name for name, _ in columns), "\t".join(kind for _, kind in columns),
             "\t".join((table,) + ADDED_TABLE_KEYS[table])]
    for row in rows:
        if len(row) != len(columns) or any(c in field for field in row for c in "\t\r\n"):
            raise ValueError(f"{table}: row {row!r} does not fit the table's columns")
        lines.append("\t".join(row))
    return "".join(line + "\r\n" for line in lines)


def add_lock_permissions(msi, work):
    """The MsiLockPermissionsEx table (rights of the folders the installer creates), which wixl cannot write."""
    msibuild = shutil.which("msibuild")
    if msibuild is None:
        raise SystemExit("package: msibuild (msitools) is not installed; scripts/setup.sh installs it")
    rows = [(key, folder, "CreateFolder", sddl, condition) for key, folder, sddl, condition in LOCK_PERMISSIONS]
    idt = work / "MsiLockPermissionsEx.idt"
    idt.write_bytes(idt_text("MsiLockPermissionsEx", rows).encode())
    # wixl writes no _Validation table, so there are no validation rows to add for it.
    result = subprocess.run([msibuild, str(msi), "-i", str(idt)], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"package: msibuild failed:\n{result.stdout}{result.stderr}")


def stable_id(prefix, text):
    return prefix + hashlib.sha1(text.encode()).hexdigest()[:16].upper()


def fragment(files):
    """The wixl fragment: one folder element per folder, one component per file, under INSTALLDIR."""
    tree = {}
    for f in files:
        node = tree
        for part in f.parts[:-1]:
            node = node.setdefault(part, {})
        node.setdefault(None, []).append(f)
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">', "  <Fragment>",
             '    <DirectoryRef Id="INSTALLDIR">']
    components = []

    def emit(node, indent, folder):
        for f in node.get(None, []):
            rel = f.as_posix()
            component = stable_id("C", rel)
            file_id = "ManagerExe" if rel == "talvex_manager.exe" else stable_id("F", rel)
            guid = str(uuid.uuid5(NAMESPACE, "component:" + rel)).upper()
            lines.append(f'{indent}<Component Id="{component}" Guid="{guid}" Win64="yes">')
            lines.append(f'{indent}  <File Id="{file_id}" Name="{f.name}" Source="{rel}" KeyPath="yes"/>')
            lines.append(f"{indent}</Component>")
            components.append(component)
        for name in sorted(k for k in node if k is not None):
            sub = f"{folder}/{name}" if folder else name
            lines.append(f'{indent}<Directory Id="{stable_id("D", sub)}" Name="{name}">')
            emit(node[name], indent + "  ", sub)
            lines.append(f"{indent}</Directory>")

    emit(tree, "      ", "")
    lines += ["    </DirectoryRef>", '    <ComponentGroup Id="ProgramFiles">']
    lines += [f'      <ComponentRef Id="{c}"/>' for c in components]
    lines += ["    </ComponentGroup>", "  </Fragment>", "</Wix>", ""]
    return "\n".join(lines)


def version_of(build):
    cache = (build / "CMakeCache.txt").read_text(errors="replace")
    project = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(\S+)$", cache, re.M)
    number = re.search(r"^TALVEX_BUILD_NUMBER:STRING=(\S+)$", cache, re.M)
    if not project or not number:
        raise SystemExit(f"package: no version in {build / 'CMakeCache.txt'}")
    return f"{project.group(1)}.{number.group(1)}"


def make_zip(out, files, path, top):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for f in files:
            info = zipfile.ZipInfo(f"{top}/{f.as_posix()}", date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, (out / f).read_bytes(), compresslevel=9)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = HERE.parent.parent
    parser.add_argument("--build", default=str(root / "build" / "mingw"), help="the mingw build folder")
    parser.add_argument("--out", help="the folder of files to ship (default: <build>/out)")
    parser.add_argument("--dest", default=str(root / "build" / "package"), help="where the MSI and the zip go")
    parser.add_argument("--version", help="four-part version (default: the build's, e.g. 1.1.8.1)")
    args = parser.parse_args()

    build, dest = Path(args.build).resolve(), Path(args.dest).resolve()
    out = Path(args.out).resolve() if args.out else build / "out"
    if not (out / "talvex_engine.dll").exists() or not (out / "data" / "app.so").exists():
        print(f"package: {out} has no Qt engine or app.so (build with the mingw preset and Qt for mingw-w64)",
              file=sys.stderr)
        return 2
    wixl = shutil.which("wixl")
    if wixl is None:
        print("package: wixl (msitools) is not installed; scripts/setup.sh installs it", file=sys.stderr)
        return 2
    version = args.version or version_of(build)
    if not re.fullmatch(r"\d+\.\d+\.\d+\.\d+", version):
        print(f"package: version {version!r} is not four numbers", file=sys.stderr)
        return 2
    try:
        product_version = msi_version(version)
    except ValueError as error:
        print(f"package: {error}", file=sys.stderr)
        return 2
    signer = Signer(os.environ)
    if signer.problem():
        print(f"package: {signer.problem()}", file=sys.stderr)
        return 2
    if signer.warning():
        print(f"package: {signer.warning()}", file=sys.stderr)

    files, left = packaged_files(out)
    problems = check_dependencies(out, files)
    notices, notice_problems = build_notices(root, out, files, build, PRODUCT)
    problems += notice_problems
    if problems:
        for p in problems:
            print(f"package: {p}", file=sys.stderr)
        return 1
    for rel in left:
        print(f"package: left out {rel.as_posix()}")

    dest.mkdir(parents=True, exist_ok=True)
    work = dest / f"wix-{version}"
    work.mkdir(exist_ok=True)
    stem = f"talvex-manager-{version}-x64"
    stage = dest / f"stage-{version}"
    stage_files(out, files, stage, dest / f"{stem}-symbols.zip")
    (stage / NOTICES).write_bytes(notices.encode("utf-8"))
    files = sorted(files + [NOTICES])
    if signer.enabled:
        signer.sign([stage / f for f in files if is_binary(f)])
    (work / "files.wxs").write_text(fragment(files))
    msi, archive = dest / f"{stem}.msi", dest / f"{stem}.zip"
    product_code = str(uuid.uuid5(NAMESPACE, "product:" + version)).upper()
    msi.unlink(missing_ok=True)
    command = [wixl, "-a", "x64", "-o", str(msi), "-D", f"Version={product_version}",
               "-D", f"ProductCode={product_code}", "-D", f"UpgradeCode={UPGRADE_CODE}",
               str(HERE / "talvex_manager.wxs"), str(work / "files.wxs")]
    # wixl finds the sources relative to the folder it runs in.
    result = subprocess.run(command, cwd=stage, capture_output=True, text=True)
    if result.returncode != 0 or not msi.exists():
        print(f"package: wixl failed:\n{result.stdout}{result.stderr}", file=sys.stderr)
        return 1
    add_lock_permissions(msi, work)
    if signer.enabled:
        signer.sign([msi])
    make_zip(stage, files, archive, "TALVEX Terminal Bridge")
    (dest / f"{stem}.files.txt").write_text("".join(f.as_posix() + "\n" for f in files))
    print(f"package: {msi} ({msi.stat().st_size} bytes), ProductVersion {product_version}"
          f"{', signed' if signer.enabled else ''}")
    print(f"package: {archive} ({archive.stat().st_size} bytes), {len(files)} files")
    if signer.warning():
        print(f"package: {signer.warning()}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
