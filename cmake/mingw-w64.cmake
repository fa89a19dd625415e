# Cross build for Windows with mingw-w64 (posix threads) on Debian.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_DLLTOOL x86_64-w64-mingw32-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Qt 6, QCoro, qrcodegen and nlohmann-json built for mingw-w64 (scripts/setup.sh unpacks them to this prefix).
# Without it only the plain Win32 pieces build: the host, its plug-ins and its test rig.
if(NOT DEFINED TALVEX_QT_MINGW_PREFIX)
  if(DEFINED ENV{TALVEX_QT_MINGW_PREFIX})
    set(TALVEX_QT_MINGW_PREFIX "$ENV{TALVEX_QT_MINGW_PREFIX}")
  else()
    set(TALVEX_QT_MINGW_PREFIX /opt/talvex-qt6-mingw)
  endif()
endif()
if(EXISTS ${TALVEX_QT_MINGW_PREFIX}/lib/cmake/Qt6/Qt6Config.cmake)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TALVEX_QT_MINGW_PREFIX})
  list(PREPEND CMAKE_PREFIX_PATH ${TALVEX_QT_MINGW_PREFIX}/lib/cmake)
  # Packages must come from the Windows prefix, never from the build machine's Linux Qt.
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  # moc, rcc and uic are the build machine's own, of the same Qt version.
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
  set(TALVEX_QT_MINGW_PREFIX ${TALVEX_QT_MINGW_PREFIX} CACHE PATH "Qt 6 for mingw-w64")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVEX_QT_MINGW_PREFIX)

# Static zlib and libzip for mingw-w64 (the support bundle), unpacked by scripts/setup.sh.
if(NOT DEFINED TALVEX_ZIP_MINGW_PREFIX)
  set(TALVEX_ZIP_MINGW_PREFIX /opt/talvex-zip-mingw)
endif()
if(EXISTS ${TALVEX_ZIP_MINGW_PREFIX}/lib/cmake/libzip/libzip-config.cmake)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TALVEX_ZIP_MINGW_PREFIX})
  list(PREPEND CMAKE_PREFIX_PATH ${TALVEX_ZIP_MINGW_PREFIX}/lib/cmake)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVEX_ZIP_MINGW_PREFIX)

# The GCC runtime and winpthread go into each binary of ours, so the host and the plug-ins run without the
# toolchain's DLLs; Qt's own DLLs bring theirs, shipped beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
