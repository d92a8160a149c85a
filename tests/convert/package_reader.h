// Reading back the packages the DOCX and ODT renderers write: the zip's entries with libzip (a
// reader that is not the writer), the XML parts with libxml2, and XPath queries over them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace jw::convert::testing {

struct PackageEntry {
  std::string name;
  std::string data;
  bool stored = false;  // not compressed
};

// Entries in archive order; empty when `bytes` is no zip.
std::vector<PackageEntry> ReadPackage(const std::string& bytes);

// word/document.xml of a DOCX package as a reader takes it in: each paragraph's and each run's
// properties written out whole, from the paragraph's style and the styles it is based on and
// from the document's defaults, where the paragraph or the run says nothing of them itself. Empty
// when the package has no document part or a part is no well-formed XML.
std::string ResolvedDocxDocument(const std::vector<PackageEntry>& entries);

// An ODT package's styles.xml and content.xml as one document (their roots the children of one
// element), so that a query follows the body's style names to the common styles, the automatic
// ones and the font declarations alike. Empty when either part is missing.
std::string OdtDocument(const std::vector<PackageEntry>& entries);

// Null when the text is no well-formed XML.
class XmlPart {
 public:
  explicit XmlPart(const std::string& text);
  XmlPart(const XmlPart&) = delete;
  XmlPart& operator=(const XmlPart&) = delete;
  ~XmlPart();
  bool ok() const { return doc_ != nullptr; }
  // The string value of an XPath expression, with the prefixes w, office, style, text, fo, svg
  // and manifest bound.
  std::string Eval(const std::string& xpath) const;

 private:
  void* doc_ = nullptr;
};

}  // namespace jw::convert::testing
