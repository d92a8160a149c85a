// What a file is when it is not a document of this kind. The filter's header check accepts any
// file whose version byte is small and whose next three bytes are zero, which many files of other
// formats satisfy (an OLE2 compound file, a file of zeros); before calling such a file a damaged
// document, the host checks that it holds the format's block structure at all, and names the
// format it recognisably is instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/host_stream.h"

namespace jw::host {

// The one media type of the documents, whatever their layout version.
inline constexpr std::string_view kDocumentMimeType = "application/x-justwrite";

struct ForeignFormat {
  std::string_view id;           // "ole2", "zip", "pdf", "rtf", "elf", "pe"
  std::string_view description;  // "an OLE2 compound file, such as a Word 97-2003 document"
};

// The format the file's first bytes say it is, when they say so unmistakably.
std::optional<ForeignFormat> RecognisedForeignFormat(HostStreamBase& stream);

// True when a block header's magic lies at the chain start the document header leads to, or
// anywhere in the first MiB: the file is then taken for a damaged document rather than for
// something else.
bool HoldsBlockStructure(HostStreamBase& stream);

// "not a JustWrite or Q&A Write document", with " (it looks like ...)" when the format is known.
std::string NotThisFormatReason(const std::optional<ForeignFormat>& foreign);

}  // namespace jw::host
