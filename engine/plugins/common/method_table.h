#pragma once

// Method dispatch shared by every plug-in back end, Qt and Win32: a table of (name, handler) per back end,
// looked up by the name exactly as the caller sends it (no toolkit types, builds with mingw too).

#include <cstddef>
#include <string_view>

namespace talvex::plugins {

template <typename Handler>
struct Method {
  std::string_view name;  // the name on the wire, compared exactly (case included)
  Handler handler;
};

// The handler for `name`, nullptr when the table has none (answered with unknownMethodText).
template <typename Handler, std::size_t N>
constexpr const Handler* findMethod(const Method<Handler> (&table)[N], std::string_view name) {
  for (const Method<Handler>& method : table) {
    if (method.name == name) return &method.handler;
  }
  return nullptr;
}

// True when the table holds each of `names` exactly once and nothing else. Checked at build time, so a back
// end that misses, repeats or misspells a method of its interface does not build.
template <typename Handler, std::size_t N, std::size_t M>
constexpr bool namesExactly(const Method<Handler> (&table)[N], const std::string_view (&names)[M]) {
  if (N != M) return false;
  for (const std::string_view name : names) {
    std::size_t found = 0;
    for (const Method<Handler>& method : table) found += method.name == name ? 1 : 0;
    if (found != 1) return false;
  }
  return true;
}

}  // namespace talvex::plugins
