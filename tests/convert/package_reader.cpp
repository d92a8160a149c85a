/*
 * Turns the bytes of a DOCX or ODT package into XML that a test can query. ReadPackage unzips the
 * bytes into entries; ResolvedDocxDocument and OdtDocument each build one XML text from two of
 * those entries; XmlPart parses such a text, or a single part, and Eval answers XPath queries on
 * it as strings. Failures come back as values (fewer or no entries, an empty string, a marker text
 * from Eval), so a caller has to check the result before relying on it.
 */
#include "convert/package_reader.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

namespace jw::convert::testing {

std::vector<PackageEntry> ReadPackage(const std::string& bytes) {
  std::vector<PackageEntry> entries;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the memory with `bytes`: libzip reads it in place and does not free it, so the
  // string must outlive the archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive =
      source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (archive == nullptr) {
    // A failed open leaves the source with the caller; a successful one hands it to the archive,
    // and zip_discard releases both.
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    return entries;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    // A failure on one entry ends the loop but keeps the entries read before it, so a damaged
    // package shows as a list that is too short.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) break;
    PackageEntry entry{st.name, std::string(st.size, '\0'), st.comp_method == ZIP_CM_STORE};
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (file == nullptr) break;
    const zip_int64_t n = zip_fread(file, entry.data.data(), entry.data.size());
    zip_fclose(file);
    if (n != static_cast<zip_int64_t>(st.size)) break;
    entries.push_back(std::move(entry));
  }
  zip_discard(archive);
  zip_error_fini(&error);
  return entries;
}

namespace {

constexpr const char* kWordNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Compares the namespace URI and not the prefix, so a part may bind the namespace to a prefix
// other than w. Null is accepted, as are text nodes and comments; they match nothing.
bool IsWord(const xmlNode* node, const char* name) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), kWordNamespace) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

xmlNode* Child(const xmlNode* node, const char* name) {
  if (node == nullptr) return nullptr;
  for (xmlNode* c = node->children; c != nullptr; c = c->next)
    if (IsWord(c, name)) return c;
  return nullptr;
}

std::string WordAttribute(const xmlNode* node, const char* name) {
  // Null in, empty out, here and in Child: lookups can be nested without a check at each step. An
  // absent attribute and an empty one look the same to the caller.
  if (node == nullptr) return {};
  xmlChar* value = xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name),
                                reinterpret_cast<const xmlChar*>(kWordNamespace));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// `properties` (a w:pPr or w:rPr), made the first child of `owner` when it has none.
xmlNode* Properties(xmlNode* owner, const char* name) {
  if (xmlNode* found = Child(owner, name)) return found;
  xmlNode* made =
      xmlNewDocNode(owner->doc, xmlSearchNsByHref(owner->doc, owner, BAD_CAST kWordNamespace),
                    BAD_CAST name, nullptr);
  // With no child there is no sibling to insert before, hence the second way of adding.
  return owner->children ? xmlAddPrevSibling(owner->children, made) : xmlAddChild(owner, made);
}

// What `from` says and `into` does not: a missing property whole, a present one's missing
// attributes. (The renderer never gives a paragraph and its style both tab stops, so the stops
// are not merged one by one.)
void Inherit(xmlNode* into, const xmlNode* from) {
  if (from == nullptr) return;
  for (const xmlNode* p = from->children; p != nullptr; p = p->next) {
    if (p->type != XML_ELEMENT_NODE) continue;
    xmlNode* own = Child(into, reinterpret_cast<const char*>(p->name));
    if (own == nullptr) {
      // The deep copy is made for `into`'s document, so it stays valid when the tree that `from`
      // belongs to is freed.
      xmlAddChild(into, xmlDocCopyNode(const_cast<xmlNode*>(p), into->doc, 1));
      continue;
    }
    for (const xmlAttr* a = p->properties; a != nullptr; a = a->next) {
      const xmlChar* href = a->ns ? a->ns->href : nullptr;
      // What is already set wins. An own spacing with before=120, given before=0 and after=60,
      // ends with before=120 and after=60.
      if (xmlHasNsProp(own, a->name, href) != nullptr) continue;
      xmlChar* value = xmlNodeGetContent(a->children);
      // The namespace is looked up in the receiving tree, since `a->ns` belongs to the other
      // document and dies with it.
      xmlSetNsProp(own, a->ns ? xmlSearchNsByHref(own->doc, own, href) : nullptr, a->name, value);
      xmlFree(value);
    }
  }
}

void ForEachWord(xmlNode* node, const char* name, const auto& visit) {
  for (xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    // The visitor runs before the descent and before `c->next` is read: it may add children to
    // `c`, which are then walked too, but must not free `c`.
    if (IsWord(c, name)) visit(c);
    ForEachWord(c, name, visit);
  }
}

xmlDocPtr ParseXml(const std::string& text) {
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), "part.xml", nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

}  // namespace

