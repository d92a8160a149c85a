// A host for tests that loads libjwfilter.so with the host's loader (dlopen, VwGetRtns), runs
// one document through it and records every output call as one trace line:
//
//   SOOutSectionStart 0 0 0        SOOutFontEntry 0 4130 "Times"      SOOutTabStop 1 46 0 720
//   SOOutProperty 8 2 1 0          SOOutParaSpacing 2 240 0 0          SOOutBreak 1 0
//
// Integers are decimal (signed where the argument is), user words are left out, a font name is
// quoted with \\, \" and \xNN for bytes outside 0x20..0x7E.
//
//   RecordingHost host(bytes);                 // VwAllocProc, VwLocalUp, VwSetSoRtn x12, VwSetUser
//   ASSERT_EQ(host.Open(), 0);                 // VwStreamOpen
//   ASSERT_EQ(host.Section(), 0);              // VwStreamSection
//   host.ReadToEnd();                          // VwStreamRead until a break of kind 2
//   EXPECT_THAT(host.trace(), ...);
//
// Breaks are answered by a policy; a bound on the number of output calls turns a filter that
// would never end into a failed expectation: once the bound is passed every break is answered 1,
// no further line is recorded and limitReached() is true.
#pragma once

#include <jwfilter/host_abi.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/recording_stream.h"

namespace jw::test {

enum class BreakPolicy : std::uint8_t {
  kReturnAlways,        // answer 1 to every break: each VwStreamRead delivers one paragraph
  kContinueParagraphs,  // answer 0 to kind 1 and 1 to kind 2: one call reads the whole document
  kCallback,            // ask the callback
};

using Position = std::array<std::uint8_t, JW_POSITION_SIZE>;

class RecordingHost {
 public:
  struct Options {
    BreakPolicy policy = BreakPolicy::kReturnAlways;
    // kind, second argument -> answer. Used with BreakPolicy::kCallback.
    std::function<std::uint16_t(std::uint16_t kind, std::int32_t second)> onBreak;
    std::size_t maxOutputCalls = 200000;
    // Leave the SOOutBreak position unregistered (the filter then returns at every break).
    bool registerBreak = true;
    // Misbehaviour of the host stream (failing seeks, short reads).
    StreamFaults faults;
  };
  static Options WithPolicy(BreakPolicy policy) {
    Options o;
    o.policy = policy;
    return o;
  }

  explicit RecordingHost(std::vector<std::uint8_t> document);
  RecordingHost(std::vector<std::uint8_t> document, Options options);
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;
  ~RecordingHost();  // VwLocalDown, VwFreeProc

  std::int32_t Open();     // VwStreamOpen
  std::int32_t Section();  // VwStreamSection
  std::int32_t Read();     // one VwStreamRead
  // Calls VwStreamRead until a break of kind 2 has been recorded, at most maxReads times or
  // until the output bound is reached. True when a break of kind 2 was seen.
  bool ReadToEnd(std::size_t maxReads = 100000);

  Position Save();  // VwStreamTell + VwGetData
  // VwSetData + VwStreamSeek. The restored position is read afresh: the end of the document
  // has not been seen and the output bound counts from here.
  std::int32_t Restore(const Position& p);

  const std::vector<std::string>& trace() const noexcept { return trace_; }
  // The lines from `from` on.
  std::vector<std::string> TraceFrom(std::size_t from) const;
  // Forgets the lines; the output bound counts from here.
  void ClearTrace() {
    trace_.clear();
    calls_ = 0;
    limitReached_ = false;
  }
  bool limitReached() const noexcept { return limitReached_; }
  bool sawEndOfDocument() const noexcept { return sawEnd_; }
  std::size_t outputCalls() const noexcept { return calls_; }

  void SetOptions(Options options) { options_ = std::move(options); }
  Options& options() noexcept { return options_; }
  void* instance() const noexcept { return instance_; }
  HostStream* stream() noexcept { return stream_->handle(); }
  // Every Read, Seek and Tell the filter made on the document's stream.
  RecordingStream& streamCalls() noexcept { return *stream_; }

  // Used by the output routine trampolines.
  void Record(std::string line);
  std::uint16_t AnswerBreak(std::uint16_t kind, std::int32_t second);

 private:
  std::vector<std::uint8_t> document_;
  std::unique_ptr<RecordingStream> stream_;
  Options options_;
  void* instance_ = nullptr;
  void* local_ = nullptr;
  std::array<std::uint8_t, 64> fileInfo_{};
  std::vector<std::string> trace_;
  std::size_t calls_ = 0;
  bool limitReached_ = false;
  bool sawEnd_ = false;
};

// A whole reading: Open, Section and ReadToEnd with the given options. The trace is empty of
// reading lines when Open or Section fails; the results are kept.
struct Reading {
  std::int32_t open = 0;
  std::int32_t section = 0;
  bool ended = false;
  bool limitReached = false;
  std::vector<std::string> trace;
};
Reading ReadDocument(const std::vector<std::uint8_t>& document,
                     RecordingHost::Options options = {});

}  // namespace jw::test
