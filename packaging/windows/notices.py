"""THIRD-PARTY-NOTICES.txt for the Windows package, built from the licence files of the packages the parts came
from (Debian's copyright files, the npm packages' LICENSE, the fonts' own name tables).

Every shipped file must belong to our own program or to a component below, every static library linked into a
shipped binary must be a component, and every component's licence files must be readable; otherwise packaging
stops, so a new part is never shipped without its notice.
"""
import re
from dataclasses import dataclass, field
from pathlib import Path

DOC = Path("/usr/share/doc")
LICENSES = Path("/usr/share/common-licenses")
ZIP_LICENSES = Path("/opt/talvex-zip-mingw/share/licenses")
FONTS = Path("/opt/talvex-fonts")

# Ours: the manager, its engine and plug-ins, the command-line companion, the application and its logo.
OWN_FILES = re.compile(r"^(talvex_manager\.exe|talvexctl\.exe|talvex_engine\.dll|\w+_plugin\.dll|data/app\.so|"
                       r"data/engine_assets/images/logo\.svg|THIRD-PARTY-NOTICES\.txt)$")

QT_NOTE = """\
Qt is licensed under the GNU Lesser General Public License version 3 (LGPL-3.0-only); its text and the GNU General
Public License version 3 it builds on follow below. Qt 6.4.2 is used unmodified, as shared libraries: the files
Qt6*.dll beside talvex_manager.exe and the plug-ins in the folders platforms, imageformats and iconengines. You may
replace them with your own build of Qt 6.4 (same compiler: MinGW-w64 GCC 12, posix threads, x86_64) and the
manager will load yours.
The exact source of these libraries: qtbase is Debian's source package qt6-base, version 6.4.2+dfsg-10 (Debian 12
"bookworm": "apt-get source qt6-base=6.4.2+dfsg-10", also kept at snapshot.debian.org), and qtsvg is its upstream
release tag v6.4.2 (code.qt.io/qt/qtsvg.git); the scripts and configuration that built them for Windows are kept
with the build tools of this product. qtbase bundles zlib, libpng, libjpeg, PCRE2, HarfBuzz and FreeType; Debian's
copyright file below lists their authors and licences."""


@dataclass
class Component:
    name: str
    licence: str
    texts: list  # (heading, Path or callable giving text)
    claims: str = ""  # shipped files of this component (regex on the path), if any
    static_libraries: tuple = ()  # file names of the static libraries it is linked as
    header_only: bool = False  # compiled into our binaries from its headers
    note: str = ""
    problems: list = field(default_factory=list)


def debian(package):
    return (f"Debian's copyright file of {package}", DOC / package / "copyright")


def common(name):
    return (f"{name}", LICENSES / name)


def npm(root, package):
    return (f"LICENSE of the npm package {package}", root / "node_modules" / package / "LICENSE")


def debian_section(package, licence):
    """One licence paragraph of a Debian copyright file (its full text), without the leading space and dots."""
    path = DOC / package / "copyright"

    def text():
        content = path.read_text(errors="replace")
        found = re.search(rf"^License:\s*{re.escape(licence)}\s*\n((?:[ \t].*\n?)+)", content, re.M)
        if not found:
            raise ValueError(f"no License: {licence} paragraph in {path}")
        return "\n".join("" if line.strip() == "." else line[1:] for line in found.group(1).splitlines())

    return (f"SIL Open Font License 1.1 (from Debian's {package} copyright file)", text)


def font_names(path):
    """The copyright, licence and designer entries of a font's name table."""

    def text():
        from fontTools.ttLib import TTFont  # python3-fonttools
        names = TTFont(str(path))["name"]
        lines = []
        for label, number in (("Copyright", 0), ("Designer", 9), ("Licence", 13), ("Licence URL", 14)):
            entry = names.getDebugName(number)
            if entry:
                lines.append(f"{label}: {entry}")
        if not lines:
            raise ValueError(f"{path} has no copyright or licence in its name table")
        return "\n".join(lines)

    return (f"From the font's own name table ({path.name})", text)