std::string ResolvedDocxDocument(const std::vector<PackageEntry>& entries) {
  std::map<std::string_view, const std::string*> parts;
  // The map only points into `entries`. Of two entries with one name, the later is used.
  for (const PackageEntry& e : entries) parts[e.name] = &e.data;
  if (!parts.contains("word/document.xml") || !parts.contains("word/styles.xml")) return {};
  xmlDocPtr document = ParseXml(*parts["word/document.xml"]);
  xmlDocPtr styles = ParseXml(*parts["word/styles.xml"]);
  std::string resolved;
  if (document != nullptr && styles != nullptr) {
    xmlNode* styleRoot = xmlDocGetRootElement(styles);
    std::map<std::string, const xmlNode*> byId;
    const xmlNode* defaultParagraphStyle = nullptr;
    for (xmlNode* s = styleRoot->children; s != nullptr; s = s->next) {
      if (!IsWord(s, "style")) continue;
      byId[WordAttribute(s, "styleId")] = s;
      if (WordAttribute(s, "type") == "paragraph" && WordAttribute(s, "default") == "1")
        defaultParagraphStyle = s;
    }
    const xmlNode* defaults = Child(styleRoot, "docDefaults");
    const xmlNode* paragraphDefaults = Child(Child(defaults, "pPrDefault"), "pPr");
    const xmlNode* runDefaults = Child(Child(defaults, "rPrDefault"), "rPr");
    // The paragraph's style and those it is based on, nearest first (a loop ends the chain).
    const auto chain = [&](const xmlNode* paragraph) {
      std::vector<const xmlNode*> found;
      const std::string named = WordAttribute(Child(Child(paragraph, "pPr"), "pStyle"), "val");
      // An id that no style has makes operator[] insert a null, which ends the chain at once and
      // leaves just the defaults to apply.
      const xmlNode* style = named.empty() ? defaultParagraphStyle : byId[named];
      while (style != nullptr && std::ranges::find(found, style) == found.end()) {
        found.push_back(style);
        style = byId[WordAttribute(Child(style, "basedOn"), "val")];
      }
      return found;
    };
    ForEachWord(xmlDocGetRootElement(document), "p", [&](xmlNode* paragraph) {
      const std::vector<const xmlNode*> styleChain = chain(paragraph);
      xmlNode* pPr = Properties(paragraph, "pPr");
      // Inherit only fills gaps, so the order is the precedence: the paragraph's own properties,
      // then its style, then the styles that one is based on, and the document defaults last.
      for (const xmlNode* style : styleChain) Inherit(pPr, Child(style, "pPr"));
      Inherit(pPr, paragraphDefaults);
      ForEachWord(paragraph, "r", [&](xmlNode* run) {
        xmlNode* rPr = Properties(run, "rPr");
        for (const xmlNode* style : styleChain) Inherit(rPr, Child(style, "rPr"));
        Inherit(rPr, runDefaults);
      });
    });
    // Copied nodes can refer to namespaces declared elsewhere; this gives the tree its own
    // declarations before it is written out.
    xmlReconciliateNs(document, xmlDocGetRootElement(document));
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(document, &text, &size);
    resolved.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    xmlFree(text);
  }
  xmlFreeDoc(document);
  xmlFreeDoc(styles);
  return resolved;
}

std::string OdtDocument(const std::vector<PackageEntry>& entries) {
  const auto part = [&entries](std::string_view name) -> std::string_view {
    const auto found = std::ranges::find(entries, name, &PackageEntry::name);
    if (found == entries.end()) return {};
    std::string_view text = found->data;
    // An XML declaration may stand only at the start of a document, so each part loses its own
    // before the two are joined under one root.
    if (text.starts_with("<?xml")) text.remove_prefix(text.find("?>") + 2);
    return text;
  };
  const std::string_view styles = part("styles.xml");
  const std::string_view content = part("content.xml");
  if (styles.empty() || content.empty()) return {};
  return "<package>" + std::string(styles) + std::string(content) + "</package>";
}

XmlPart::XmlPart(const std::string& text) {
  doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), "part.xml", nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

XmlPart::~XmlPart() { xmlFreeDoc(static_cast<xmlDocPtr>(doc_)); }

std::string XmlPart::Eval(const std::string& xpath) const {
  if (doc_ == nullptr) return "<no document>";
  xmlXPathContextPtr context = xmlXPathNewContext(static_cast<xmlDocPtr>(doc_));
  const std::pair<const char*, const char*> namespaces[] = {
      {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
      {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
      {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
      {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
      {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
      {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
      {"manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"},
      {"ct", "http://schemas.openxmlformats.org/package/2006/content-types"},
      {"rel", "http://schemas.openxmlformats.org/package/2006/relationships"},
  };
  for (const auto& [prefix, uri] : namespaces)
    xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>(prefix),
                       reinterpret_cast<const xmlChar*>(uri));
  // string() turns every kind of result into text: a count becomes "4", a comparison "true", a
  // node set the text of its first node in document order, and an empty set "".
  const std::string wrapped = "string(" + xpath + ")";
  xmlXPathObjectPtr result =
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(wrapped.c_str()), context);
  // Stays in place when the expression does not compile or evaluate, so a mistyped query fails its
  // comparison visibly.
  std::string value = "<bad xpath>";
  if (result != nullptr && result->type == XPATH_STRING)
    value = reinterpret_cast<const char*>(result->stringval);
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return value;
}

}  // namespace jw::convert::testing
