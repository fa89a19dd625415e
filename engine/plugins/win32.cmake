# Plain Win32 back ends of the three native plug-ins: one DLL each, placed beside the host program, which
# binds them at load time.
if(NOT TARGET talvex_engine_api)
  add_library(talvex_engine_api INTERFACE)
  target_include_directories(talvex_engine_api INTERFACE ${CMAKE_SOURCE_DIR}/engine/include)
endif()

add_library(talvex_plugin_win32_support INTERFACE)
target_include_directories(talvex_plugin_win32_support INTERFACE ${CMAKE_CURRENT_LIST_DIR}/win32_support)
target_link_libraries(talvex_plugin_win32_support INTERFACE talvex_engine_api)
target_compile_definitions(talvex_plugin_win32_support INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                                  _WIN32_WINNT=0x0A00)
if(CMAKE_CROSSCOMPILING)
  # nlohmann-json is header-only and platform-neutral: the build machine's copy serves the cross compiler,
  # through a folder that exposes just that library.
  set(_talvex_json_include ${CMAKE_BINARY_DIR}/third_party_include)
  if(NOT EXISTS ${_talvex_json_include}/nlohmann/json.hpp)
    find_path(_talvex_json_header nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(MAKE_DIRECTORY ${_talvex_json_include})
    file(CREATE_LINK ${_talvex_json_header}/nlohmann ${_talvex_json_include}/nlohmann SYMBOLIC)
  endif()
  target_include_directories(talvex_plugin_win32_support SYSTEM INTERFACE ${_talvex_json_include})
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(talvex_plugin_win32_support INTERFACE nlohmann_json::nlohmann_json)
endif()

# talvex_add_win32_plugin(<name> <libraries...>): engine/plugins/<name>/win32/<name>_win32.cpp -> <name>_plugin.dll
function(talvex_add_win32_plugin name)
  add_library(${name}_plugin SHARED ${CMAKE_CURRENT_LIST_DIR}/${name}/win32/${name}_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/method_table.h ${CMAKE_CURRENT_LIST_DIR}/common/plugin_methods.h)
  target_include_directories(${name}_plugin PUBLIC ${CMAKE_CURRENT_LIST_DIR}/${name}/include)
  # window_fit.h, method_table.h, plugin_methods.h: what both back ends share (plain C++).
  target_include_directories(${name}_plugin PRIVATE ${CMAKE_CURRENT_LIST_DIR}/common)
  target_link_libraries(${name}_plugin PRIVATE talvex_plugin_win32_support talvex_engine_import ${ARGN})
  target_link_libraries(${name}_plugin INTERFACE talvex_engine_api)
  string(TOUPPER ${name} _upper)
  target_compile_definitions(${name}_plugin PRIVATE TALVEX_${_upper}_PLUGIN_BUILD)
  set_target_properties(${name}_plugin PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${TALVEX_OUT_DIR})
endfunction()

# Import library of the engine DLL, made from the C API's export list: the plug-ins and the host bind
# talvex_engine.dll by name, whichever build of the engine lies beside them.
if(NOT TARGET talvex_engine_import)
  set(_talvex_engine_def ${CMAKE_CURRENT_LIST_DIR}/win32_support/talvex_engine.def)
  set(_talvex_engine_implib ${CMAKE_BINARY_DIR}/libtalvex_engine_import.a)
  if(MSVC)
    set(_talvex_engine_implib ${CMAKE_BINARY_DIR}/talvex_engine_import.lib)
    set(_talvex_implib_command ${CMAKE_AR} /nologo /def:${_talvex_engine_def} /out:${_talvex_engine_implib} /machine:x64)
  else()
    set(_talvex_implib_command ${CMAKE_DLLTOOL} -d ${_talvex_engine_def} -D talvex_engine.dll -l ${_talvex_engine_implib})
  endif()
  add_custom_command(OUTPUT ${_talvex_engine_implib} COMMAND ${_talvex_implib_command}
    DEPENDS ${_talvex_engine_def} VERBATIM)
  add_custom_target(talvex_engine_implib DEPENDS ${_talvex_engine_implib})
  add_library(talvex_engine_import INTERFACE)
  add_dependencies(talvex_engine_import talvex_engine_implib)
  target_link_libraries(talvex_engine_import INTERFACE ${_talvex_engine_implib} talvex_engine_api)
endif()

talvex_add_win32_plugin(screen_info shcore)
talvex_add_win32_plugin(url_launcher shell32)
talvex_add_win32_plugin(window_manager ole32 uuid)
