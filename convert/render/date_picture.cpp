#include "convert/render/date_picture.h"

#include <algorithm>

namespace jw::convert {
namespace {

using Kind = DatePiece::Kind;

bool AddPieces(std::string_view format, std::vector<DatePiece>& pieces);

void AddText(std::string_view text, std::vector<DatePiece>& pieces) {
  if (pieces.empty() || pieces.back().kind != Kind::kText) pieces.push_back({});
  pieces.back().text += text;
}

// The conversion `letter` (after "%-" when `unpadded`) as pieces; false when it has none.
bool AddConversion(char letter, bool unpadded, std::vector<DatePiece>& pieces) {
  struct Conversion {
    char letter;
    Kind kind;
    bool full;
  };
  static constexpr Conversion kPadded[] = {
      {'Y', Kind::kYear, true},      {'y', Kind::kYear, false},      {'m', Kind::kMonth, true},
      {'B', Kind::kMonthName, true}, {'b', Kind::kMonthName, false}, {'h', Kind::kMonthName, false},
      {'d', Kind::kDay, true},       {'A', Kind::kWeekday, true},    {'a', Kind::kWeekday, false},
      {'H', Kind::kHour24, true},    {'I', Kind::kHour12, true},     {'M', Kind::kMinute, true},
      {'S', Kind::kSecond, true},    {'p', Kind::kAmPm, true}};
  static constexpr Conversion kUnpadded[] = {
      {'m', Kind::kMonth, false},  {'d', Kind::kDay, false},    {'H', Kind::kHour24, false},
      {'I', Kind::kHour12, false}, {'M', Kind::kMinute, false}, {'S', Kind::kSecond, false}};
  for (const Conversion& c :
       unpadded ? std::span<const Conversion>(kUnpadded) : std::span<const Conversion>(kPadded)) {
    if (c.letter != letter) continue;
    pieces.push_back({c.kind, c.full, {}});
    return true;
  }
  if (unpadded) return false;
  switch (letter) {
    case 'F':
      return AddPieces("%Y-%m-%d", pieces);
    case 'D':
      return AddPieces("%m/%d/%y", pieces);
    case 'T':
      return AddPieces("%H:%M:%S", pieces);
    case 'R':
      return AddPieces("%H:%M", pieces);
    case '%':
      AddText("%", pieces);
      return true;
    default:
      return false;
  }
}

bool AddPieces(std::string_view format, std::vector<DatePiece>& pieces) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      if (c == '\'' || c == '"' || c == '\\') return false;
      AddText(std::string_view(&c, 1), pieces);
      continue;
    }
    const bool unpadded = i + 1 < format.size() && format[i + 1] == '-';
    if (unpadded) ++i;
    if (i + 1 >= format.size() || !AddConversion(format[++i], unpadded, pieces)) return false;
  }
  return true;
}

// Whether a Word picture reads `text` as itself outside quotes.
bool PlainInPicture(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '-' || c == '/' || c == '.' || c == ',' || c == ':';
  });
}

// The index of the first piece of `kind`, or the number of pieces.
std::size_t FirstOf(std::span<const DatePiece> pieces, Kind kind) {
  const auto found = std::find_if(pieces.begin(), pieces.end(),
                                  [kind](const DatePiece& p) { return p.kind == kind; });
  return static_cast<std::size_t>(found - pieces.begin());
}

}  // namespace

std::optional<std::vector<DatePiece>> PortableDateFormat(std::string_view format) {
  std::vector<DatePiece> pieces;
  if (!AddPieces(format, pieces)) return std::nullopt;
  const auto has = [&pieces](Kind kind) { return FirstOf(pieces, kind) < pieces.size(); };
  if (has(Kind::kHour12) != has(Kind::kAmPm) || (has(Kind::kAmPm) && has(Kind::kHour24)))
    return std::nullopt;
  return pieces;
}

bool ReadsBackFromText(std::span<const DatePiece> pieces) {
  const std::size_t none = pieces.size();
  std::size_t year = none;
  for (std::size_t i = 0; i < pieces.size() && year == none; ++i)
    if (pieces[i].kind == Kind::kYear && pieces[i].full) year = i;
  const std::size_t month = FirstOf(pieces, Kind::kMonth);
  const std::size_t monthName = FirstOf(pieces, Kind::kMonthName);
  const std::size_t day = FirstOf(pieces, Kind::kDay);
  if (year == none || day == none || (month == none && monthName == none)) return false;
  if (month != none && monthName == none && !(year < month && month < day)) return false;
  return std::none_of(pieces.begin(), pieces.end(), [](const DatePiece& p) {
    return p.kind == Kind::kAmPm || p.kind == Kind::kHour12 ||
           (p.kind == Kind::kText && !PlainInPicture(p.text));
  });
}

std::string WordDatePicture(std::span<const DatePiece> pieces) {
  std::string picture;
  const auto pick = [&picture](bool full, std::string_view ifFull, std::string_view otherwise) {
    picture += full ? ifFull : otherwise;
  };
  for (const DatePiece& p : pieces) {
    switch (p.kind) {
      case Kind::kText:
        if (PlainInPicture(p.text))
          picture += p.text;
        else
          picture += "'" + p.text + "'";
        break;
      case Kind::kYear:
        pick(p.full, "yyyy", "yy");
        break;
      case Kind::kMonth:
        pick(p.full, "MM", "M");
        break;
      case Kind::kMonthName:
        pick(p.full, "MMMM", "MMM");
        break;
      case Kind::kDay:
        pick(p.full, "dd", "d");
        break;
      case Kind::kWeekday:
        pick(p.full, "dddd", "ddd");
        break;
      case Kind::kHour24:
        pick(p.full, "HH", "H");
        break;
      case Kind::kHour12:
        pick(p.full, "hh", "h");
        break;
      case Kind::kMinute:
        pick(p.full, "mm", "m");
        break;
      case Kind::kSecond:
        pick(p.full, "ss", "s");
        break;
      case Kind::kAmPm:
        picture += "AM/PM";
        break;
    }
  }
  return picture;
}

}  // namespace jw::convert
