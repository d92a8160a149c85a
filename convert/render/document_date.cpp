#include "convert/render/document_date.h"

#include <fmt/format.h>
#include <locale.h>

#include <array>
#include <cstdint>
#include <limits>

#include "convert/render/codepage.h"
#include "convert/render/utf8.h"

namespace jw::convert {
namespace {

// Breaks `time` down with `convert` (localtime_r or gmtime_r); none when it cannot.
template <typename Convert>
std::optional<std::tm> BrokenDown(const host::FileTime& time, Convert convert) {
  if (time.seconds < std::numeric_limits<std::time_t>::min() ||
      time.seconds > std::numeric_limits<std::time_t>::max())
    return std::nullopt;
  const auto seconds = static_cast<std::time_t>(time.seconds);
  std::tm tm{};
  if (convert(&seconds, &tm) == nullptr) return std::nullopt;
  return tm;
}

locale_t CLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// What strftime gives, told apart from "too long" (strftime answers 0 for both): a marker ends
// the format, and only a result that holds it whole is whole.
std::optional<std::string> Strftime(const std::tm& tm, std::string_view format) {
  const std::string marked = std::string(format) + "\x01";
  std::array<char, kMaxDateText + 2> buffer{};
  const std::size_t n =
      CLocale() != static_cast<locale_t>(nullptr)
          ? ::strftime_l(buffer.data(), buffer.size(), marked.c_str(), &tm, CLocale())
          : std::strftime(buffer.data(), buffer.size(), marked.c_str(), &tm);
  if (n == 0) return std::nullopt;  // longer than kMaxDateText
  return std::string(buffer.data(), n - 1);
}

bool IsText(std::string_view text) {
  for (const char32_t c : FromUtf8(text))
    if (c == 0xFFFD || IsControl(c)) return false;
  return true;
}

}  // namespace

std::optional<std::tm> LocalTime(const host::FileTime& time) {
  ::tzset();
  return BrokenDown(time, [](const std::time_t* t, std::tm* tm) { return ::localtime_r(t, tm); });
}

std::optional<std::string> FormatLocalDate(const host::FileTime& time, std::string_view format) {
  const auto tm = LocalTime(time);
  if (!tm) return std::nullopt;
  auto text = Strftime(*tm, format);
  if (!text || text->empty() || !IsText(*text)) return std::nullopt;
  return text;
}

std::string DateFormatProblem(std::string_view format) {
  // A date whose every part has two digits and whose names are the longest: a format is judged
  // by the most it can give.
  // (mktime completes it with the day of the week and of the year and the zone's name.)
  std::tm sample{};
  sample.tm_year = 2000 - 1900;
  sample.tm_mon = 8;  // September, a Wednesday
  sample.tm_mday = 27;
  sample.tm_hour = 23;
  sample.tm_min = 59;
  sample.tm_sec = 58;
  sample.tm_isdst = -1;
  ::tzset();
  std::mktime(&sample);
  const auto text = Strftime(sample, format);
  if (!text) return fmt::format("it gives a date longer than {} bytes", kMaxDateText);
  if (text->empty()) return "it gives an empty date";
  if (!IsText(*text)) return "it gives a date that is not UTF-8 text without control characters";
  return {};
}

std::string UtcTimestamp(const host::FileTime& time) {
  const auto tm =
      BrokenDown(time, [](const std::time_t* t, std::tm* tm) { return ::gmtime_r(t, tm); });
  if (!tm) return {};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", std::int64_t{tm->tm_year} + 1900,
                     tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
}

std::string LocalTimestamp(const host::FileTime& time) {
  const auto tm = LocalTime(time);
  if (!tm) return {};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", std::int64_t{tm->tm_year} + 1900,
                     tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
}

}  // namespace jw::convert
