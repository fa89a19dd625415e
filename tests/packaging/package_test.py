"""The packaging script's rules: the installer's version, the third-party notices, the tables added to the MSI
by hand and the signing set-up."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(os.environ.get("TALVEX_SOURCE", Path(__file__).resolve().parents[2]))
sys.path.insert(0, str(ROOT / "packaging" / "windows"))
import notices  # noqa: E402
import package  # noqa: E402
from package import SETTINGS_FOLDER_DACL, SETTINGS_FOLDER_SDDL, Signer, msi_version  # noqa: E402

FONT = ROOT / "node_modules/@expo-google-fonts/plus-jakarta-sans/400Regular/PlusJakartaSans_400Regular.ttf"
# A package as the build lays it out: ours, Qt, the GCC runtime, fonts and icons.
SHIPPED = ["talvex_manager.exe", "talvexctl.exe", "talvex_engine.dll", "window_manager_plugin.dll", "Qt6Core.dll",
           "Qt6Svg.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "platforms/qwindows.dll",
           "imageformats/qsvg.dll", "data/app.so", "data/engine_assets/images/logo.svg",
           "data/engine_assets/icons/print.svg", "data/engine_assets/fonts/PlusJakartaSans_400Regular.ttf",
           "data/engine_assets/fonts/TalvexSymbols.ttf"]


def version_key(text):
    return tuple(int(p) for p in text.split("."))


class InstallerVersion(unittest.TestCase):
    def test_the_build_number_reaches_the_three_fields_windows_installer_compares(self):
        for version, expected in (("1.1.8.1", "1.1.8001"), ("1.1.8.2", "1.1.8002"), ("1.1.9.0", "1.1.9000"),
                                  ("1.1.8.999", "1.1.8999"), ("2.0.64.999", "2.0.64999"), ("1.1.0.0", "1.1.0")):
            with self.subTest(version=version):
                self.assertEqual(msi_version(version), expected)

    def test_newer_builds_and_releases_compare_higher(self):
        order = ["1.1.8.1", "1.1.8.2", "1.1.8.10", "1.1.8.999", "1.1.9.0", "1.1.9.1", "1.2.0.1", "2.0.0.0"]
        products = [version_key(msi_version(v)) for v in order]
        self.assertEqual(products, sorted(set(products)))

    def test_versions_that_do_not_fit_are_refused(self):
        for version in ("1.1.8.1000", "1.1.65.0", "256.0.0.1", "1.256.0.1"):
            with self.subTest(version=version), self.assertRaises(ValueError):
                msi_version(version)


@unittest.skipUnless(FONT.exists(), "node_modules is missing (scripts/setup.sh)")
class ThirdPartyNotices(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.out, self.build = self.folder / "out", self.folder / "build"
        for rel in SHIPPED:
            (self.out / rel).parent.mkdir(parents=True, exist_ok=True)
            if rel.endswith("PlusJakartaSans_400Regular.ttf"):
                shutil.copy(FONT, self.out / rel)
            else:
                (self.out / rel).write_bytes(b"x")
        self.build.mkdir()
        (self.build / "build.ninja").write_text(
            f"  LINK_LIBRARIES = app/libtalvex_core.a  /opt/talvex-qt6-mingw/lib/libQCoro6Core.a "
            f"/opt/talvex-qt6-mingw/lib/libqrcodegencpp.a  /opt/talvex-qt6-mingw/lib/libQt6Widgets.a "
            f"{self.build}/app/libtalvex_ui.a\n")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def make(self, files):
        return notices.build_notices(ROOT, self.out, [Path(f) for f in files], self.build, "Product")

    def test_every_component_has_its_licence_text(self):
        text, problems = self.make(SHIPPED)
        self.assertEqual(problems, [])
        for expected in ("Qt 6.4.2", "GNU LESSER GENERAL PUBLIC LICENSE", "Version 3, 29 June 2007",
                         "6.4.2+dfsg-10", "replace them", "GCC runtime", "winpthreads", "QCoro 0.8.0", "qrcodegen",
                         "nlohmann-json", "Plus Jakarta Sans", "SIL OPEN FONT LICENSE Version 1.1",
                         "Apache License", "Symbola", "Fonts are free for any use"):
            self.assertTrue(expected in text, f"{expected!r} missing from the notices")
        self.assertTrue("\r\n" in text and "\n" not in text.replace("\r\n", ""), "Windows line ends throughout")

    def test_a_component_not_shipped_is_left_out(self):
        text, problems = self.make([f for f in SHIPPED if "Symbols" not in f])
        self.assertEqual(problems, [])
        self.assertFalse("Symbola" in text, "Symbola is named though not shipped")

    def test_a_shipped_file_without_a_notice_stops_packaging(self):
        for extra in ("libssl-3-x64.dll", "data/engine_assets/fonts/Other.ttf", "data/engine_assets/sounds/beep.wav"):
            with self.subTest(extra=extra):
                (self.out / extra).parent.mkdir(parents=True, exist_ok=True)
                (self.out / extra).write_bytes(b"x")
                _, problems = self.make(SHIPPED + [extra])
                self.assertEqual(problems, [f"{extra} is shipped but no third-party notice covers it"])

    def test_a_linked_static_library_without_a_notice_stops_packaging(self):
        with open(self.build / "build.ninja", "a") as ninja:
            ninja.write("  LINK_LIBRARIES = /usr/x86_64-w64-mingw32/lib/libzstd.a\n")
        _, problems = self.make(SHIPPED)
        self.assertEqual(problems, ["libzstd.a is linked into a shipped binary but no third-party notice covers it"])

    def test_a_missing_licence_file_stops_packaging(self):
        saved = notices.FONTS
        notices.FONTS = self.folder / "no-fonts"
        try:
            _, problems = self.make(SHIPPED)
        finally:
            notices.FONTS = saved
        self.assertEqual(len(problems), 1)
        self.assertIn("Symbola", problems[0])


# Columns of the tables the build adds to the MSI by hand, as the Windows Installer documentation gives them (name
# and type, in an archive file's notation: s/S string, l/L localizable string, the number its length, 0 unlimited;
# capital: may be empty). Windows Installer finds a table's columns by name.
DOCUMENTED_TABLES = {
    "MsiLockPermissionsEx": [("MsiLockPermissionsEx", "s72"), ("LockObject", "s72"), ("Table", "s32"),
                             ("SDDLText", "l0"), ("Condition", "S255")],
}
# The smallest installer wixl makes: one folder with a CreateFolder row.
SMALL_WXS = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="6F1C4B2A-8E3D-4C55-9B71-2D0A7E5C9F30" Name="T" Language="1033" Version="1.0.0" Manufacturer="M"
           UpgradeCode="6F1C4B2A-8E3D-4C55-9B71-2D0A7E5C9F31">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"/>
    <Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="CommonAppDataFolder">
      <Directory Id="SETTINGSDIR" Name="S"><Directory Id="LOGSDIR" Name="logs"/></Directory></Directory>
      <Directory Id="ProgramFiles64Folder"><Directory Id="INSTALLDIR" Name="I"/></Directory></Directory>
    <Feature Id="F" Level="1"/>
  </Product>
</Wix>
"""