def components(root, out):
    fonts = sorted(out.glob("data/engine_assets/fonts/PlusJakartaSans_*.ttf"))
    jakarta = fonts[0] if fonts else out / "data/engine_assets/fonts/PlusJakartaSans_400Regular.ttf"
    return [
        Component("Qt 6.4.2 (Qt Core, Gui, Widgets, Network, Svg and their plug-ins)", "LGPL-3.0-only",
                  [debian("libqt6core6"), debian("libqt6svg6"), common("LGPL-3"), common("GPL-3")],
                  claims=r"^(Qt6\w+\.dll|(platforms|imageformats|iconengines|styles|tls|networkinformation)/.*)$",
                  note=QT_NOTE),
        Component("GCC runtime libraries of MinGW-w64 GCC 12 (libstdc++, libgcc)",
                  "GPL-3.0-or-later WITH GCC-exception-3.1",
                  [debian("gcc-mingw-w64-x86-64-posix-runtime")], claims=r"^(libstdc\+\+-6|libgcc_s_seh-1)\.dll$"),
        Component("MinGW-w64 winpthreads", "MIT and BSD-3-Clause (see below)", [debian("mingw-w64-x86-64-dev")],
                  claims=r"^libwinpthread-1\.dll$"),
        Component("QCoro 0.8.0", "MIT", [debian("libqcoro6core0")],
                  static_libraries=("libQCoro6Core.a", "libQCoro6Network.a")),
        Component("QR Code generator library (qrcodegen) 1.8.0", "MIT", [debian("libqrcodegencpp-dev")],
                  static_libraries=("libqrcodegencpp.a",)),
        Component("libzip 1.7.3 (the support bundle's zip)", "BSD-3-Clause",
                  [("libzip's LICENSE, from the prefix scripts/setup.sh unpacks", ZIP_LICENSES / "libzip" / "LICENSE")],
                  static_libraries=("libzip.a",)),
        Component("zlib 1.2.13", "Zlib", [("zlib's LICENSE, from the same prefix", ZIP_LICENSES / "zlib" / "LICENSE")],
                  static_libraries=("libz.a",)),
        Component("JSON for Modern C++ (nlohmann-json) 3.11", "MIT", [debian("nlohmann-json3-dev")],
                  header_only=True),
        Component("Plus Jakarta Sans (Tokotype)", "OFL-1.1",
                  [font_names(jakarta), debian_section("fonts-noto-color-emoji", "SIL-1.1"),
                   npm(root, "@expo-google-fonts/plus-jakarta-sans")],
                  claims=r"^data/engine_assets/fonts/PlusJakartaSans_\w+\.ttf$"),
        Component("Material Design icons by Google (round set)", "Apache-2.0",
                  [npm(root, "@material-design-icons/svg")], claims=r"^data/engine_assets/icons/\w+\.svg$"),
        Component("Symbola by George Douros (a subset: the check mark, cross and warning sign)",
                  "free for any use (see below)",
                  [("Debian's copyright file of fonts-symbola", FONTS / "fonts-symbola.copyright")],
                  claims=r"^data/engine_assets/fonts/TalvexSymbols\.ttf$"),
    ]


def static_libraries(build):
    """File names of the static libraries from outside the build tree linked into the shipped binaries."""
    ninja = build / "build.ninja"
    if not ninja.exists():
        return set()
    found = set()
    for path in re.findall(r"(\S+\.a)\b", ninja.read_text(errors="replace")):
        name = Path(path).name
        if not Path(path).is_absolute() or str(Path(path)).startswith(str(build)):
            continue  # our own libraries
        if name.startswith(("libQt6", "libmingw", "libgcc", "libstdc", "libkernel", "libuser", "libadvapi",
                            "libshell", "libole", "libuuid", "libws2", "libversion")):
            continue  # import libraries of DLLs, whose files are checked themselves
        found.add(name)
    return found


def build_notices(root, out, files, build, product):
    """(text, problems): the notices file for `files` (paths relative to `out`) and what keeps it from being
    complete."""
    parts = components(root, out)
    problems = []
    for f in files:
        rel = f.as_posix()
        if OWN_FILES.match(rel):
            continue
        if not any(c.claims and re.match(c.claims, rel) for c in parts):
            problems.append(f"{rel} is shipped but no third-party notice covers it")
    known = {lib for c in parts for lib in c.static_libraries}
    for lib in sorted(static_libraries(build) - known):
        problems.append(f"{lib} is linked into a shipped binary but no third-party notice covers it")

    sections = []
    for c in parts:
        shipped = [f.as_posix() for f in files if c.claims and re.match(c.claims, f.as_posix())]
        if c.claims and not shipped:
            continue  # not part of this package
        body = [c.name, "=" * len(c.name), f"Licence: {c.licence}"]
        if shipped:
            body.append("Files: " + ", ".join(shipped))
        elif c.static_libraries:
            body.append("Linked into data/app.so and talvexctl.exe")
        elif c.header_only:
            body.append("Compiled into data/app.so and talvexctl.exe from its headers")
        if c.note:
            body += ["", c.note]
        for heading, source in c.texts:
            try:
                text = source() if callable(source) else Path(source).read_text(errors="replace")
            except (OSError, ValueError, ImportError) as error:
                problems.append(f"{c.name}: licence text missing ({error})")
                continue
            body += ["", f"--- {heading} ---", text.rstrip()]
        sections.append("\n".join(body))
    head = (f"{product}: third-party notices\n\nThis package contains the following parts made by others, each "
            "under its own licence, given in full below.\n")
    text = head + "\n\n" + "\n\n\n".join(sections) + "\n"
    return text.replace("\r\n", "\n").replace("\n", "\r\n"), problems
