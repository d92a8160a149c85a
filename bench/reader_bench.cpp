// Decoding speed of one large block read byte by byte through a reader, next to a plain loop
// over the same decoded bytes.
#include <benchmark/benchmark.h>
#include <jwfilter/host_abi.h>

#include "docwriter/rle_encoder.h"
#include "filter/storage/block_io.h"
#include "host/host_stream.h"
#include "tests/support/bench_document.h"

namespace {

using jw::docwriter::Bytes;

struct BlockFixture {
  Bytes file;  // one block header and its coded data
  Bytes decoded;
};

// Codes the document's whole text as a single block, so reading it never moves between blocks.
BlockFixture MakeBlock() {
  auto doc = jw::test::MakeBenchDocument(8 << 20);
  BlockFixture f;
  f.decoded = doc.WrittenTextStreams().text;
  const std::size_t n = f.decoded.size();
  // The header is laid out by hand, low byte first. The 7 at offset 8 and the 1 at offset 14 are
  // the numbers FindBlock is asked for below. The last four bytes hold the decoded size, not the
  // encoded one: 0x812345 is stored as 45 23 81 00.
  const std::uint8_t header[20] = {0x5A,
                                   0xFE,
                                   0xF0,
                                   0x0D,
                                   0,
                                   0,
                                   0,
                                   0,
                                   7,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0x80,
                                   1,
                                   0,
                                   static_cast<std::uint8_t>(n),
                                   static_cast<std::uint8_t>(n >> 8),
                                   static_cast<std::uint8_t>(n >> 16),
                                   static_cast<std::uint8_t>(n >> 24)};
  f.file.assign(header, header + sizeof header);
  const Bytes encoded = jw::docwriter::Encode(f.decoded, doc.rle);
  f.file.insert(f.file.end(), encoded.begin(), encoded.end());
  return f;
}

// Built on the first call and then shared, so both benchmarks sum the same bytes. Each calls it
// before its timed loop, which keeps the generation out of the figures.
const BlockFixture& Block() {
  static const BlockFixture block = MakeBlock();
  return block;
}

void BM_ReaderGetByte(benchmark::State& state) {
  const BlockFixture& block = Block();
  jw::host::MemoryStream stream(block.file);
  jw::FileWindow window{};
  jw::BlockHeader header{};
  jw::BlockReader reader{};
  jw::BlockReaderState readerState{};
  std::uint8_t decoded[jw::kTextWindowSize];
  jw::AttachFileWindow(window, stream.handle());
  jw::BindReader(reader, readerState, decoded, jw::kTextWindowSize);
  for (auto _ : state) {
    // The pass before has read the block to its end, so each one goes back to the start and finds
    // the block again.
    jw::SetFilePosition(window, 0);
    jw::FindBlock(window, header, 7, 1, reader);
    std::uint32_t sum = 0;
    // b is an int so that a decoded 0xFF, which arrives as 255, is not taken for the negative
    // value that ends the loop.
    for (int b; (b = jw::ReaderGetByte(window, reader)) >= 0;) sum += static_cast<unsigned>(b);
    benchmark::DoNotOptimize(sum);
  }
  // Counts decoded bytes, so the rate compares directly with BM_PlainLoop.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.decoded.size()));
}
BENCHMARK(BM_ReaderGetByte)->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State& state) {
  const Bytes& text = Block().decoded;
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : text) sum += b;
    // Without this use of the sum the compiler could drop the loop.
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
