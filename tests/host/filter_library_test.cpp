// Loading the filter: the search order, and errors that say what was tried and what is wrong.
#include "host/filter_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/error.h"

namespace jw::host {
namespace {

// Returns the message of the error that loading the path must raise. A load that succeeds is
// recorded as a failure and gives an empty string, so the caller's own check fails too.
std::string LoadError(const std::filesystem::path& path) {
  try {
    FilterLibrary::Load(path);
  } catch (const Error& e) {
    EXPECT_EQ(e.category(), ErrorCategory::kIo);
    return e.what();
  }
  ADD_FAILURE() << path << " loaded";
  return {};
}

TEST(FilterLibrary, LoadsTheBuiltFilterAndReadsItsRoutineTable) {
  const auto filter = FilterLibrary::Load(std::filesystem::path(JWFILTER_LIBRARY_PATH));
  const FilterEntryPoints& e = filter.entries();
  // The entry points have different function types, so they are cast to one pointer type to share
  // a list.
  for (const void* entry :
       {reinterpret_cast<const void*>(e.streamOpen), reinterpret_cast<const void*>(e.streamRead),
        reinterpret_cast<const void*>(e.allocProc), reinterpret_cast<const void*>(e.setSoRtn),
        reinterpret_cast<const void*>(e.localDown)})
    EXPECT_NE(entry, nullptr);
  EXPECT_EQ(filter.path(), JWFILTER_LIBRARY_PATH);
}

TEST(FilterLibrary, ErrorsNameThePathAndWhatIsWrong) {
  const auto dir = std::filesystem::temp_directory_path() / "jwhost-loader-test";
  std::filesystem::create_directories(dir);
  const auto text = dir / "libjwfilter.so";
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is loaded.
  std::ofstream(text) << "not a library\n";
  struct Case {
    std::filesystem::path path;
    std::string expected;
  };
  // The cases fail at successive stages: the file is absent, it is present but cannot be loaded,
  // and it loads but lacks the expected export.
  const Case cases[] = {
      {dir / "missing.so", (dir / "missing.so").string() + ": no such file"},
      {text, text.string() + ": cannot load the filter library"},
      // A real shared library that is not a filter.
      {"/lib/x86_64-linux-gnu/libm.so.6", "not a jwfilter library: it does not export SODummy"},
  };
  for (const Case& c : cases) {
    const std::string message = LoadError(c.path);
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
  std::filesystem::remove_all(dir);
}

TEST(FilterLibrary, SearchPathPutsTheEnvironmentFirstAndTheExplicitPathAlone) {
  EXPECT_EQ(FilterSearchPath(std::filesystem::path("/x/lib.so")),
            std::vector<std::filesystem::path>{"/x/lib.so"});
  ::setenv("JWFILTER_LIBRARY", "/from/env/libjwfilter.so", 1);
  // The variable is unset straight after this call, before a failed ASSERT can leave the test and
  // let the setting reach later ones.
  const auto paths = FilterSearchPath(std::nullopt);
  ::unsetenv("JWFILTER_LIBRARY");
  // Fatal, because the entries are indexed below.
  ASSERT_GE(paths.size(), 3u);
  EXPECT_EQ(paths[0], "/from/env/libjwfilter.so");
  const auto exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(paths[1], exeDir / "libjwfilter.so");
  // Only the file name of the last entry is checked, which leaves its directory open.
  EXPECT_EQ(paths.back().filename(), "libjwfilter.so");
  // A variable naming no file is passed over for the filter next to the executable (this test
  // is built next to it).
  ::setenv("JWFILTER_LIBRARY", "/nowhere/libjwfilter.so", 1);
  const auto found = FilterLibrary::Load(std::nullopt);
  ::unsetenv("JWFILTER_LIBRARY");
  EXPECT_EQ(found.path(), exeDir / "libjwfilter.so");
}

}  // namespace
}  // namespace jw::host