def msi_tables(msi):
    text = subprocess.run(["msiinfo", "tables", str(msi)], capture_output=True, text=True, check=True).stdout
    return set(text.split())


def table_definition(msi, table):
    """(column names, column types, key columns) of a table as msiinfo exports it."""
    text = subprocess.run(["msiinfo", "export", str(msi), table], capture_output=True, text=True, check=True).stdout
    names, types, keys = text.split("\r\n" if "\r\n" in text else "\n")[:3]
    return names.split("\t"), types.split("\t"), keys.split("\t")


def documented_mismatches(msi, table):
    """What differs between a table in `msi` and its documented columns; empty when it is as documented."""
    if table not in DOCUMENTED_TABLES:
        return [f"{table} is added by hand but has no documented columns here"]
    names, types, _ = table_definition(msi, table)
    actual, expected = list(zip(names, types)), DOCUMENTED_TABLES[table]
    if actual == expected:
        return []
    return [f"{table}: columns {actual}, documented {expected}"]


@unittest.skipUnless(shutil.which("wixl") and shutil.which("msibuild") and shutil.which("msiinfo"),
                     "msitools is missing (scripts/setup.sh)")
class AddedTables(unittest.TestCase):
    """Every table the build adds to wixl's MSI by hand has the columns Windows Installer documents: wine's
    msiexec ignores them, so only the table definitions show a wrong one."""

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        (self.folder / "small.wxs").write_text(SMALL_WXS)
        self.msi = self.folder / "small.msi"
        subprocess.run(["wixl", "-a", "x64", "-o", str(self.msi), str(self.folder / "small.wxs")], check=True,
                       capture_output=True)
        self.wixl_tables = msi_tables(self.msi)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_the_packagers_tables_have_the_documented_columns(self):
        package.add_lock_permissions(self.msi, self.folder)
        added = msi_tables(self.msi) - self.wixl_tables
        self.assertEqual(added, set(package.ADDED_TABLES), "tables added by hand")
        for table in sorted(added):
            with self.subTest(table=table):
                self.assertEqual(documented_mismatches(self.msi, table), [])
                self.assertEqual(table_definition(self.msi, table)[2], [table, "MsiLockPermissionsEx"],
                                 "key: the row's identifier")

    def test_the_built_package_has_the_documented_columns(self):
        """The MSI scripts/build.sh made from this checkout, when there is one."""
        built = sorted((ROOT / "build" / "package").glob("talvex-manager-*-x64.msi"),
                       key=lambda p: p.stat().st_mtime)
        if not built:
            self.skipTest("no MSI in build/package (scripts/build.sh dev makes one)")
        tables = msi_tables(built[-1])
        for table in sorted(set(DOCUMENTED_TABLES) | (tables & set(package.ADDED_TABLES))):
            with self.subTest(table=table):
                self.assertIn(table, tables)
                self.assertEqual(documented_mismatches(built[-1], table), [])

    def test_a_column_that_differs_from_the_documentation_is_found(self):
        idt = self.folder / "wrong.idt"
        idt.write_bytes(b"MsiLockPermissionsEx\tLockObject\tTable\tSDDL\tCondition\r\n"
                        b"s72\ts72\ts32\tl255\tS255\r\nMsiLockPermissionsEx\tMsiLockPermissionsEx\r\n")
        subprocess.run(["msibuild", str(self.msi), "-i", str(idt)], check=True, capture_output=True)
        self.assertEqual(len(documented_mismatches(self.msi, "MsiLockPermissionsEx")), 1)

    def test_a_row_that_does_not_fit_the_columns_is_refused(self):
        for row in (("a", "b", "c", "d"), ("a", "b", "c", "D:P(A;;FA;;;SY)\t", "")):
            with self.subTest(row=row), self.assertRaises(ValueError):
                package.idt_text("MsiLockPermissionsEx", [row])


