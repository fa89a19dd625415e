#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine (run as root).
# Idempotent: packages already present are skipped by apt; npm ci restores node_modules from the lockfile.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git curl ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libqt6svg6 qt6-image-formats-plugins
  qcoro-qt6-dev nlohmann-json3-dev libqrcodegencpp-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth x11-utils fonts-dejavu-core fonts-noto-color-emoji libx11-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools librsvg2-bin icoutils python3
  wine wine64 clang-14 libclang-rt-14-dev clang-format-14
  chromium
  procps time hyperfine python3 libxcb-damage0-dev
  xdotool tesseract-ocr tesseract-ocr-eng python3-pil python3-fonttools
  wixl msitools osslsigncode openssl
  libzip-dev unzip python3-prometheus-client
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Fonts and icons come from npm, pinned by the lockfile.
if [ ! -d "$here/node_modules/@material-design-icons/svg" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
# Symbola, for the few symbols the Windows program brings along, unpacked outside fontconfig's folders: installed,
# it would take over the emoji the Linux build draws with the colour emoji face.
# Its copyright file goes beside it, for the package's third-party notices.
symbola=/opt/talvex-fonts/Symbola_hint.ttf
if [ ! -f "$symbola" ] || [ ! -f /opt/talvex-fonts/fonts-symbola.copyright ]; then
  unpack=$(mktemp -d)
  chmod a+rwx "$unpack"  # apt downloads as its own user
  (cd "$unpack" && apt-get download fonts-symbola >/dev/null && dpkg-deb -x fonts-symbola_*.deb root)
  mkdir -p "$(dirname "$symbola")"
  cp "$(find "$unpack/root" -name Symbola_hint.ttf | head -n 1)" "$symbola"
  cp "$unpack/root/usr/share/doc/fonts-symbola/copyright" /opt/talvex-fonts/fonts-symbola.copyright
  rm -rf "$unpack"
fi

# Qt 6 for mingw-w64 (the Windows engine and application), prebuilt from the sources beside the archive;
# docs/windows.md says how to build the same prefix where that folder is missing.
qt_mingw_prefix=/opt/talvex-qt6-mingw
qt_mingw_archive="$here/../shared/toolchains/qt6-mingw/talvex-qt6-mingw-6.4.2.tar.xz"
if [ ! -f "$qt_mingw_prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  if [ -f "$qt_mingw_archive" ]; then
    echo "setup: unpacking Qt 6 for mingw-w64 into /opt"
    tar -C /opt -xJf "$qt_mingw_archive"
  else
    echo "setup: no Qt 6 for mingw-w64 ($qt_mingw_archive missing): the Windows build makes the host and plug-ins only"
  fi
fi
# Static zlib and libzip for mingw-w64 (the Windows build's support bundle), prebuilt like the Qt prefix; the
# README beside the archive says how to build the same prefix from Debian's sources.
zip_mingw_prefix=/opt/talvex-zip-mingw
zip_mingw_archive="$here/../shared/toolchains/zip-mingw/talvex-zip-mingw-1.7.3.tar.xz"
if [ ! -f "$zip_mingw_prefix/lib/cmake/libzip/libzip-config.cmake" ]; then
  if [ -f "$zip_mingw_archive" ]; then
    echo "setup: unpacking zlib and libzip for mingw-w64 into /opt"
    tar -C /opt -xJf "$zip_mingw_archive"
  else
    echo "setup: no libzip for mingw-w64 ($zip_mingw_archive missing): the Windows build has no support bundle"
  fi
fi
echo "setup: done"
