// What a front end makes of a reading that did not reach the end of the document: the judgement
// that it is partial, and the salvage that recovers the rest. The conversion service and the
// Python extension's event reader both call these, so a damaged document gets the same outcome
// and message from either.
#pragma once

#include <string>

#include "convert/service/formatted_prefix.h"
#include "convert/service/outcome.h"
#include "host/document_probe.h"
#include "host/driver.h"
#include "host/host_stream.h"
#include "host/salvage.h"

namespace jw::convert {

// Judges the reading that ended at `end`. It is partial (`outcome` gets its counts and message)
// when the stream that ran out first did so before its index table's count, or when the reading
// asked for bytes past the end of the file. `outcome` also gets the bytes of the character
// stream no record owns, and a warning for each long run of zero bytes in the decoded text and
// record blocks, as a lost and zeroed sector leaves: a zero byte is a valid character that is
// dropped, so text there may be missing without the reading showing it. The scan for them decodes
// at most `maxDecodedBytes` (0: no bound).
void JudgeReading(host::DocumentProbe& probe, const host::Conversion::ReadingEnd& end,
                  const std::string& documentName, std::uint64_t maxDecodedBytes, Outcome& outcome);

// Salvages the document into `sink`. With `prefix` and `end`, it continues a reading that ended
// early and whose events reached `sink` through `prefix`; without them, it salvages the whole
// file. When it resumed or found text, `outcome` becomes salvaged, with its counts and message.
// The caller judges report.stopped and the stream's failure.
host::SalvageReport SalvageDocument(host::DocumentProbe& probe, host::EventSink& sink,
                                    const host::SalvageLimits& limits,
                                    const FormattedPrefix* prefix,
                                    const host::Conversion::ReadingEnd* end,
                                    const std::string& documentName, Outcome& outcome);

}  // namespace jw::convert
