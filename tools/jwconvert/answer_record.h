// A worker's answer for one document, as the parent reads it from the worker's socket: a fixed
// binary header, then the message. The parent reads one per document, so it is parsed in a few
// instructions rather than as text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "convert/service/outcome.h"

namespace jw::jwconvert {

// What the worker does after the answer.
enum class AfterAnswer : char { kGoOn = '+', kEnd = '.' };

std::string EncodeAnswer(const convert::Outcome& outcome, AfterAnswer then);

struct DecodedAnswer {
  convert::Outcome outcome;
  AfterAnswer then = AfterAnswer::kGoOn;
  std::size_t size = 0;  // bytes of the buffer the answer took
};

// The answer at the start of `bytes`: nothing while it is incomplete. Sets `garbled` when the
// bytes cannot be an answer, so the worker cannot be trusted with more.
std::optional<DecodedAnswer> DecodeAnswer(std::string_view bytes, bool& garbled);

}  // namespace jw::jwconvert
