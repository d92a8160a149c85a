// The work done for one document inside a worker process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "convert/codepage.h"
#include "convert/renderer.h"
#include "host/filter_library.h"
#include "tools/jwconvert/outcome.h"

namespace jw::jwconvert {

struct ConvertRequest {
  std::filesystem::path input;
  int outputFd = 1;
  std::string outputName = "standard output";  // for write errors
  convert::Format format = convert::Format::kText;
  convert::CodePage codePage = convert::CodePage::k437;
  std::uint64_t maxOutput = 0;  // bytes; 0: no limit
  // When set, a conversion stopped by the output limit ends through it at once (it does not
  // return) instead of waiting for the filter to come back.
  std::function<void(const Outcome&)> endNow;
};

// Converts one document into request.outputFd. Never throws: every failure is an outcome.
Outcome ConvertDocument(const host::FilterLibrary& filter, const ConvertRequest& request);

// Whether the file is a document of this kind, and its layout version. The outcome is ok for a
// document, kNotThisFormat or kDamaged otherwise, kIo when the file cannot be read.
Outcome IdentifyDocument(const host::FilterLibrary& filter, const std::filesystem::path& input);

}  // namespace jw::jwconvert
