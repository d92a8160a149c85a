// The output of a packaged format (DOCX, ODT): a zip written straight onto the output stream as
// the events arrive. The long body part is one entry, deflated as the XML writer hands it on; the
// parts before it and those complete only at the end are entries of their own, in memory until
// they are written. So memory stays flat for any document length, nothing is written twice, and
// the output stream need not be seekable.
#pragma once

#include <ostream>
#include <string_view>

#include "convert/package/xml_writer.h"
#include "convert/package/zip_stream.h"
#include "convert/render/package_compression.h"

namespace jw::convert {

class PackageStream {
 public:
  PackageStream(std::ostream& out, PackageCompression compression);

  // The package's entries, in the order written; the body's comes between BeginBody and EndBody.
  ZipStream& zip() { return zip_; }
  // Starts the body's entry: what body() writes goes into it.
  void BeginBody(std::string_view name);
  XmlWriter& body() { return xml_; }
  // Writes out what the body's writer holds back and ends its entry.
  void EndBody();
  // Writes the central directory and hands on what the output holds back.
  void Finish();

 private:
  std::ostream& out_;
  ZipStream zip_;
  XmlWriter xml_;  // after zip_: it writes into it up to its end
};

}  // namespace jw::convert
