// What a document says about itself, as the front ends show it: the facts the host reads from the
// document (host/document_facts.h) with its font names decoded, next to the counts its conversion
// gives. `jwconvert --info` prints it, the report lines and the Python package carry it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "convert/render/codepage.h"
#include "host/document_facts.h"
#include "host/file_time.h"

namespace jw::convert {

struct Outcome;

struct DocumentInfo {
  int layoutVersion = -1;
  std::int32_t pageWidth = 0;  // twips, as stored
  std::int32_t leftMargin = 0;
  std::int32_t rightMargin = 0;
  std::int32_t defaultTabInterval = 0;
  std::vector<std::string> fonts;  // UTF-8, in font table order
};

DocumentInfo DescribeDocument(const host::DocumentFacts& facts, CodePage codePage);

// {layoutVersion, pageWidth, leftMargin, rightMargin, defaultTabInterval, fonts}.
nlohmann::json DocumentInfoRecord(const DocumentInfo& info);

// The inverse of DocumentInfoRecord, for a record passed between processes; missing keys keep
// their defaults.
DocumentInfo DocumentInfoFromRecord(const nlohmann::json& record);

// The JSON object --info --json prints for a document: {path, status, error, then the keys of
// DocumentInfoRecord (null for a file that is not a document), modified, characters, paragraphs,
// pageBreaks, trailingTextBytes (the bytes after the last record's run, not converted), warnings}.
nlohmann::json InfoRecord(const std::string& path, const Outcome& outcome);

// When the document's file was last written, for a record: "1993-05-04T10:30:00Z" (ISO 8601,
// UTC), or null when it is not known.
nlohmann::json ModifiedRecord(const Outcome& outcome);
nlohmann::json ModifiedRecord(const std::optional<host::FileTime>& modified);

// The same for a person: "path:" and then one indented "name: value" line per fact.
std::string InfoText(const std::string& path, const Outcome& outcome);

}  // namespace jw::convert
