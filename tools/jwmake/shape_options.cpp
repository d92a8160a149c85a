/*
 * Carries the command line's block and run-length settings into a document. The calls have an
 * order: addTo ties the fields to options before the parse, CLI11 fills them during it, problem
 * then tests what a check on single values cannot, and applyTo copies them into the document
 * before it is serialized. CLI11 keeps references to the fields, so the object must stay in place
 * until parsing is over.
 */
#include "shape_options.h"

#include <CLI/CLI.hpp>
#include <map>

#include "docwriter/control_record.h"

namespace jw::jwmake {
namespace {

// Serves both the check of --block-order and the lookup in applyTo, so a name that passes the one
// is found by the other. A new order needs an entry here and a word in the option's help.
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
  // With "10,0,20 doc.txt" the delimiter makes three sizes of the first argument, and the second
  // stays free for the positional input.
  return option->delimiter(',')->allow_extra_args(false);
}

}  // namespace

void ShapeOptions::addTo(CLI::App& app) {
  // Zero is refused here, which leaves it free to mean "keep the document's own size" in applyTo.
  app.add_option("--text-block-size", textBlockSize, "Characters per text block (default 4096)")
      ->option_text("N")
      ->check(CLI::Range(1u, 65535u))
      ->group(kShapeGroup);
  app.add_option("--records-per-block", recordsPerBlock,
                 "Control records per record block (default 256)")
      ->option_text("N")
      ->check(CLI::Range(1u, 16383u))
      ->group(kShapeGroup);
  // The range check runs on each size in the list, and 0 is allowed here because it asks for an
  // empty block.
  sizeList(app.add_option("--text-blocks", textBlocks,
                          "Sizes of the first text blocks, in characters, cut anywhere; 0 writes "
                          "an empty text block"))
      ->option_text("N,...")
      ->check(CLI::Range(0u, 65535u))
      ->group(kShapeGroup);
  sizeList(app.add_option("--record-blocks", recordBlocks,
                          "Sizes of the first record blocks, in records; 0 writes an empty record "
                          "block. The first holds the 3 records every record stream opens with, "
                          "so it needs at least 3"))
      ->option_text("N,...")
      ->check(CLI::Range(0u, 16383u))
      ->group(kShapeGroup);
  app.add_option("--block-order", blockOrder,
                 "Where the text and record blocks lie along the chain: text-first (the "
                 "default), records-first or interleaved (by turns)")
      ->option_text("ORDER")
      ->check(CLI::IsMember(blockOrders()))
      ->group(kShapeGroup);
  app.add_flag("--no-runs", noRuns, "Write every byte as itself, without run-length coding")
      ->group(kShapeGroup);
  app.add_option("--trailing-records", trailingRecords,
                 "Records after the last character: inline tags that write no character, such "
                 "as {/b}{font Times}, and {run N}, a record owning N characters more than the "
                 "text has")
      ->option_text("TAGS")
      ->group(kShapeGroup);
  sizeList(app.add_option("--trailing-record-blocks", trailingRecordBlocks,
                          "Put the trailing records in record blocks of their own, of these "
                          "sizes; 0 writes an empty record block"))
      ->option_text("N,...")
      ->check(CLI::Range(0u, 16383u))
      ->group(kShapeGroup);
  app.add_option("--trailing-text", trailingText,
                 "Characters after the last record's run, owned by no record, in the encoding "
                 "of the text; cannot be combined with a {run} record")
      ->option_text("TEXT")
      ->group(kShapeGroup);
}

// Looks at the first size only: with three opening records, "2,5" is refused, "3,0" passes, and so
// does an absent list. The help of --record-blocks spells the number out, so it has to follow the
// constant.
std::string ShapeOptions::problem() const {
  // A reader takes the opening records from the first record block before it reads any other.
  if (!recordBlocks.empty() && recordBlocks.front() < docwriter::kOpeningRecords)
    return "--record-blocks: the first record block holds the " +
           std::to_string(docwriter::kOpeningRecords) +
           " records every record stream opens with, so it needs at least as many";
  return {};
}

// The trailing records and text are not set here, only the blocks they go in.
void ShapeOptions::applyTo(docwriter::Document& doc) const {
  if (textBlockSize != 0) doc.blocks.textBlockSize = textBlockSize;
  if (recordsPerBlock != 0) doc.blocks.recordsPerBlock = recordsPerBlock;
  // The lists are assigned even when empty, so an option left out clears whatever the document
  // held.
  doc.blocks.firstTextBlocks = textBlocks;
  doc.blocks.firstRecordBlocks = recordBlocks;
  doc.blocks.trailingRecordBlocks = trailingRecordBlocks;
  // CLI11 checks only values that were given, so the field's default must itself be a key of the
  // map, or at() throws.
  doc.blocks.order = blockOrders().at(blockOrder);
  if (noRuns) doc.rle.minRunLength = docwriter::RleOptions::kNoRuns;
}

}  // namespace jw::jwmake
