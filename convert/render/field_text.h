// What a renderer writes for a date or page-number field, decided once from its options. The
// document stores no value for either: a field is live (the reading program fills it in), the
// document's date as a locked field, or text, the date or a placeholder that says which field
// stood there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/render/date_picture.h"
#include "convert/render/renderer.h"
#include "host/event_sink.h"
#include "host/file_time.h"

namespace jw::convert {

// "[date]" or "[page]"; empty for a special character that is not a field.
constexpr std::string_view FieldPlaceholder(host::Special special) {
  switch (special) {
    case host::Special::kDateField:
      return "[date]";
    case host::Special::kPageNumberField:
      return "[page]";
    default:
      return {};
  }
}

class FieldText {
 public:
  enum class Kind {
    kLive,   // a field for the reading program to fill in
    kFixed,  // a locked date field showing Text(), in the picture of picture()
    kText,   // Text() as plain text
  };

  // The fields a format holds: Word's (DOCX, RTF), whose locked date is its text and a picture,
  // or OpenDocument's, whose fixed date is a value and a data style.
  enum class Syntax { kWord, kOpenDocument };

  explicit FieldText(const RenderOptions& options);

  // How a format whose fields are of `syntax` writes `field`. A date whose format that syntax
  // cannot say (see PortableDateFormat, ReadsBackFromText) is text: a locked field would be
  // shown otherwise, or as another date.
  Kind KindOf(host::Special field, Syntax syntax) const;
  // What `field` shows where it is not live, UTF-8: the document's date with FieldStyle::kFile
  // when it is known, else the placeholder; empty for a special that is no field. Formats
  // without fields write this for every field.
  std::string_view Text(host::Special field) const;

  // With Kind::kFixed: the date and the pieces of its format.
  const host::FileTime& date() const { return *Shown().date_; }
  const std::vector<DatePiece>& picture() const { return *Shown().picture_; }

 private:
  // The date is put in words at the first field that shows it: most documents have none, and
  // the local time zone is looked up again (tzset) each time a date is.
  const FieldText& Shown() const;

  FieldStyle style_;
  std::optional<host::FileTime> modified_;  // the document's, with FieldStyle::kFile
  std::string dateFormat_;
  mutable bool shown_ = false;                  // the members below are set
  mutable std::optional<host::FileTime> date_;  // with FieldStyle::kFile, when known and shown
  mutable std::string shownDate_;
  mutable std::optional<std::vector<DatePiece>> picture_;
};

}  // namespace jw::convert
