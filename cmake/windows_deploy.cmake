# Puts what the Windows program needs at run time beside it in ${TALVEX_OUT_DIR}, the way Qt's deployment lays it
# out: Qt's DLLs and the GCC runtime they were built with next to the program (the engine binds them at load
# time, and Windows looks for load-time dependencies in the program's folder), Qt's plug-ins in their
# sub-folders, which Qt searches under the program's folder.
get_target_property(_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT _qt_core_dll)
  get_target_property(_qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(_qt_bin ${_qt_core_dll} DIRECTORY)
get_filename_component(_qt_prefix ${_qt_bin} DIRECTORY)

set(TALVEX_QT_RUNTIME_DLLS Qt6Core Qt6Gui Qt6Widgets Qt6Network Qt6Svg)
# platforms: the native window system; imageformats and iconengines: the SVG logo and icons.
set(TALVEX_QT_PLUGINS platforms/qwindows imageformats/qsvg iconengines/qsvgicon)

set(_deploy_outputs)
macro(_talvex_deploy source destination)
  add_custom_command(OUTPUT ${destination}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${destination}
    DEPENDS ${source} VERBATIM)
  list(APPEND _deploy_outputs ${destination})
endmacro()

foreach(_dll IN LISTS TALVEX_QT_RUNTIME_DLLS)
  _talvex_deploy(${_qt_bin}/${_dll}.dll ${TALVEX_OUT_DIR}/${_dll}.dll)
endforeach()
foreach(_plugin IN LISTS TALVEX_QT_PLUGINS)
  _talvex_deploy(${_qt_prefix}/plugins/${_plugin}.dll ${TALVEX_OUT_DIR}/${_plugin}.dll)
endforeach()

# The GCC runtime of the compiler in use (Qt's DLLs link it dynamically).
foreach(_runtime libstdc++-6 libgcc_s_seh-1 libwinpthread-1)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_runtime}.dll
                  OUTPUT_VARIABLE _found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_found}" OR NOT EXISTS "${_found}")
    find_file(_found_${_runtime} ${_runtime}.dll PATHS /usr/x86_64-w64-mingw32/lib ENV PATH NO_CMAKE_FIND_ROOT_PATH)
    set(_found ${_found_${_runtime}})
  endif()
  if(NOT EXISTS "${_found}")
    message(FATAL_ERROR "${_runtime}.dll of the mingw-w64 toolchain not found")
  endif()
  _talvex_deploy(${_found} ${TALVEX_OUT_DIR}/${_runtime}.dll)
endforeach()

add_custom_target(talvex_windows_deploy ALL DEPENDS ${_deploy_outputs})
