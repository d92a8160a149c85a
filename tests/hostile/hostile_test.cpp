// Every hostile document reaches its expected outcome and, when it opens, reads to its end, in
// a child process of its own with a bound on its time, so a hang names its file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/salvage.h"
#include "tests/support/hostile_cases.h"
#include "tests/support/recording_host.h"

namespace jw::test {
namespace {

constexpr unsigned kSecondsPerFile = 30;

// Runs in the child; the exit status says what went wrong.
int RunCase(const HostileCase& c) {
  RecordingHost::Options options = RecordingHost::WithPolicy(BreakPolicy::kContinueParagraphs);
  options.maxOutputCalls = 1'000'000;
  RecordingHost host(c.bytes, options);
  const std::int32_t open = host.Open();
  if (open != c.open) {
    std::fprintf(stderr, "%s: open gave %d, expected %d\n", c.name.c_str(), open, c.open);
    return 1;
  }
  if (open != 0) return 0;
  const std::int32_t section = host.Section();
  if (c.section && section != *c.section) {
    std::fprintf(stderr, "%s: section gave %d, expected %d\n", c.name.c_str(), section, *c.section);
    return 1;
  }
  if (section != 0) return 0;
  if (!host.ReadToEnd() || host.limitReached()) {
    std::fprintf(stderr, "%s: the reading did not end (%zu output calls)\n", c.name.c_str(),
                 host.outputCalls());
    return 1;
  }
  return 0;
}

// The salvage scans the same file, whatever its chain and counts claim, within a bound on what
// it decodes.
int SalvageCase(const HostileCase& c) {
  host::MemoryStream stream(c.bytes);
  host::EventSink silent;
  host::SalvageLimits limits;
  limits.maxDecodedBytes = 1'000'000;
  host::Salvage(stream, silent, limits);
  return 0;
}

class Hostile : public ::testing::TestWithParam<HostileCase> {
 protected:
  static void InChild(const HostileCase& c, int (*run)(const HostileCase&));
};

TEST_P(Hostile, EndsWithItsExpectedOutcome) { InChild(GetParam(), RunCase); }

TEST_P(Hostile, SalvageEndsInBoundedTime) { InChild(GetParam(), SalvageCase); }

void Hostile::InChild(const HostileCase& c, int (*run)(const HostileCase&)) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(kSecondsPerFile);
    _exit(run(c));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
      << c.name << " took longer than " << kSecondsPerFile << " s";
  ASSERT_TRUE(WIFEXITED(status)) << c.name << " ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << " (details on standard error)";
}

INSTANTIATE_TEST_SUITE_P(Corpus, Hostile, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace jw::test
