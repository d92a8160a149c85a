// A date format as the pieces that Word's date pictures (DATE \@ "...", in DOCX and RTF) and
// OpenDocument's date styles can both say. A locked date field is shown by LibreOffice, and by
// Word when it is updated, in the field's own picture, not as its stored text, so a fixed date
// keeps the look it was given only where the picture says what the strftime format said.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jw::convert {

struct DatePiece {
  enum class Kind {
    kText,
    kYear,
    kMonth,
    kMonthName,
    kDay,
    kWeekday,
    kHour24,
    kHour12,
    kMinute,
    kSecond,
    kAmPm,
  };
  Kind kind = Kind::kText;
  // Four-digit year, two-digit number, full name; otherwise two-digit year, number without a
  // leading zero, abbreviated name.
  bool full = true;
  std::string text;  // kText: the literal text
};

// The pieces of a strftime format made of %Y %y %m %-m %B %b %h %d %-d %A %a %H %-H %I %-I %M
// %-M %S %-S %p %F %D %T %R %% and literal text; none for a format with any other conversion,
// a 12-hour hour without %p (or %p without one, since a date style's hours are 12-hour exactly
// when it shows AM/PM), or quotes or a backslash in its text, which a picture cannot hold.
std::optional<std::vector<DatePiece>> PortableDateFormat(std::string_view format);

// The pieces as a Word date picture: "yyyy-MM-dd", literal letters in single quotes.
std::string WordDatePicture(std::span<const DatePiece> pieces);

// Whether a locked Word DATE field in this picture keeps its date in a reader that takes the
// date from the field's text and shows it in the picture again (LibreOffice does: a Word field
// stores no value). It reads back a text that shows the four-digit year, the month and the day,
// a numeric month only in year-month-day order (the others are read in the reader's locale's
// order), with no AM/PM and no words between the parts.
bool ReadsBackFromText(std::span<const DatePiece> pieces);

}  // namespace jw::convert
