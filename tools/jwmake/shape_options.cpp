#include "shape_options.h"

#include <CLI/CLI.hpp>
#include <map>

#include "docwriter/control_record.h"

namespace jw::jwmake {
namespace {

const std::map<std::string, docwriter::BlockOrder>& blockOrders() {
  static const std::map<std::string, docwriter::BlockOrder> orders = {
      {"text-first", docwriter::BlockOrder::kTextFirst},
      {"records-first", docwriter::BlockOrder::kRecordsFirst},
      {"interleaved", docwriter::BlockOrder::kInterleaved}};
  return orders;
}

// Lists of block sizes are given as one comma-separated argument, so that a following
// positional argument is never taken for a size.
CLI::Option* sizeList(CLI::Option* option) {
  return option->delimiter(',')->allow_extra_args(false);
}

}  // namespace

void ShapeOptions::addTo(CLI::App& app) {
  app.add_option("--text-block-size", textBlockSize, "characters per text block")
      ->check(CLI::Range(1u, 65535u));
  app.add_option("--records-per-block", recordsPerBlock, "control records per record block")
      ->check(CLI::Range(1u, 16383u));
  sizeList(app.add_option("--text-blocks", textBlocks,
                          "sizes of the first text blocks, comma-separated (0: an empty block)"))
      ->check(CLI::Range(0u, 65535u));
  sizeList(app.add_option("--record-blocks", recordBlocks,
                          "control records of the first record blocks, comma-separated (0: an "
                          "empty block); the first holds at least the 3 opening records"))
      ->check(CLI::Range(0u, 16383u));
  app.add_option("--block-order", blockOrder, "order of the text and record blocks along the chain")
      ->capture_default_str()
      ->check(CLI::IsMember(blockOrders()));
  app.add_flag("--no-runs", noRuns, "write every byte as itself, without run-length coding");
  app.add_option("--trailing-records", trailingRecords,
                 "records after the last character: inline tags that write no character, and "
                 "{run N}, a record owning N characters past the end of the text");
  sizeList(app.add_option("--trailing-record-blocks", trailingRecordBlocks,
                          "the trailing records in record blocks of their own, of these sizes, "
                          "comma-separated (0: an empty block)"))
      ->check(CLI::Range(0u, 16383u));
  app.add_option("--trailing-text", trailingText,
                 "text after the last record's run, owned by no record (encoded as the "
                 "document's text)");
}

std::string ShapeOptions::problem() const {
  // A reader takes the opening records from the first record block before it reads any other.
  if (!recordBlocks.empty() && recordBlocks.front() < docwriter::kOpeningRecords)
    return "--record-blocks: the first record block holds the " +
           std::to_string(docwriter::kOpeningRecords) +
           " records every record stream opens with, so it needs at least as many";
  return {};
}

void ShapeOptions::applyTo(docwriter::Document& doc) const {
  if (textBlockSize != 0) doc.blocks.textBlockSize = textBlockSize;
  if (recordsPerBlock != 0) doc.blocks.recordsPerBlock = recordsPerBlock;
  doc.blocks.firstTextBlocks = textBlocks;
  doc.blocks.firstRecordBlocks = recordBlocks;
  doc.blocks.trailingRecordBlocks = trailingRecordBlocks;
  doc.blocks.order = blockOrders().at(blockOrder);
  if (noRuns) doc.rle.minRunLength = docwriter::RleOptions::kNoRuns;
}

}  // namespace jw::jwmake