class SettingsFolderRights(unittest.TestCase):
    def test_the_installer_and_the_manager_give_the_same_rights(self):
        header = (ROOT / "app/services/settings/protected_folder.h").read_text()
        self.assertIn(f'"{SETTINGS_FOLDER_DACL}"', header)

    def test_the_installer_makes_system_the_owner_and_takes_the_owners_implicit_rights(self):
        self.assertTrue(SETTINGS_FOLDER_SDDL.startswith("O:SYD:P("), SETTINGS_FOLDER_SDDL)
        # OWNER RIGHTS with reading the permissions only: no implicit WRITE_DAC for whoever owns a file in it.
        self.assertIn("(A;OICI;RC;;;OW)", SETTINGS_FOLDER_SDDL)


# osslsigncode as far as the packager uses it: reads -in, writes the signed copy to -out (a new file), records
# whether a timestamp server (-ts) was named; exit code 1 with its message when the input is no PE file.
FAKE_OSSLSIGNCODE = """#!/usr/bin/env python3
import sys
args = sys.argv[1:]
value = lambda flag: args[args.index(flag) + 1] if flag in args else None
try:
    data = open(value("-in"), "rb").read()
except OSError as error:
    print(f"Failed to open file: {error}", file=sys.stderr)
    sys.exit(1)
if not data.startswith(b"MZ"):
    print("Unrecognized file type", file=sys.stderr)
    sys.exit(1)
open(value("-out"), "xb").write(data + b"|signed|" + (b"ts=" + value("-ts").encode() if value("-ts") else b"no-ts"))
print("Succeeded")
"""


