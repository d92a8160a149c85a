// A main for a fuzz target in a build without libFuzzer: it runs the target once over each file
// named, and over each file of each directory named (in name order), as libFuzzer replays a
// corpus. The tests replay the inputs of fixed findings with it, so that a fix that comes undone
// fails the ordinary test run, in the release build and under the sanitizers, not only a fuzzing
// session. A target reports a fault by crashing or aborting, and an input that runs longer than
// -timeout=SECONDS (as given to libFuzzer) is one too: many findings are inputs that took too
// long.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
namespace fs = std::filesystem;

// The input being run, for the message of a timeout, which comes in a signal handler.
char running[4096];

void TimedOut(int) {
  static constexpr char kMessage[] = ": ran longer than the timeout\n";
  (void)!::write(STDERR_FILENO, running, std::strlen(running));
  (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(1);
}

// The files `arg` stands for, or an empty list with a message when it cannot be read.
bool CollectInputs(const fs::path& arg, std::vector<fs::path>& inputs) {
  std::error_code ec;
  if (!fs::is_directory(arg, ec)) {
    inputs.push_back(arg);
    return true;
  }
  std::vector<fs::path> found;
  for (fs::directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) found.push_back(it->path());
  if (ec) {
    std::fprintf(stderr, "%s: cannot read the directory: %s\n", arg.c_str(), ec.message().c_str());
    return false;
  }
  if (found.empty()) {
    std::fprintf(stderr, "%s: holds no inputs\n", arg.c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

bool Replay(const fs::path& input, unsigned timeoutSeconds) {
  std::ifstream in(input, std::ios::binary | std::ios::ate);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", input.c_str());
    return false;
  }
  const auto size = static_cast<std::size_t>(in.tellg());
  // Exactly the input's bytes, as libFuzzer hands them over, so that under the sanitizers a read
  // one byte past the end is caught; and never a null pointer, also for an empty input.
  const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(size, 1));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.get()), static_cast<std::streamsize>(size))) {
    std::fprintf(stderr, "%s: cannot read\n", input.c_str());
    return false;
  }
  std::snprintf(running, sizeof running, "%s", input.c_str());
  ::alarm(timeoutSeconds);
  LLVMFuzzerTestOneInput(bytes.get(), size);
  ::alarm(0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kTimeoutOption = "-timeout=";
  unsigned timeoutSeconds = 0;  // none
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kTimeoutOption)) {
      const std::string_view digits = arg.substr(kTimeoutOption.size());
      const auto [end, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), timeoutSeconds);
      if (ec != std::errc() || end != digits.data() + digits.size()) {
        std::fprintf(stderr, "%s: not a number of seconds\n", argv[i]);
        return 2;
      }
    } else if (!CollectInputs(arg, inputs)) {
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s [-timeout=SECONDS] FILE|DIR...\n", argv[0]);
    return 2;
  }
  ::signal(SIGALRM, &TimedOut);
  for (const fs::path& input : inputs) {
    std::fprintf(stderr, "replaying %s\n", input.c_str());
    if (!Replay(input, timeoutSeconds)) return 1;
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
