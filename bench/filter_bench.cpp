// The filter's cost per byte: decoding through a reader against a plain loop, and whole
// documents through a host that does nothing against the floor of one call per decoded byte.
#include <benchmark/benchmark.h>
#include <jwfilter/host_abi.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench/floor_decoder.h"
#include "docwriter/rle_encoder.h"
#include "host/filter_library.h"
#include "host/host_stream.h"
#include "tests/support/bench_document.h"
#include "tests/support/built_filter.h"

namespace {

using jw::docwriter::Bytes;

// Built once per size: generating 64 MB of document takes longer than reading it.
struct Corpus {
  Bytes file;
  Bytes text;     // the decoded character stream
  Bytes encoded;  // the same characters, run-length coded as the document codes them
};

const Corpus& CorpusOf(std::size_t megabytes) {
  static std::map<std::size_t, std::unique_ptr<Corpus>> cache;
  auto& slot = cache[megabytes];
  if (!slot) {
    auto doc = jw::test::MakeBenchDocument(megabytes << 20);
    slot = std::make_unique<Corpus>();
    slot->file = doc.Serialize();
    slot->text = doc.WrittenTextStreams().text;
    slot->encoded = jw::docwriter::Encode(slot->text, doc.rle);
  }
  return *slot;
}

const jw::host::FilterLibrary& Filter() { return jw::test::BuiltFilter(); }

// ---- Whole documents. ----

// Every output routine a host could register, doing nothing; the document runs in one read.
void NoChar(uint16_t, uint64_t, uint64_t) {}
void NoSpecial(int32_t, uint64_t, uint64_t) {}
void NoHeight(uint16_t, uint64_t, uint64_t) {}
void NoTab(const TabStopRecord*, uint64_t, uint64_t) {}
uint16_t StopAtEnd(uint16_t kind, int32_t, uint64_t, uint64_t) {
  return kind == JW_BREAK_END_OF_DOCUMENT ? 1 : 0;
}
void NoSection(int32_t, int32_t, int32_t, uint64_t, uint64_t) {}
void NoFont(uint16_t, uint64_t, uint64_t) {}
void NoSpacing(int32_t, int32_t, int32_t, int32_t, uint64_t, uint64_t) {}
void NoTable(uint64_t, uint64_t) {}
void NoEntry(uint16_t, uint16_t, const char*, uint64_t, uint64_t) {}
void NoProperty(int32_t, int32_t, int32_t, int32_t, uint64_t, uint64_t) {}

void ConvertWithNullHost(const Bytes& file, bool withCharRoutine = true) {
  const jw::host::FilterEntryPoints& f = Filter().entries();
  jw::host::MemoryStream stream(file);
  void* inst = f.allocProc();
  void* local = nullptr;
  f.localUp(0, &local, inst);
  const std::pair<int, void*> routines[] = {
      {JW_SO_OUT_CHAR, reinterpret_cast<void*>(&NoChar)},
      {JW_SO_OUT_SPECIAL, reinterpret_cast<void*>(&NoSpecial)},
      {JW_SO_OUT_CHAR_HEIGHT, reinterpret_cast<void*>(&NoHeight)},
      {JW_SO_OUT_TAB_STOP, reinterpret_cast<void*>(&NoTab)},
      {JW_SO_OUT_BREAK, reinterpret_cast<void*>(&StopAtEnd)},
      {JW_SO_OUT_SECTION_START, reinterpret_cast<void*>(&NoSection)},
      {JW_SO_OUT_FONT_BY_ID, reinterpret_cast<void*>(&NoFont)},
      {JW_SO_OUT_PARA_SPACING, reinterpret_cast<void*>(&NoSpacing)},
      {JW_SO_BEGIN_FONT_TABLE, reinterpret_cast<void*>(&NoTable)},
      {JW_SO_OUT_FONT_ENTRY, reinterpret_cast<void*>(&NoEntry)},
      {JW_SO_END_FONT_TABLE, reinterpret_cast<void*>(&NoTable)},
      {JW_SO_OUT_PROPERTY, reinterpret_cast<void*>(&NoProperty)},
  };
  for (const auto& [id, fn] : routines)
    if (withCharRoutine || id != JW_SO_OUT_CHAR) f.setSoRtn(static_cast<int16_t>(id), fn, inst);
  if (f.streamOpen(stream.handle(), nullptr, nullptr, nullptr, inst) == 0 &&
      f.streamSection(nullptr, inst) == 0)
    f.streamRead(stream.handle(), inst);
  uint64_t word = 0;
  f.localDown(local, &word);
  f.freeProc(inst);
}

void BM_FilterNullHost(benchmark::State& state) {
  const Corpus& c = CorpusOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) ConvertWithNullHost(c.file);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_FilterNullHost)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// The same without a character routine: what the filter costs besides its calls per character.
void BM_FilterWithoutCharCalls(benchmark::State& state) {
  const Corpus& c = CorpusOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) ConvertWithNullHost(c.file, false);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_FilterWithoutCharCalls)->Arg(8)->Unit(benchmark::kMillisecond);

// Thousands of 4 KB blocks: the cost of moving between blocks, per MB of text.
void BM_FilterNullHostSmallBlocks(benchmark::State& state) {
  static std::map<std::int64_t, Bytes> files;
  Bytes& file = files[state.range(0)];
  if (file.empty())
    file = jw::test::MakeBenchDocument(static_cast<std::size_t>(state.range(0)) << 20, 1, true)
               .Serialize();
  for (auto _ : state) ConvertWithNullHost(file);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (state.range(0) << 20)));
}
BENCHMARK(BM_FilterNullHostSmallBlocks)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// The floor: decode the same run-length data and make one indirect call per decoded byte.
void BM_DecodeAndCallFloor(benchmark::State& state) {
  const Corpus& c = CorpusOf(static_cast<std::size_t>(state.range(0)));
  jw::bench::CharRoutine volatile out = &NoChar;
  for (auto _ : state) jw::bench::DecodeAndCall(c.encoded.data(), c.encoded.size(), out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_DecodeAndCallFloor)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// The same loop running inside a shared library, calling back into the host as a filter does.
void BM_DecodeAndCallFloorInLibrary(benchmark::State& state) {
  const Corpus& c = CorpusOf(static_cast<std::size_t>(state.range(0)));
  jw::bench::CharRoutine volatile out = &NoChar;
  for (auto _ : state)
    jw::bench::JwBenchDecodeAndCallInLibrary(c.encoded.data(), c.encoded.size(), out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_DecodeAndCallFloorInLibrary)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
