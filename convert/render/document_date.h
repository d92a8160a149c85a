// The document's date as the outputs write it. It is its file's modification time (documents
// store no date), shown in local time, the zone of TZ, as `ls -l` shows it: the date a person
// sees beside the file is the date the letter shows. Metadata and records give the instant in
// UTC, which needs no zone to be read. Names of months and days are the C locale's (English),
// whatever the process's locale, so that an output depends on the file, its time and TZ alone.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_time.h"

namespace jw::convert {

// ISO 8601: 1993-05-04.
inline constexpr std::string_view kDefaultDateFormat = "%Y-%m-%d";
// The most bytes a date field's text may have: a date, not a paragraph.
inline constexpr std::size_t kMaxDateText = 100;

// `time` broken down in the local time zone; none when the system cannot (a year beyond its
// range).
std::optional<std::tm> LocalTime(const host::FileTime& time);

// `time` in local time as the strftime `format` gives it; none when that is empty, longer than
// kMaxDateText, or not text (invalid UTF-8, control characters).
std::optional<std::string> FormatLocalDate(const host::FileTime& time, std::string_view format);

// Why `format` cannot be a date field's format, for a usage message ("gives an empty date"), or
// empty when it can be.
std::string DateFormatProblem(std::string_view format);

// "1993-05-04T10:30:00Z": the instant in UTC to the second (ISO 8601, the W3CDTF of DOCX's
// metadata); empty when the system cannot break it down.
std::string UtcTimestamp(const host::FileTime& time);

// "1993-05-04T12:30:00": local time without a zone, as ODF writes a date field's value.
std::string LocalTimestamp(const host::FileTime& time);

}  // namespace jw::convert
