/*
 * Reads a written file back and turns its text into a string that tests can compare. chainStart
 * finds the first block, and readChain follows the links and decodes the payloads. readText goes
 * from the file header through the header table to the text header, whose index gives the order of
 * text and record blocks. render then replays the records over the text, handing out the bytes
 * that each one owns.
 */
#include "reference_reader.h"

#include <map>

namespace jw::test {

// Reads through at(), so an offset past the end throws std::out_of_range.
uint16_t le16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

uint32_t le32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(le16(b, at)) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

// 0xEE marks a run: EE 32 AB gives 50 bytes of AB, while EE 00 is a literal EE. Decoding stops at
// the wanted length or at the end of the file, so the result can be shorter than asked.
Bytes rleDecode(const Bytes& file, size_t at, size_t length) {
  Bytes out;
  while (out.size() < length && at < file.size()) {
    uint8_t b = file[at++];
    if (b != 0xEE) {
      out.push_back(b);
      continue;
    }
    if (at >= file.size()) break;
    if (file[at] == 0) {
      out.push_back(0xEE);
      ++at;
      continue;
    }
    // The count comes in groups of seven bits, lowest first, with the high bit set while more
    // follow: AC 02 is 0x2C + (2 << 7) = 300.
    uint64_t count = 0;
    int shift = 0;
    while (at < file.size() && (file[at] & 0x80) != 0) {
      count |= static_cast<uint64_t>(file[at++] & 0x7F) << shift;
      shift += 7;
    }
    // Both the last count byte and the value must be there, or the run is dropped.
    if (at + 1 >= file.size()) break;
    count |= static_cast<uint64_t>(file[at++]) << shift;
    uint8_t value = file[at++];
    for (uint64_t i = 0; i < count && out.size() < length; ++i) out.push_back(value);
  }
  return out;
}

uint32_t chainStart(const Bytes& file) {
  uint8_t version = file.at(8);
  if (version == 0) return 173;
  size_t base = version == 8 ? 298 : 294;
  size_t e = base + 11;
  if (le16(file, base + 9) == 0) return static_cast<uint32_t>(e);
  if (version == 1) return static_cast<uint32_t>(e + 64);
  size_t lengthAt = e + (version >= 7 ? 52 : 38);
  // The length is signed and can pull the scan back: -24 read at 343 gives 343 + 2 - 24 + 24 =
  // 345.
  auto l = static_cast<int16_t>(le16(file, lengthAt));
  size_t scan = static_cast<size_t>(static_cast<int64_t>(lengthAt) + 2 + l + 24);
  for (size_t i = scan; i + 3 < file.size(); ++i) {
    if (file[i] == 0x5A && file[i + 1] == 0xFE && file[i + 2] == 0xF0 && file[i + 3] == 0x0D) {
      return static_cast<uint32_t>(i);
    }
  }
  // A start of zero makes readChain return an empty chain.
  return 0;
}

// Stops at a link of zero or below, at a header that does not fit in the file, or at the limit,
// which is what ends a looping chain.
std::vector<ReadBlock> readChain(const Bytes& file, uint32_t start, size_t limit) {
  std::vector<ReadBlock> chain;
  int64_t at = start;
  while (at > 0 && static_cast<size_t>(at) + 20 <= file.size() && chain.size() < limit) {
    auto p = static_cast<size_t>(at);
    ReadBlock block{static_cast<uint32_t>(p),
                    le32(file, p),
                    static_cast<int32_t>(le32(file, p + 4)),
                    le32(file, p + 8),
                    le16(file, p + 12),
                    le16(file, p + 14),
                    le32(file, p + 16),
                    {}};
    block.data = rleDecode(file, p + 20, block.length);
    chain.push_back(block);
    at = block.next;
  }
  return chain;
}

// The first match wins. The pointer leads into the caller's vector and holds only while that
// vector is alive and unchanged.
const ReadBlock* findBlock(const std::vector<ReadBlock>& chain, uint32_t stream, uint16_t number) {
  for (const ReadBlock& block : chain) {
    if (block.stream == stream && block.number == number) return &block;
  }
  return nullptr;
}

std::optional<TextOf> readText(const Bytes& file) {
  std::vector<ReadBlock> chain = readChain(file, chainStart(file));
  const ReadBlock* headerTable = findBlock(chain, le32(file, 18), 1);
  if (headerTable == nullptr) return std::nullopt;
  uint32_t textStream = le32(headerTable->data, 58);
  const ReadBlock* textHeader = findBlock(chain, textStream, 1);
  if (textHeader == nullptr) return std::nullopt;
  const Bytes& h = textHeader->data;
  TextOf out;
  // Index entries take 10 bytes and begin with a block number, so blocks are joined in index
  // order, whatever their order in the chain.
  for (uint16_t k = 0; k < le16(h, 4); ++k) {
    const ReadBlock* block = findBlock(chain, textStream, le16(h, le16(h, 2) + 10u * k));
    if (block == nullptr) return std::nullopt;
    out.text.insert(out.text.end(), block->data.begin(), block->data.end());
  }
  for (uint16_t k = 0; k < le16(h, 8); ++k) {
    size_t entry = le16(h, 6) + 10u * k;
    const ReadBlock* block = findBlock(chain, textStream, le16(h, entry));
    if (block == nullptr) return std::nullopt;
    // This is the count stated in the index, not one worked out from the data, so tests can see
    // empty blocks.
    out.recordCounts.push_back(le16(h, entry + 4));
    out.records.insert(out.records.end(), block->data.begin(), block->data.end());
  }
  return out;
}

std::string render(const Bytes& records, const Bytes& text) {
  if (records.size() < 12 || records[0] != 0 || records[1] != 0xAA || le16(records, 2) != 0 ||
      records[4] != 21 || records[5] != 0 || (records[8] & 0x40) == 0) {
    return "bad opening";
  }
  static const std::map<int, std::string> kNames = {
      {16, "{br}"}, {22, "{-}"}, {23, "{page}"}, {26, "{nbsp}"}, {42, "{tab}"}};
  static const std::map<int, std::string> kAttributes = {
      {34, "b"}, {35, "i"}, {36, "u"}, {39, "s"}};
  std::string out = "{fmt " + std::to_string(le16(records, 10)) + "}";
  size_t textAt = 0;
  // Hands out the next count bytes of text and moves textAt on. What the text cannot supply is
  // shown as {past n}.
  auto owned = [&](size_t count) {
    size_t available = text.size() - textAt;
    for (size_t i = 0; i < count && textAt < text.size(); ++i) {
      uint8_t c = text[textAt++];
      if (c == 13)
        out += "|";
      else if (c < 32)
        out += "{" + std::to_string(c) + "}";
      else
        out += static_cast<char>(c);
    }
    if (count > available) out += "{past " + std::to_string(count - available) + "}";
  };
  owned(records[9]);
  for (size_t at = 12; at + 4 <= records.size(); at += 4) {
    uint8_t type = records[at];
    uint8_t param = records[at + 1];
    uint16_t value = le16(records, at + 2);
    // A type 0 record with 0xAA carries a long run in its value; other type 0 records own nothing.
    if (type == 0) {
      owned(param == 0xAA ? value : 0);
      continue;
    }
    if (kNames.contains(type))
      out += kNames.at(type);
    else if (kAttributes.contains(type))
      out += (value == 1 ? "<" : "</") + kAttributes.at(type) + ">";
    else if (type == 41)
      out += value == 1 ? "<sup>" : value == 2 ? "<sub>" : "</script>";
    else if (type == 37)
      out += "{font " + std::to_string(value) + "}";
    else if (type == 38)
      out += "{h " + std::to_string(value) + "}";
    else if (type == 48)
      out += "{field " + std::to_string(value) + "}";
    else if ((type & 0x40) != 0)
      out += "{fmt " + std::to_string(value) + "}";
    else
      out += "{type " + std::to_string(type) + "}";
    // The tag goes out before the run, since a record stands ahead of the bytes it owns.
    owned(param);
  }
  if (textAt != text.size()) out += "{unowned " + std::to_string(text.size() - textAt) + "}";
  return out;
}

}  // namespace jw::test
