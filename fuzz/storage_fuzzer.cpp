// The storage layer driven directly: block searches, reads, seeks and skips in any order, with
// the reader invariants checked after every step.
#include <fuzzer/FuzzedDataProvider.h>
#include <jwfilter/host_abi.h>

#include <cstdlib>
#include <memory>

#include "filter/storage/block_io.h"
#include "fuzz/fuzz_stream.h"

namespace {

// Runs a script of storage calls, taken from the input, on four readers that share one file window
// over the rest of the input. After each step all four readers and the window are checked, so a
// step that upsets a reader it was not given is caught at once. A reader's bytesLeft may go down
// to -1, and from 0 up its cursor and the bytes left must lie inside its window.
void CheckReader(const jw::BlockReader& r) {
  if (r.bytesLeft < -1) std::abort();
  if (r.bytesLeft >= 0 && (r.cursor < r.window || r.cursor + r.bytesLeft > r.window + r.capacity))
    std::abort();
  if (r.bytesValid < 0 || r.bytesValid > r.capacity) std::abort();
}

void CheckWindow(const jw::FileBuffer& fb) {
  // The cursor is compared only while bytes are left: with bytesValid 100 and bytesLeft 30 it may
  // stand at data + 70 at most.
  if (fb.bytesLeft < -1 || fb.bytesValid > jw::kFileWindowSize) std::abort();
  if (fb.bytesLeft > 0 && fb.cursor + fb.bytesLeft > fb.data + fb.bytesValid) std::abort();
}

// The storage layer needs no filter instance: a window, a header and readers are all it reads
// with.
struct Storage {
  jw::FileWindow window;
  jw::BlockHeader header;
  jw::BlockReader readers[4];
  jw::BlockReaderState states[4];
  std::uint8_t formatWindow[jw::kFormatWindowSize];
  std::uint8_t tableWindow[jw::kTableWindowSize];
  std::uint8_t textWindow[jw::kTextWindowSize];
  std::uint8_t recordWindow[jw::kRecordWindowSize];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider ops(data, size);
  // FuzzedDataProvider takes integers from the end of the data and byte runs from the front, so
  // the script is the input's start and the file is what lies between it and the length.
  const std::size_t scriptLength = ops.ConsumeIntegralInRange<std::size_t>(0, 256);
  const std::vector<std::uint8_t> script = ops.ConsumeBytes<std::uint8_t>(scriptLength);
  const std::vector<std::uint8_t> file = ops.ConsumeRemainingBytes<std::uint8_t>();

  jw::fuzz::FuzzStream stream(file.data(), file.size());
  auto storage = std::make_unique<Storage>();
  Storage& s = *storage;
  jw::FileWindow& w = s.window;
  jw::AttachFileWindow(w, &stream.handle);
  std::uint8_t* windows[] = {s.formatWindow, s.tableWindow, s.textWindow, s.recordWindow};
  const std::int16_t capacities[] = {jw::kFormatWindowSize, jw::kTableWindowSize,
                                     jw::kTextWindowSize, jw::kRecordWindowSize};
  // Binding comes before the first step because CheckReader measures against the window and
  // capacity set here.
  for (int i = 0; i < 4; ++i) jw::BindReader(s.readers[i], s.states[i], windows[i], capacities[i]);

  FuzzedDataProvider steps(script.data(), script.size());
  jw::BlockReader* readers[] = {&s.readers[0], &s.readers[1], &s.readers[2], &s.readers[3]};
  // Each step uses at least one byte, so the loop ends. When the script runs out inside a step,
  // the choices left take their lowest value: if the reader choice used the last byte, the step is
  // case 0 with position -2147483648.
  while (steps.remaining_bytes() > 0) {
    jw::BlockReader& r = *readers[steps.ConsumeIntegralInRange<int>(0, 3)];
    switch (steps.ConsumeIntegralInRange<int>(0, 6)) {
      case 0:
        jw::SetFilePosition(w, steps.ConsumeIntegral<std::int32_t>());
        break;
      case 1:
        jw::FindBlock(w, s.header, steps.ConsumeIntegralInRange<std::uint32_t>(0, 4),
                      steps.ConsumeIntegralInRange<std::uint16_t>(0, 8), r);
        break;
      case 2:
        for (int n = steps.ConsumeIntegralInRange<int>(0, 2000); n > 0; --n)
          jw::ReaderGetByte(w, r);
        break;
      case 3:
        jw::SeekReader(w, steps.ConsumeIntegral<std::int32_t>(), steps.ConsumeBool() ? 1 : 0, r);
        break;
      case 4:
        // The range takes in negative and zero counts, and its top, 65536, is one more than 16
        // bits can hold.
        jw::SkipDecoded(w, steps.ConsumeIntegralInRange<std::int32_t>(-2, 1 << 16), r);
        break;
      case 5:
        jw::ReaderGetLong(w, r);
        break;
      case 6:
        // This reads through the shared window itself, so the chosen reader is not used.
        jw::FileGetLong(w);
        break;
    }
    for (const jw::BlockReader* each : readers) CheckReader(*each);
    CheckWindow(w.buffer);
  }
  return 0;
}
