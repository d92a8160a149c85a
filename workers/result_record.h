// What a worker reports of one document, as its front end reads it back: the whole
// convert::Outcome but the time (the front end measures that), and for a file that could not be
// opened the system's error number and the path (the Python package raises OSError with them);
// jwconvert sends the error number of a failed write of the output there (EPIPE: a closed pipe).
// A fixed binary header, then the message, then the fields not every outcome has, so that a
// batch of many small documents reads each answer in a few instructions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "convert/service/outcome.h"

namespace jw::workers {

// The tags of the frames a record comes in: after it the worker takes the next request, or ends
// (it was stopped somewhere it cannot return from quickly).
constexpr char kResultTag = 'E';
constexpr char kResultAndEndTag = 'X';

struct ResultRecord {
  convert::Outcome outcome;
  int systemError = 0;
  std::string path;
};

std::string EncodeResult(const convert::Outcome& outcome, int systemError = 0,
                         std::string_view path = {});
// Nothing when `payload` cannot be a record: the worker cannot be trusted with more.
std::optional<ResultRecord> DecodeResult(std::string_view payload);

// No record is longer: a frame that says it is longer is garbled, not awaited.
extern const std::size_t kMaxResultSize;

}  // namespace jw::workers
