"""The packaging script's rules: the installer's version, the third-party notices and the signing set-up."""
import os
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(os.environ.get("TALVEX_SOURCE", Path(__file__).resolve().parents[2]))
sys.path.insert(0, str(ROOT / "packaging" / "windows"))
import notices  # noqa: E402
from package import SETTINGS_FOLDER_SDDL, Signer, msi_version  # noqa: E402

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


class SettingsFolderRights(unittest.TestCase):
    def test_the_installer_and_the_manager_give_the_same_rights(self):
        header = (ROOT / "app/services/protected_folder.h").read_text()
        self.assertIn(f'"{SETTINGS_FOLDER_SDDL}"', header)


class Signing(unittest.TestCase):
    def test_without_a_certificate_nothing_is_signed(self):
        signer = Signer({})
        self.assertFalse(signer.enabled)
        self.assertIsNone(signer.problem())

    def test_a_certificate_that_is_not_there_stops_packaging(self):
        signer = Signer({"TALVEX_SIGN_PFX": "/nonexistent/cert.pfx", "TALVEX_SIGN_PASSWORD": "x"})
        self.assertTrue(signer.enabled)
        self.assertIn("names no file", signer.problem() or "")


if __name__ == "__main__":
    unittest.main()
