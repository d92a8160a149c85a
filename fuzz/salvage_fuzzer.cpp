// The salvage path: fuzzed files scanned for blocks and their text recovered. Whatever the file
// holds, the salvage must end, stay within its decode bound and send only events in the order
// the renderers expect: the section first, then text, at most one end of the document, last.
// Resumed after part of the text (as after the filter's own reading), it sends no section and
// exactly the characters the whole salvage sends after that part.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "host/event_sink.h"
#include "host/host_stream.h"
#include "host/salvage.h"

namespace {

constexpr std::uint64_t kMaxDecoded = 1 << 20;

class OrderChecker : public jw::host::EventSink {
 public:
  // A resumed salvage continues a document whose section the filter already started.
  explicit OrderChecker(bool resumed = false) : started_(resumed), resumed_(resumed) {}
  void SectionStart(std::int32_t, std::int32_t, std::int32_t) override {
    if (started_ || resumed_) std::abort();
    started_ = true;
  }
  void Character(std::uint8_t c) override {
    if (!started_ || ended_ || c < 32) std::abort();
    ++characters_;
  }
  void Break(jw::host::BreakKind kind) override {
    if (!started_ || ended_) std::abort();
    if (kind == jw::host::BreakKind::kEndOfDocument) ended_ = true;
  }
  std::uint64_t characters() const { return characters_; }
  bool ended() const { return ended_; }

 private:
  bool started_ = false;
  bool resumed_ = false;
  bool ended_ = false;
  std::uint64_t characters_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  jw::host::MemoryStream stream(std::span<const std::uint8_t>(data, size));
  OrderChecker sink;
  jw::host::SalvageLimits limits;
  limits.maxDecodedBytes = kMaxDecoded;
  const jw::host::SalvageReport report = jw::host::Salvage(stream, sink, limits);
  if (report.characters != sink.characters() || report.characters > kMaxDecoded) std::abort();
  if (report.textBlocks > 0 && !report.stopped && !sink.ended()) std::abort();
  if (report.stopped || report.characters == 0) return 0;

  jw::host::MemoryStream again(std::span<const std::uint8_t>(data, size));
  OrderChecker rest(true);
  jw::host::SalvageResume resume;
  resume.characters = report.characters / 2;
  resume.paragraphEnded = (size & 1) != 0;
  const jw::host::SalvageReport resumed = jw::host::Salvage(again, rest, limits, &resume);
  if (resumed.stopped) return 0;
  if (resumed.characters != rest.characters() ||
      resumed.characters + resume.characters != report.characters || !rest.ended())
    std::abort();
  return 0;
}
