/*
 * Records in an Outcome how much of a damaged document was read or recovered. JudgeReading()
 * compares the place where a reading stopped with the block counts of the text header and marks
 * the outcome partial if it fell short. SalvageDocument() sends recovered text to the sink, either
 * for the whole document or onward from a reading's end, and then marks the outcome salvaged.
 * Where neither has a verdict to give, the error, completeness and message already in the outcome
 * stand.
 */
#include "convert/service/damaged_reading.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "host/text_extent.h"
#include "host/text_stream_blocks.h"

namespace jw::convert {
namespace {

// A null `resume` means the whole document was salvaged. Otherwise the characters the reading had
// already delivered are added: 1200 from the reading and 300 salvaged from 2 blocks of 5 give
// "1500 characters from 2 text blocks of 5".
std::string DescribeSalvage(const host::SalvageReport& r, const host::SalvageResume* resume) {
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

// One warning a run, for the first few; the rest are counted.
void WarnOfZeroRuns(const std::vector<host::ZeroRun>& runs, int textBlocks, int recordBlocks,
                    const std::string& documentName, Outcome& outcome) {
  // Six runs give four warnings of their own and a fifth that counts the other two.
  constexpr std::size_t kNamedRuns = 4;
  for (std::size_t i = 0; i < runs.size() && i < kNamedRuns; ++i) {
    const host::ZeroRun& r = runs[i];
    outcome.warnings.push_back(fmt::format(
        "{}: {} block {} of {} holds {} zero bytes in a row from byte {}, as a lost sector "
        "leaves: {}",
        documentName, r.recordBlock ? "record" : "text", r.block + 1,
        r.recordBlock ? recordBlocks : textBlocks, r.length, r.offset,
        r.recordBlock ? "the formatting there, and the text its records owned, may be missing"
                      : "text there may be missing"));
  }
  if (runs.size() > kNamedRuns)
    outcome.warnings.push_back(fmt::format(
        "{}: {} more runs of zero bytes in its text and record blocks: text there may be missing",
        documentName, runs.size() - kNamedRuns));
}

}  // namespace

// The filter ends a stream whose next block cannot be found as it ends a whole one, so whether
// the reading reached the end is judged against the text header: the stream that ran out first
// must have used up its index table. A reading that asked for bytes past the end of the file took
// the filler the filter reads there for text, so it is partial too: the file ends inside the
// text.
void JudgeReading(host::DocumentProbe& probe, const host::Conversion::ReadingEnd& end,
                  const std::string& documentName, std::uint64_t maxDecodedBytes,
                  Outcome& outcome) {
  // Without a text header there is nothing to judge against, so the outcome stays as it is, even
  // for a reading that ran past the end of the file.
  const auto text = host::TextStreamBlocks::Open(probe);
  if (!text) return;
  const int textBlocks = text->textBlockCount();
  const int recordBlocks = text->recordBlockCount();
  if (end.recordsRanOut && end.recordBlock >= recordBlocks) {
    outcome.trailingTextBytes = (end.byteAfterRecords ? 1 : 0) + host::BytesFrom(*text, end);
  }
  // A limit of 0 means none, so it is passed on as the largest value. The search comes before the
  // verdict because a reading that reached its end can have lost text to zeroed blocks too.
  const auto runs = host::FindZeroRuns(
      *text, maxDecodedBytes == 0 ? std::numeric_limits<std::uint64_t>::max() : maxDecodedBytes);
  WarnOfZeroRuns(runs, textBlocks, recordBlocks, documentName, outcome);

  // Only the stream that ran out first is tested. If the text ran out at block 3 of 5, the reading
  // is partial; if the records ran out with all their blocks used, text blocks left over do not
  // make it so.
  const bool usedUp =
      end.recordsRanOut ? end.recordBlock >= recordBlocks : end.textBlock >= textBlocks;
  if (!end.ranPastEnd && usedUp) return;
  outcome.error = host::ErrorCategory::kDamaged;
  outcome.completeness = Completeness::kPartial;
  // Only a reading that ran past the end of the file can come here with bytes counted above, and
  // they are not reported for a partial one.
  outcome.trailingTextBytes = 0;
  // The inner max keeps the upper bound from falling below 0, since std::clamp needs its bounds in
  // order.
  outcome.textBlocksRead = std::clamp(end.textBlock, 0, std::max(textBlocks, 0));
  outcome.textBlocks = textBlocks;
  // The message names at least block 1, even where textBlocksRead is 0.
  outcome.message =
      fmt::format("{}: damaged document: the text ends at text block {} of {}{}", documentName,
                  std::max(outcome.textBlocksRead, 1), outcome.textBlocks,
                  end.ranPastEnd ? "; the file ends before the text does" : "");
}

host::SalvageReport SalvageDocument(host::DocumentProbe& probe, host::EventSink& sink,
                                    const host::SalvageLimits& limits,
                                    const FormattedPrefix* prefix,
                                    const host::Conversion::ReadingEnd* end,
                                    const std::string& documentName, Outcome& outcome) {
  std::optional<host::SalvageResume> resume;
  // Going on from a reading takes both its end and the prefix it rendered; with either missing,
  // the document is salvaged whole.
  if (prefix != nullptr && end != nullptr) {
    const auto extent = host::TextStreamBlocks::Open(probe);
    resume.emplace();
    resume->characters = end->characters;
    resume->paragraphEnded = end->paragraphEnded;
    resume->attributesOn = prefix->attributesOn();
    // If the text header cannot be opened, both bounds are 0 and no record block counts as read.
    resume->recordBlocksRead =
        std::clamp(end->recordBlock, 0, extent ? extent->recordBlockCount() : 0);
  }
  const host::SalvageResume* from = resume ? &*resume : nullptr;
  const host::SalvageReport salvaged = host::Salvage(probe, sink, limits, from);
  // A stopped salvage, or a whole one that found no text, leaves the outcome untouched, and the
  // caller learns of the stop from the report. One that goes on from a reading is recorded even if
  // it adds no text block.
  if (salvaged.stopped || (from == nullptr && salvaged.textBlocks == 0)) return salvaged;
  outcome.error = host::ErrorCategory::kDamaged;
  outcome.completeness = Completeness::kSalvaged;
  outcome.blocksUsed = salvaged.blocksUsed;
  outcome.blocksSkipped = salvaged.blocksSkipped;
  outcome.textBlocksFormatted = salvaged.formattedTextBlocks;
  outcome.message = fmt::format("{}: damaged document: salvaged {}", documentName,
                                DescribeSalvage(salvaged, from));
  // A salvage that goes on from a reading adds nothing to the reading's own warnings of them.
  if (salvaged.zeroedBlocks > 0 && from == nullptr)
    outcome.warnings.push_back(fmt::format(
        "{}: {} text block{} a long run of zero bytes, as a sector of the file lost and zeroed "
        "leaves: the text there is missing",
        documentName, salvaged.zeroedBlocks, salvaged.zeroedBlocks == 1 ? " holds" : "s hold"));
  return salvaged;
}

}  // namespace jw::convert
