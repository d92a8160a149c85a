/*
 * Routes body markup through the XML writer into the zip's current entry.
 */
#include "convert/package/package_stream.h"

namespace jw::convert {

PackageStream::PackageStream(std::ostream& out, PackageCompression compression)
    : out_(out), zip_(out, compression), xml_(zip_) {}

void PackageStream::BeginBody(std::string_view name) { zip_.Begin(name); }

void PackageStream::EndBody() {
  // Must precede End, or held-back markup would miss this entry.
  xml_.Flush();
  zip_.End();
}

void PackageStream::Finish() {
  zip_.Finish();
  out_.flush();
}

}  // namespace jw::convert
