// The options that shape a document the way real files are shaped, beyond the one shape jwmake
// writes by default: how the text is cut into blocks and where those lie along the chain, how
// block data is coded, and what follows the end of the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docwriter/document.h"
#include "docwriter/markup.h"

namespace CLI {
class App;
}

namespace jw::jwmake {

// The --help group of these options.
inline constexpr char kShapeGroup[] = "Document shapes";

struct ShapeOptions {
  uint32_t textBlockSize = 0;  // 0: the writer's default
  uint16_t recordsPerBlock = 0;
  std::vector<uint32_t> textBlocks;
  std::vector<uint16_t> recordBlocks;
  std::string blockOrder = "text-first";
  bool noRuns = false;
  std::string trailingRecords;
  std::vector<uint16_t> trailingRecordBlocks;
  std::string trailingText;

  void addTo(CLI::App& app);
  // Empty, or what is wrong with the options given.
  std::string problem() const;
  docwriter::TrailingContent trailing() const { return {trailingRecords, trailingText}; }
  void applyTo(docwriter::Document& doc) const;
};

}  // namespace jw::jwmake
