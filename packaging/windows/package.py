#!/usr/bin/env python3
"""Makes the Windows installer (MSI, with msitools' wixl) and the portable zip from the mingw build folder.

  package.py [--build build/mingw] [--dest build/package] [--version 1.1.8.1]

The file list is read from <build>/out at packaging time: the programs and DLLs beside the manager, Qt's
plug-in folders, data/app.so and data/engine_assets. Anything else there (a settings file saved beside the
program, logs, import libraries) is left out and named. Every DLL a packaged binary binds must be packaged or
be part of Windows, and every DLL beside the program must be bound by something, so a new dependency is never
forgotten and a stale one never shipped.
"""
import argparse
import hashlib
import re
import shutil
import subprocess
import sys
import uuid
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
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
    parser.add_argument("--dest", default=str(root / "build" / "package"), help="where the MSI and the zip go")
    parser.add_argument("--version", help="four-part version (default: the build's, e.g. 1.1.8.1)")
    args = parser.parse_args()

    build, dest = Path(args.build).resolve(), Path(args.dest).resolve()
    out = build / "out"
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

    files, left = packaged_files(out)
    problems = check_dependencies(out, files)
    if problems:
        for p in problems:
            print(f"package: {p}", file=sys.stderr)
        return 1
    for rel in left:
        print(f"package: left out {rel.as_posix()}")

    dest.mkdir(parents=True, exist_ok=True)
    work = dest / f"wix-{version}"
    work.mkdir(exist_ok=True)
    (work / "files.wxs").write_text(fragment(files))
    stem = f"talvex-manager-{version}-x64"
    msi, archive = dest / f"{stem}.msi", dest / f"{stem}.zip"
    product_code = str(uuid.uuid5(NAMESPACE, "product:" + version)).upper()
    command = [wixl, "-a", "x64", "-o", str(msi), "-D", f"Version={version}", "-D", f"ProductCode={product_code}",
               "-D", f"UpgradeCode={UPGRADE_CODE}", str(HERE / "talvex_manager.wxs"), str(work / "files.wxs")]
    # wixl finds the sources relative to the folder it runs in.
    result = subprocess.run(command, cwd=out, capture_output=True, text=True)
    if result.returncode != 0 or not msi.exists():
        print(f"package: wixl failed:\n{result.stdout}{result.stderr}", file=sys.stderr)
        return 1
    make_zip(out, files, archive, "TALVEX Terminal Bridge")
    (dest / f"{stem}.files.txt").write_text("".join(f.as_posix() + "\n" for f in files))
    print(f"package: {msi} ({msi.stat().st_size} bytes)")
    print(f"package: {archive} ({archive.stat().st_size} bytes), {len(files)} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
