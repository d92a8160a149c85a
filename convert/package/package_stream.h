// The output of a packaged format (DOCX, ODT): the long body part is streamed, as the events
// arrive, through an XML writer into a temporary file; at the end it is packed with the small parts
// into a zip, assembled in a second temporary file and copied to the output stream. So memory
// stays flat for any document length, and the output stream need not be seekable.
#pragma once

#include <functional>
#include <ostream>

#include "convert/package/temp_file.h"
#include "convert/package/xml_writer.h"
#include "convert/package/zip_package.h"

namespace jw::convert {

class PackageStream {
 public:
  // Throws host::Error(kIo) when the temporary file cannot be created.
  explicit PackageStream(std::ostream& out);

  XmlWriter& body() { return xml_; }
  // Writes out what the body's writer holds back: the body part is complete in the file returned.
  TempFile& EndBody();
  // Packs the parts `addParts` adds, in its order, and copies the package to the output stream.
  void Write(const std::function<void(ZipPackage&)>& addParts);

 private:
  std::ostream& out_;
  TempFile bodyFile_;
  XmlWriter xml_;  // after bodyFile_: it writes into it up to its end
};

}  // namespace jw::convert
