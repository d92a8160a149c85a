// What a front end makes of a reading that did not reach the end of the document: the judgement
// that it is partial, and the salvage that recovers the rest. The conversion service and the
// Python extension's event reader both call these, so a damaged document gets the same outcome
// and message from either.
#pragma once

#include <string>

#include "convert/formatted_prefix.h"
#include "convert/outcome.h"
#include "host/driver.h"
#include "host/host_stream.h"
#include "host/salvage.h"

namespace jw::convert {

// Marks `outcome` partial, with its counts and message, when the reading that ended at `end` did
// not use up both index tables of the text header, or ran past the end of the file.
void CheckReadingComplete(host::HostStreamBase& stream, const host::Conversion::ReadingEnd& end,
                          const std::string& documentName, Outcome& outcome);

// Salvages the document into `sink`. With `prefix` and `end`, it continues a reading that ended
// early and whose events reached `sink` through `prefix`; without them, it salvages the whole
// file. When it resumed or found text, `outcome` becomes salvaged, with its counts and message.
// The caller judges report.stopped and the stream's failure.
host::SalvageReport SalvageDocument(host::HostStreamBase& stream, host::EventSink& sink,
                                    const host::SalvageLimits& limits,
                                    const FormattedPrefix* prefix,
                                    const host::Conversion::ReadingEnd* end,
                                    const std::string& documentName, Outcome& outcome);

}  // namespace jw::convert
