#include "tests/support/built_filter.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#ifndef JWFILTER_LIBRARY_PATH
#error "JWFILTER_LIBRARY_PATH must name the built filter"
#endif

namespace jw::test {
namespace {

const host::FilterLibrary* Load() {
  try {
    return new host::FilterLibrary(host::FilterLibrary::LoadFrom(JWFILTER_LIBRARY_PATH));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "test support: %s\n", e.what());
    std::abort();
  }
}

}  // namespace

const host::FilterLibrary& BuiltFilter() {
  // Never unloaded: output routines and sanitizer reports may still refer to the library's code
  // while the process ends.
  static const host::FilterLibrary* const library = Load();
  return *library;
}

}  // namespace jw::test
