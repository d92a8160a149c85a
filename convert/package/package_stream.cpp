#include "convert/package/package_stream.h"

namespace jw::convert {

PackageStream::PackageStream(std::ostream& out) : out_(out), xml_(bodyFile_.file()) {}

TempFile& PackageStream::EndBody() {
  xml_.Flush();
  bodyFile_.Flush();
  return bodyFile_;
}

void PackageStream::Write(const std::function<void(ZipPackage&)>& addParts) {
  TempFile packageFile;
  ZipPackage package(packageFile.path());
  addParts(package);
  package.Close();
  packageFile.Reopen();
  packageFile.CopyTo(out_);
  out_.flush();
}

}  // namespace jw::convert
