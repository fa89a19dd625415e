#!/usr/bin/env bash
# Builds Qt 6.4.2 (base, svg), QCoro 0.8.0, qrcodegen 1.8.0 and nlohmann-json for mingw-w64 into
# /opt/talvex-qt6-mingw from Debian 12's source packages: the prefix the Windows build needs, for machines where
# the prebuilt archive is not at hand (scripts/setup.sh unpacks that one when it is). About an hour on two cores.
# Run as root on Debian 12. PREFIX, WORK and JOBS may be set.
set -euo pipefail
PREFIX=${PREFIX:-/opt/talvex-qt6-mingw}
WORK=${WORK:-/var/tmp/talvex-qt6-mingw-build}
JOBS=${JOBS:-$(nproc)}
host_cmake=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends cmake ninja-build g++-mingw-w64-x86-64-posix qt6-base-dev \
  qt6-base-dev-tools libwine-dev nlohmann-json3-dev dpkg-dev xz-utils >/dev/null
# The sources: Debian's own packages of the same versions.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
  apt-get update -qq
fi
mkdir -p "$WORK" "$PREFIX/lib/cmake"
cd "$WORK"
apt-get source --download-only qt6-base qt6-svg qcoro qr-code-generator >/dev/null

# The toolchain Qt's own CMake files chain to.
cat >"$PREFIX/lib/cmake/mingw-w64-x86_64-posix.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# qtbase. Debian's dfsg tarball lacks the Wacom tablet header the windows platform plug-in includes; Wine's
# copy (libwine-dev) serves.
[ -d qtbase-everywhere-src-6.4.2 ] || tar xJf qt6-base_6.4.2+dfsg.orig.tar.xz
wintab=qtbase-everywhere-src-6.4.2/src/3rdparty/wintab
if [ ! -f "$wintab/wintab.h" ]; then
  mkdir -p "$wintab"
  cp /usr/include/wine/wine/windows/wintab.h /usr/include/wine/wine/windows/pktdef.h "$wintab/"
fi
cmake -S qtbase-everywhere-src-6.4.2 -B build-qtbase -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PREFIX/lib/cmake/mingw-w64-x86_64-posix.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" "${host_cmake[@]}" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DBUILD_SHARED_LIBS=ON -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_openssl=OFF -DFEATURE_ssl=OFF -DFEATURE_schannel=OFF \
  -DFEATURE_vulkan=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_xml=ON -DFEATURE_network=ON -DFEATURE_testlib=ON \
  -DFEATURE_windeployqt=OFF -DFEATURE_androiddeployqt=OFF -DFEATURE_macdeployqt=OFF
cmake --build build-qtbase -j "$JOBS"
cmake --install build-qtbase

# qtsvg and QCoro against the installed Qt.
qt_toolchain="$PREFIX/lib/cmake/Qt6/qt.toolchain.cmake"
[ -d qtsvg-everywhere-src-6.4.2 ] || tar xJf qt6-svg_6.4.2.orig.tar.xz
cmake -S qtsvg-everywhere-src-6.4.2 -B build-qtsvg -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "${host_cmake[@]}" -DQT_BUILD_EXAMPLES=OFF \
  -DQT_BUILD_TESTS=OFF
cmake --build build-qtsvg -j "$JOBS"
cmake --install build-qtsvg
[ -d qcoro-0.8.0 ] || tar xzf qcoro_0.8.0.orig.tar.gz
cmake -S qcoro-0.8.0 -B build-qcoro -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" "${host_cmake[@]}" -DUSE_QT_VERSION=6 -DBUILD_TESTING=OFF \
  -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTQUICK=OFF \
  -DQCORO_WITH_QTWEBSOCKETS=OFF
cmake --build build-qcoro -j "$JOBS"
cmake --install build-qcoro

# qrcodegen's C++ library (its upstream header: Debian's Linux package patches a member in).
rm -rf qrcodegen && mkdir qrcodegen && tar xzf qr-code-generator_1.8.0.orig.tar.gz -C qrcodegen --strip-components=1
(cd qrcodegen/cpp && x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -c qrcodegen.cpp -o qrcodegen.obj &&
  x86_64-w64-mingw32-ar rcs libqrcodegencpp.a qrcodegen.obj)
mkdir -p "$PREFIX/include/qrcodegen"
cp qrcodegen/cpp/qrcodegen.hpp "$PREFIX/include/qrcodegen/"
cp qrcodegen/cpp/libqrcodegencpp.a "$PREFIX/lib/"

# nlohmann-json is header-only: Debian's copy with its CMake package.
mkdir -p "$PREFIX/include/nlohmann" "$PREFIX/share/cmake"
cp -r /usr/include/nlohmann/. "$PREFIX/include/nlohmann/"
cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
echo "Qt 6 for mingw-w64 installed in $PREFIX"
