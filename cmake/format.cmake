# `format` rewrites every tracked C and C++ file with the committed .clang-format; `format-check` only reports
# the files it would change and fails when there are any. Both ask git for the file list when they run, so a new
# file needs no edit here. Without clang-format both targets fail and say so.
#
# Included from the top-level CMakeLists.txt, or run as a script:
#   cmake -DTALVEX_CLANG_FORMAT=... -DTALVEX_FORMAT_MODE=fix|check -P cmake/format.cmake   (from the source root)

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT TALVEX_CLANG_FORMAT)
    message(FATAL_ERROR "format: clang-format not found (scripts/setup.sh installs clang-format-14)")
  endif()
  execute_process(COMMAND git ls-files -- "*.c" "*.cpp" "*.h" OUTPUT_VARIABLE _files
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" _files "${_files}")
  set(_changed 0)
  foreach(_f IN LISTS _files)
    if(TALVEX_FORMAT_MODE STREQUAL "check")
      execute_process(COMMAND ${TALVEX_CLANG_FORMAT} --dry-run --Werror ${_f} RESULT_VARIABLE _rc
                      OUTPUT_QUIET ERROR_QUIET)
      if(NOT _rc EQUAL 0)
        message(STATUS "format-check: ${_f}")
        math(EXPR _changed "${_changed} + 1")
      endif()
    else()
      execute_process(COMMAND ${TALVEX_CLANG_FORMAT} -i ${_f} COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
  if(_changed GREATER 0)
    message(FATAL_ERROR "format-check: ${_changed} files differ from .clang-format (the `format` target rewrites them)")
  endif()
  return()
endif()

find_program(TALVEX_CLANG_FORMAT NAMES clang-format-14 clang-format)
foreach(_mode IN ITEMS fix check)
  if(_mode STREQUAL "fix")
    set(_target format)
  else()
    set(_target format-check)
  endif()
  add_custom_target(${_target}
    COMMAND ${CMAKE_COMMAND} -DTALVEX_CLANG_FORMAT=${TALVEX_CLANG_FORMAT} -DTALVEX_FORMAT_MODE=${_mode}
            -P ${CMAKE_CURRENT_LIST_DIR}/format.cmake
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "clang-format (${_mode}) over the tracked C and C++ files"
    VERBATIM)
endforeach()

# The test command checks the formatting too, so an unformatted change fails where everything else is judged.
add_test(NAME format_check
  COMMAND ${CMAKE_COMMAND} -DTALVEX_CLANG_FORMAT=${TALVEX_CLANG_FORMAT} -DTALVEX_FORMAT_MODE=check
          -P ${CMAKE_CURRENT_LIST_DIR}/format.cmake
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(format_check PROPERTIES LABELS lint TIMEOUT 300)