class Signing(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(dir=ROOT / "build")) if (ROOT / "build").is_dir() \
            else Path(tempfile.mkdtemp())
        self.tool = self.folder / "osslsigncode"
        self.tool.write_text(FAKE_OSSLSIGNCODE)
        self.tool.chmod(0o755)
        self.pfx = self.folder / "cert.pfx"
        self.pfx.write_bytes(b"pfx")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def signer(self, **env):
        signer = Signer({"TALVEX_SIGN_PFX": str(self.pfx), "TALVEX_SIGN_PASSWORD": "x", **env})
        signer.tool = str(self.tool)
        return signer

    def test_without_a_certificate_nothing_is_signed(self):
        signer = Signer({})
        self.assertFalse(signer.enabled)
        self.assertIsNone(signer.problem())
        self.assertIsNone(signer.warning())

    def test_a_certificate_that_is_not_there_stops_packaging(self):
        signer = Signer({"TALVEX_SIGN_PFX": "/nonexistent/cert.pfx", "TALVEX_SIGN_PASSWORD": "x",
                         "TALVEX_SIGN_TIMESTAMP_URL": "http://ts.example"})
        self.assertTrue(signer.enabled)
        self.assertIn("names no file", signer.problem() or "")

    def test_signing_without_a_timestamp_server_is_refused_unless_a_test_asks_for_it(self):
        cases = (({}, "TALVEX_SIGN_TIMESTAMP_URL is not set", None),
                 ({"TALVEX_SIGN_WITHOUT_TIMESTAMP": "yes"}, "TALVEX_SIGN_TIMESTAMP_URL is not set", None),
                 ({"TALVEX_SIGN_WITHOUT_TIMESTAMP": "1"}, None, "WITHOUT a timestamp"),
                 ({"TALVEX_SIGN_TIMESTAMP_URL": "http://ts.example"}, None, None))
        for env, problem, warning in cases:
            with self.subTest(env=env):
                signer = self.signer(**env)
                if problem is None:
                    self.assertIsNone(signer.problem())
                else:
                    self.assertIn(problem, signer.problem() or "")
                if warning is None:
                    self.assertIsNone(signer.warning())
                else:
                    self.assertIn(warning, signer.warning() or "")

    def test_signing_works_when_the_temporary_folder_is_another_file_system(self):
        """The signed file is written beside its target: a rename from a tmpfs /tmp fails with EXDEV."""
        other = Path("/dev/shm")
        if not other.is_dir() or other.stat().st_dev == self.folder.stat().st_dev:
            self.skipTest("no second file system for the temporary folder")
        scratch = Path(tempfile.mkdtemp(dir=other))
        saved = tempfile.tempdir
        tempfile.tempdir = str(scratch)
        try:
            targets = [self.folder / "talvex_manager.exe", self.folder / "platforms" / "qwindows.dll"]
            for target in targets:
                target.parent.mkdir(exist_ok=True)
                target.write_bytes(b"MZ " + target.name.encode())
                target.chmod(0o755)
            self.signer(TALVEX_SIGN_TIMESTAMP_URL="http://ts.example").sign(targets)
            for target in targets:
                self.assertEqual(target.read_bytes(), b"MZ " + target.name.encode() + b"|signed|ts=http://ts.example")
                self.assertEqual(target.stat().st_mode & 0o777, 0o755)
                self.assertEqual(sorted(p.name for p in target.parent.iterdir() if "signing" in p.name), [])
        finally:
            tempfile.tempdir = saved
            shutil.rmtree(scratch)

    def test_a_failed_signing_stops_packaging_and_leaves_the_file(self):
        target = self.folder / "app.so"
        target.write_bytes(b"ELF")
        with self.assertRaises(SystemExit) as stopped:
            self.signer(TALVEX_SIGN_TIMESTAMP_URL="http://ts.example").sign([target])
        self.assertIn("signing app.so failed", str(stopped.exception))
        self.assertIn("Unrecognized file type", str(stopped.exception))
        self.assertEqual(target.read_bytes(), b"ELF")
        self.assertFalse((self.folder / "app.so.signing").exists())


if __name__ == "__main__":
    unittest.main()
