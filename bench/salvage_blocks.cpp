// The salvage table's documents and its measure of what is intact.
//
//   salvage_blocks make LAYOUT OUTPUT   writes a docwriter document with small, interleaved text
//                                       and record blocks, so that damage hits some blocks and
//                                       spares others
//   salvage_blocks list FILE            prints, for an undamaged document, one JSON line per text
//                                       block in text order (the text header first): the file
//                                       range its header and encoded data take, and the
//                                       characters it holds
#include <fmt/format.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "docwriter/document.h"
#include "host/document_probe.h"
#include "host/host_stream.h"

namespace {

// List counts decoded bytes from this value up as characters, so control codes add nothing.
constexpr std::uint8_t kFirstPrintable = 32;

int Make(int layout, const std::string& path) {
  jw::docwriter::Document doc(static_cast<std::uint8_t>(layout));
  doc.blocks.textBlockSize = 700;
  doc.blocks.recordsPerBlock = 40;
  doc.blocks.order = jw::docwriter::BlockOrder::kInterleaved;
  const std::uint16_t times = doc.AddFont({0x22, "Times"});
  jw::docwriter::ParagraphFormat body;
  body.AddTab(jw::docwriter::TabType::kLeft, 2880);
  const std::uint16_t format = doc.AddFormat(body);
  for (int p = 0; p < 60; ++p) {
    auto& c = doc.content().Paragraph(format);
    c.Text(fmt::format("Paragraph {} of the salvage table's document, ", p + 1));
    c.Bold(true).Text("with a bold part").Bold(false).Text(" and a tab").Tab();
    c.Font(times).Text(" in another font, so that records and text alternate; ");
    c.Text("the words go on long enough to fill several blocks of text.");
  }
  const auto bytes = doc.Serialize();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}

int List(const std::string& path) {
  auto stream = jw::host::FileStream::Open(path);
  jw::host::DocumentProbe probe(*stream);
  if (!probe.opened()) return 1;
  const std::uint32_t textStream = probe.header().textStreamId;
  const std::int64_t length = probe.Length();
  const auto scanned = probe.ScanBlocks(length);
  std::map<std::uint16_t, std::size_t> textBlocks;  // block number -> index in `scanned`
  for (std::size_t i = 0; i < scanned.size(); ++i)
    if (scanned[i].header.streamId == textStream)
      textBlocks.emplace(scanned[i].header.blockNumber, i);
  const auto header = probe.FindTextHeader();
  if (!header) return 1;
  const auto index = probe.ReadTextIndex(*header, textStream);
  if (!index) return 1;
  for (std::size_t i = 0; i < scanned.size(); ++i) {
    if (scanned[i].header.streamId != textStream || scanned[i].header.blockNumber != 1) continue;
    const std::int64_t end = i + 1 < scanned.size() ? scanned[i + 1].position : length;
    std::cout << fmt::format("{{\"textHeader\": true, \"start\": {}, \"end\": {}}}\n",
                             scanned[i].position, end);
  }
  for (const std::uint16_t number : index->textBlocks) {
    const auto it = textBlocks.find(number);
    if (it == textBlocks.end()) return 1;
    const auto& block = scanned[it->second];
    const std::int64_t end =
        it->second + 1 < scanned.size() ? scanned[it->second + 1].position : length;
    std::uint64_t characters = 0;
    probe.Decode(block, end, UINT64_MAX, [&](auto bytes) {
      for (const std::uint8_t c : bytes) characters += c >= kFirstPrintable;
      return true;
    });
    std::cout << fmt::format(
        "{{\"textHeader\": false, \"start\": {}, \"end\": {}, \"characters\": {}}}\n",
        block.position, end, characters);
  }
  return 0;
}

}  // namespace

// With no arguments the mode is empty, matches neither command and ends in the usage message.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 4) return Make(std::stoi(argv[2]), argv[3]);
  if (mode == "list" && argc == 3) return List(argv[2]);
  std::cerr << "usage: salvage_blocks make LAYOUT OUTPUT | salvage_blocks list FILE\n";
  return 2;
}
