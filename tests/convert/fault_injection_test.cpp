// Faults injected one at a time, for every k: the k-th Read, Seek or Tell of the document's
// stream fails, or every read comes back short; the k-th write of the output fails with ENOSPC
// or EIO. Over the samples and a few generated documents, in a text, a traced and a packaged
// format, each case ends without a crash and either gives the clean output byte for byte or
// fails as an I/O error naming what failed. A partial conversion reported as complete, or a
// failed read reported as a damaged document, is the bug this looks for.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "convert/service/conversion_service.h"
#include "tests/support/documents.h"
#include "tests/support/generated_documents.h"
#include "tests/support/recording_stream.h"

namespace jw::convert {
namespace {

constexpr const char* kName = "doc.jw";
constexpr const char* kReadFailure = "doc.jw: cannot read: Input/output error";

const host::FilterLibrary& Filter() {
  static const host::FilterLibrary filter =
      host::FilterLibrary::Load(std::filesystem::path(JWFILTER_LIBRARY_PATH));
  return filter;
}

struct Document {
  std::string name;
  test::Bytes bytes;
};

std::vector<Document> Documents() {
  std::vector<Document> documents;
  for (const auto& entry : std::filesystem::directory_iterator(JW_SOURCE_DIR "/samples")) {
    if (entry.path().extension() != ".jw") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    documents.push_back(
        {entry.path().filename().string(), test::Bytes(std::istreambuf_iterator<char>(in), {})});
  }
  for (std::uint32_t seed : {1u, 2u, 3u})
    documents.push_back({"generated " + std::to_string(seed), test::GeneratedDocument(seed)});
  documents.push_back({"formatting", test::FormattingDocument()});
  documents.push_back({"repeating", test::RepeatingDocument()});
  documents.push_back({"long run", test::RunLengthBomb(300000)});
  return documents;
}

// A stream whose injected faults the host sees as a file it cannot read, as it sees a failing
// pread of a real file.
// How many calls of each kind a conversion made on its stream.
struct CallCounts {
  std::size_t reads = 0, seeks = 0, tells = 0;
};

class FaultyStream final : public test::RecordingStream {
 public:
  // The counts are written to `counts`, when given, as the stream goes with its conversion.
  FaultyStream(std::span<const std::uint8_t> bytes, const test::StreamFaults& faults,
               CallCounts* counts)
      : RecordingStream(bytes, faults), faults_(faults), counts_(counts) {}
  ~FaultyStream() override {
    if (counts_ == nullptr) return;
    counts_->reads = CountOf(test::StreamCall::Kind::kRead);
    counts_->seeks = CountOf(test::StreamCall::Kind::kSeek);
    counts_->tells = CountOf(test::StreamCall::Kind::kTell);
  }

  std::string FailureMessage() const override {
    const auto reached = [this](StreamCallKind kind, std::uint32_t number) {
      return number != 0 && CountOf(kind) >= number;
    };
    if (reached(StreamCallKind::kRead, faults_.failReadNumber) ||
        reached(StreamCallKind::kSeek, faults_.failSeekNumber) ||
        reached(StreamCallKind::kTell, faults_.failTellNumber))
      return kReadFailure;
    return {};
  }

 private:
  using StreamCallKind = test::StreamCall::Kind;
  test::StreamFaults faults_;
  CallCounts* counts_;
};

// Output whose k-th delivery fails with `err`; it counts every delivery it is handed.
class FailingOutput final : public LimitedOutput {
 public:
  FailingOutput(std::size_t failAt, int err)
      : LimitedOutput(0, "the output"), failAt_(failAt), err_(err) {}

  std::size_t deliveries() const noexcept { return deliveries_; }
  bool deliveredAfterFailure() const noexcept { return afterFailure_; }
  std::string& text() noexcept { return text_; }

 private:
  int Deliver(const char* data, std::size_t n) override {
    ++deliveries_;
    if (failed_) afterFailure_ = true;
    if (deliveries_ == failAt_) {
      failed_ = true;
      return err_;
    }
    text_.append(data, n);
    return 0;
  }

