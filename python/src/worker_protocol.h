// What the Python extension and its worker process (jwfilter-worker) say to each other over their
// socket. Each message is a frame: a tag byte, a 64-bit length and that many bytes. Paths, names
// and messages are bytes in the file system's encoding, so the fields are length-prefixed bytes
// rather than text.
//
//   extension -> worker   'R' request, then 'D' the document's bytes when it is given as bytes;
//                         'N' the next step of an event reading
//   worker -> extension   convert: 'O' the output, then 'E' the counts; or 'F' a failure, or
//                         'X' a failure after which the worker ends (stopped by the limit)
//                         events: 'A' opened, then per 'N' one 'V' batch, 'Z' the end or 'F'
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/reading.h"

namespace jw::python::protocol {

enum Tag : char {
  kRequest = 'R',
  kDocument = 'D',
  kNextStep = 'N',
  kOutput = 'O',
  kCounts = 'E',
  kFailure = 'F',
  kFailureAndEnd = 'X',
  kOpened = 'A',
  kEvents = 'V',
  kEnded = 'Z',
};

struct Frame {
  char tag = 0;
  std::string payload;
};

// Blocking; false when the other end has gone or the frame is cut short.
bool WriteFrame(int fd, char tag, std::string_view payload = {});
bool ReadFrame(int fd, Frame& frame);

struct Request {
  enum class Mode : std::uint8_t { kConvert, kEvents };
  Mode mode = Mode::kConvert;
  Source source;  // its bytes travel in a 'D' frame
  convert::Format format = convert::Format::kText;
  convert::CodePage codePage = convert::CodePage::k437;
  std::uint64_t maxOutput = 0;
  std::uint64_t maxPending = 0;
  bool salvage = false;
  // The caller's working directory, which a relative path is read from: it may have changed
  // since the worker started.
  std::string directory;
};

std::string EncodeRequest(const Request& request);
Request DecodeRequest(std::string_view payload);  // the source without its bytes

std::string EncodeFailure(const Failure& failure);
Failure DecodeFailure(std::string_view payload);

// The counts of a conversion, and for a damaged document whose output was kept (partial or
// salvaged) its status and message.
// What a reading warned of, sent with the end of its events.
std::string EncodeWarnings(const std::vector<std::string>& warnings);
std::vector<std::string> DecodeWarnings(std::string_view payload);
std::string EncodeCounts(const convert::Outcome& outcome);
convert::Outcome DecodeCounts(std::string_view payload);

std::string EncodeEvents(const std::vector<Event>& events);
void DecodeEvents(std::string_view payload, std::vector<Event>& events);

}  // namespace jw::python::protocol
