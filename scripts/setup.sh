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
  wine wine64 clang-14 libclang-rt-14-dev
  chromium
  procps time hyperfine python3 libxcb-damage0-dev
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
echo "setup: done"
