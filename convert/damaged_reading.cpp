/*
 * Judges how far a reading got and, where asked, recovers what it left. One function compares the
 * point where the reading stopped with the extent in the text header; the other runs the salvage
 * over the same stream, its text going to the sink as events, and writes the report's counts into
 * the outcome. Both leave the outcome as it was when they have nothing to report, so the caller
 * passes one that already has its values.
 */
#include "convert/damaged_reading.h"

#include <fmt/format.h>

#include <algorithm>

#include "host/text_extent.h"

namespace jw::convert {
namespace {

std::string DescribeSalvage(const host::SalvageReport& r, const host::SalvageResume* resume) {
  // A resumed salvage counts the characters of both passes: 5000 read before the break and 1200
  // recovered after it give "6200 characters". The block counts are the salvage's alone.
  const std::uint64_t characters = r.characters + (resume ? resume->characters : 0);
  std::string text = fmt::format("{} characters from {} text block{}", characters, r.textBlocks,
                                 r.textBlocks == 1 ? "" : "s");
  if (r.textBlocksExpected > 0) text += fmt::format(" of {}", r.textBlocksExpected);
  if (r.brokenBlocks > 0) text += fmt::format(" ({} broken off)", r.brokenBlocks);
  if (r.fontTable) text += ", the font table";
  text += fmt::format("; {} blocks used, {} skipped", r.blocksUsed, r.blocksSkipped);
  if (r.orderInferred)
    text += "; the text header is lost, so the order of the text was inferred from the blocks";
  if (resume == nullptr)
    text += "; formatting is not recovered";
  else if (r.formattedTextBlocks > 0)
    text +=
        fmt::format("; formatting kept up to text block {}, plain after", r.formattedTextBlocks);
  else
    text += "; formatting kept where the text was read, plain after";
  return text;
}

}  // namespace

// The filter ends a text whose next block cannot be found as it ends a whole one, so whether the
// reading reached the end is judged against the text header: both of its index tables must have
// been used up. A reading that asked for bytes past the end of the file took the filler the
// filter reads there for text, so it is partial too: the file ends inside the text.
void CheckReadingComplete(host::HostStreamBase& stream, const host::Conversion::ReadingEnd& end,
                          const std::string& documentName, Outcome& outcome) {
  const auto extent = host::ReadTextExtent(stream);
  // Without a readable text header there is nothing to measure the reading against, so the outcome
  // stands.
  if (!extent) return;
  if (!end.ranPastEnd && end.textBlock >= extent->textBlockCount &&
      end.recordBlock >= extent->recordBlockCount)
    return;
  outcome.error = host::ErrorCategory::kDamaged;
  outcome.completeness = Completeness::kPartial;
  // The count is capped so that it never exceeds the total beside it. The message counts from 1: a
  // reading that used 0 of 12 blocks keeps textBlocksRead at 0 but says "text block 1 of 12".
  outcome.textBlocksRead = std::min(end.textBlock, extent->textBlockCount);
  outcome.textBlocks = extent->textBlockCount;
  outcome.message =
      fmt::format("{}: damaged document: the text ends at text block {} of {}{}", documentName,
                  std::max(outcome.textBlocksRead, 1), outcome.textBlocks,
                  end.ranPastEnd ? "; the file ends before the text does" : "");
}

host::SalvageReport SalvageDocument(host::HostStreamBase& stream, host::EventSink& sink,
                                    const host::SalvageLimits& limits,
                                    const FormattedPrefix* prefix,
                                    const host::Conversion::ReadingEnd* end,
                                    const std::string& documentName, Outcome& outcome) {
  std::optional<host::SalvageResume> resume;
  // Resuming needs both pointers; with either one null the whole file is salvaged as plain text.
  if (prefix != nullptr && end != nullptr) {
    const auto extent = host::ReadTextExtent(stream);
    resume.emplace();
    resume->characters = end->characters;
    resume->paragraphEnded = end->paragraphEnded;
    resume->attributesOn = prefix->attributesOn();
    // The position is held within the record table, and is 0 when the header gives no extent, so
    // the salvage never resumes beyond the table's end.
    resume->recordBlocksRead =
        std::clamp(end->recordBlock, 0, extent ? extent->recordBlockCount : 0);
  }
  const host::SalvageResume* from = resume ? &*resume : nullptr;
  const host::SalvageReport salvaged = host::Salvage(stream, sink, limits, from);
  // A whole-file salvage that found no text leaves the earlier failure in place. A resumed one
  // counts as salvaged even with no further blocks, because the sink already holds the text read
  // before.
  if (salvaged.stopped || (from == nullptr && salvaged.textBlocks == 0)) return salvaged;
  outcome.error = host::ErrorCategory::kDamaged;
  outcome.completeness = Completeness::kSalvaged;
  outcome.blocksUsed = salvaged.blocksUsed;
  outcome.blocksSkipped = salvaged.blocksSkipped;
  outcome.textBlocksFormatted = salvaged.formattedTextBlocks;
  outcome.message = fmt::format("{}: damaged document: salvaged {}", documentName,
                                DescribeSalvage(salvaged, from));
  if (salvaged.zeroedBlocks > 0)
    outcome.warnings.push_back(fmt::format(
        "{}: {} text block{} a long run of zero bytes, as a sector of the file lost and zeroed "
        "leaves: the text there is missing",
        documentName, salvaged.zeroedBlocks, salvaged.zeroedBlocks == 1 ? " holds" : "s hold"));
  return salvaged;
}

}  // namespace jw::convert
