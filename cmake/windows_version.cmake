# The Windows programs' version: the project version and a build number, 1.1.8.<n> in the binaries' version
# blocks ("1.1.8+<n>" as text). A release build takes the number from TALVEX_BUILD_NUMBER in the environment
# (a CI run number, say); a development build keeps the last one configured, 1 at first. The installer's
# ProductVersion carries it in its third field (packaging/windows/package.py), so it must stay below 1000.
if(DEFINED ENV{TALVEX_BUILD_NUMBER})
  set(TALVEX_BUILD_NUMBER "$ENV{TALVEX_BUILD_NUMBER}" CACHE STRING "Build number of the Windows programs' version (1.1.8+<n>)" FORCE)
else()
  set(TALVEX_BUILD_NUMBER 1 CACHE STRING "Build number of the Windows programs' version (1.1.8+<n>)")
endif()
if(NOT TALVEX_BUILD_NUMBER MATCHES "^[0-9]+$" OR TALVEX_BUILD_NUMBER GREATER 999)
  message(FATAL_ERROR "TALVEX_BUILD_NUMBER must be a whole number from 0 to 999, not '${TALVEX_BUILD_NUMBER}'")
endif()
if(PROJECT_VERSION_PATCH GREATER 64)
  message(FATAL_ERROR "The installer's version has room for patch versions up to 64 (1000 builds each)")
endif()
set(TALVEX_COMPANY "Norvane Cloud")
set(TALVEX_COPYRIGHT "Copyright (C) 2026 Norvane Cloud. All rights reserved.")
set(TALVEX_VERSION_TEXT "${PROJECT_VERSION}+${TALVEX_BUILD_NUMBER}")
set(TALVEX_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${TALVEX_BUILD_NUMBER}")