  std::size_t failAt_;
  int err_;
  std::size_t deliveries_ = 0;
  bool failed_ = false;
  bool afterFailure_ = false;
  std::string text_;
};

Outcome Convert(const test::Bytes& bytes, const test::StreamFaults& faults, Format format,
                LimitedOutput& output, CallCounts* counts = nullptr) {
  ConversionRequest request;
  request.documentName = kName;
  request.format = format;
  return ConvertDocument(
      Filter(),
      [&]() -> std::unique_ptr<host::HostStreamBase> {
        return std::make_unique<FaultyStream>(bytes, faults, counts);
      },
      output, request);
}

// What the table shows for one kind of fault, printed for the record.
struct Tally {
  int cases = 0;
  int identical = 0;
  int ioErrors = 0;
};

#ifdef JW_PACKAGES_FROM_MODULE
// The packaged formats from libjwconvert-packages.so, in a program with its own C++ runtime as
// jwconvert has: every fault and failure crosses the module's C boundary.
constexpr Format kFormats[] = {Format::kDocx, Format::kOdt};
#else
constexpr Format kFormats[] = {Format::kText, Format::kTrace, Format::kDocx};
#endif

TEST(FaultInjection, EveryStreamFaultGivesTheCleanOutputOrAnIoError) {
  std::map<std::string, Tally> tallies;
  for (const Document& document : Documents()) {
    for (const Format format : kFormats) {
      SCOPED_TRACE(document.name + " as " + std::string(FormatName(format)));
      // The clean run: its output, and how many calls of each kind there are to fail.
      StringOutput clean(0);
      CallCounts counts;
      const Outcome outcome = Convert(document.bytes, {}, format, clean, &counts);
      ASSERT_TRUE(outcome.ok()) << outcome.message;
      const std::size_t reads = counts.reads, seeks = counts.seeks, tells = counts.tells;
      std::vector<std::pair<std::string, test::StreamFaults>> faults;
      for (std::uint32_t k = 1; k <= reads; ++k) {
        test::StreamFaults f;
        f.failReadNumber = k;
        faults.push_back({"read", f});
      }
      for (std::uint32_t k = 1; k <= seeks; ++k) {
        test::StreamFaults f;
        f.failSeekNumber = k;
        faults.push_back({"seek", f});
      }
      for (std::uint32_t k = 1; k <= tells; ++k) {
        test::StreamFaults f;
        f.failTellNumber = k;
        faults.push_back({"tell", f});
      }
      for (std::uint32_t perRead : {1u, 3u, 100u}) {
        test::StreamFaults f;
        f.maxBytesPerRead = perRead;
        faults.push_back({"short reads", f});
      }

      for (const auto& [kind, fault] : faults) {
        SCOPED_TRACE(kind + " fault, read " + std::to_string(fault.failReadNumber) + " seek " +
                     std::to_string(fault.failSeekNumber) + " tell " +
                     std::to_string(fault.failTellNumber) + " per read " +
                     std::to_string(fault.maxBytesPerRead));
        StringOutput output(0);
        const Outcome outcome = Convert(document.bytes, fault, format, output);
        Tally& tally = tallies[kind];
        ++tally.cases;
        if (outcome.ok()) {
          ++tally.identical;
          EXPECT_EQ(output.text(), clean.text()) << "a complete conversion gives the clean output";
        } else {
          ++tally.ioErrors;
          EXPECT_EQ(outcome.error, host::ErrorCategory::kIo) << outcome.message;
          EXPECT_EQ(outcome.message, kReadFailure);
          EXPECT_NE(kind, "short reads") << "a short read is no failure";
        }
      }
    }
  }
  for (const auto& [kind, tally] : tallies)
    std::cout << "fault " << kind << ": " << tally.cases << " cases, " << tally.identical
              << " complete with the clean output, " << tally.ioErrors << " I/O errors\n";
}

TEST(FaultInjection, EveryFailedWriteIsAnIoErrorAndNothingIsWrittenAfterIt) {
  int cases = 0;
  for (const Document& document : Documents()) {
    for (const Format format : kFormats) {
      SCOPED_TRACE(document.name + " as " + std::string(FormatName(format)));
      FailingOutput clean(0, 0);
      ASSERT_TRUE(Convert(document.bytes, {}, format, clean).ok());
      for (const int err : {ENOSPC, EIO}) {
        for (std::size_t k = 1; k <= clean.deliveries(); ++k) {
          SCOPED_TRACE("write " + std::to_string(k) + " fails with " + std::strerror(err));
          ++cases;
          FailingOutput output(k, err);
          const Outcome outcome = Convert(document.bytes, {}, format, output);
          EXPECT_EQ(outcome.error, host::ErrorCategory::kIo);
          EXPECT_EQ(outcome.message,
                    std::string("the output: cannot write: ") + std::strerror(err));
          EXPECT_FALSE(output.deliveredAfterFailure());
        }
      }
    }
  }
  std::cout << "fault write: " << cases << " cases, each an I/O error\n";
}

// A packaged renderer writes its zip straight into the output: a temporary directory that is
// not there cannot fail it.
TEST(FaultInjection, APackageNeedsNoTemporaryFile) {
  const std::string missing = std::string(JW_BINARY_DIR) + "/no-such-directory";
  const char* saved = std::getenv("TMPDIR");
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", missing.c_str(), 1);
  for (const Format format : {Format::kDocx, Format::kOdt}) {
    SCOPED_TRACE(std::string(FormatName(format)));
    StringOutput output(0);
    const Outcome outcome = Convert(test::Letter(), {}, format, output);
    EXPECT_TRUE(outcome.ok()) << outcome.message;
    EXPECT_TRUE(output.text().starts_with("PK\x03\x04"));
  }
  if (saved != nullptr)
    ::setenv("TMPDIR", before.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace jw::convert
