// What the Python extension and its worker process (jwfilter-worker) say to each other over their
// socket, in the frames of workers/frame.h. Outcomes and failures travel as result records
// (workers/result_record.h); requests and events in the fields of workers/wire_fields.h.
//
//   extension -> worker   'R' request, then 'D' the document's bytes when it is given as bytes;
//                         'N' the next step of an event reading
//   worker -> extension   convert: 'O' the output, then 'E' its outcome; or 'F' a failure, or
//                         'X' a failure after which the worker ends (stopped by the limit)
//                         events: 'A' opened, then per 'N' one 'V' batch, 'Z' the end or 'F'
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/reading.h"
#include "workers/frame.h"
#include "workers/result_record.h"

namespace jw::python::protocol {

enum Tag : char {
  kRequest = 'R',
  kDocument = 'D',
  kNextStep = 'N',
  kOutput = 'O',
  kCounts = workers::kResultTag,
  kFailure = 'F',
  kFailureAndEnd = workers::kResultAndEndTag,
  kOpened = 'A',
  kEvents = 'V',
  kEnded = 'Z',
};

struct Request {
  enum class Mode : std::uint8_t { kConvert, kEvents };
  Mode mode = Mode::kConvert;
  Source source;  // its bytes travel in a 'D' frame
  // The conversion's options; an event reading reads only `salvage` of them.
  ConvertOptions convert;
  std::uint64_t maxPending = 0;
  // What the worker may allocate for the request (0: no bound).
  std::uint64_t maxMemory = 0;
  // The caller's working directory, which a relative path is read from: it may have changed
  // since the worker started.
  std::string directory;
};

// The decoders throw std::runtime_error for a payload that cannot be what its tag says: a request
// whose mode, format, code page, field style, paper, width or date format is none the extension
// could have sent is refused, not read as a value of the wrong kind.
std::string EncodeRequest(const Request& request);
Request DecodeRequest(std::string_view payload);  // the source without its bytes

// A failure as a result record: its status ("partial", "salvaged") as the outcome's
// completeness, its system error and path as the record's.
std::string EncodeFailure(const Failure& failure);
Failure DecodeFailure(std::string_view payload);

// What a reading warned of, sent with the end of its events.
std::string EncodeWarnings(const std::vector<std::string>& warnings);
std::vector<std::string> DecodeWarnings(std::string_view payload);

// A conversion's outcome: ok, or a damaged document's whose output was kept.
std::string EncodeCounts(const convert::Outcome& outcome);
convert::Outcome DecodeCounts(std::string_view payload);

std::string EncodeEvents(const std::vector<Event>& events);
void DecodeEvents(std::string_view payload, std::vector<Event>& events);

}  // namespace jw::python::protocol
