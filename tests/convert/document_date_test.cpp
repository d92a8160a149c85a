// The document's date: how a strftime format becomes the pictures of Word and OpenDocument
// fields, which formats the front ends refuse, and the date in local time and in UTC.
#include "convert/render/document_date.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "convert/render/date_picture.h"

namespace jw::convert {
namespace {

TEST(DatePicture, FormatsBecomeWordPicturesWhereBothReadersCanSayThem) {
  struct Case {
    const char* format;
    std::optional<std::string> picture;  // none: no picture says it
    bool readsBack;                      // a reader that reads the text back gets the date
  };
  const Case cases[] = {
      {"%Y-%m-%d", "yyyy-MM-dd", true},
      {"%F", "yyyy-MM-dd", true},
      {"%-d %B %Y", "d MMMM yyyy", true},
      {"%A, %-d %b %Y %H:%M:%S", "dddd, d MMM yyyy HH:mm:ss", true},
      {"%B %-d, %Y", "MMMM d, yyyy", true},
      // The numeric orders a reader reads in its own locale's order, or two-digit years.
      {"%d.%m.%Y", "dd.MM.yyyy", false},
      {"%D", "MM/dd/yy", false},
      {"%Y", "yyyy", false},
      {"%I:%M %p, %Y-%m-%d", "hh:mm AM/PM, yyyy-MM-dd", false},
      // Words between the parts are quoted, and not read back.
      {"%-d de %B de %Y", "d' de 'MMMM' de 'yyyy", false},
      {"%Y-%m-%d (100%%)", "yyyy-MM-dd' (100%)'", false},
      // What neither picture can say.
      {"%j/%Y", std::nullopt, false},
      {"%e %B %Y", std::nullopt, false},  // a day padded with a space
      {"%I:%M", std::nullopt, false},     // 12-hour without AM/PM
      {"%H:%M %p", std::nullopt, false},  // AM/PM with a 24-hour hour
      {"%Y's", std::nullopt, false},      // a quote
      {"%Y-%", std::nullopt, false},      // a conversion cut off
      {"%-Y", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const auto pieces = PortableDateFormat(c.format);
    ASSERT_EQ(pieces.has_value(), c.picture.has_value());
    if (!pieces) continue;
    EXPECT_EQ(WordDatePicture(*pieces), *c.picture);
    EXPECT_EQ(ReadsBackFromText(*pieces), c.readsBack);
  }
}

TEST(DateFormat, AFormatThatGivesNoDateTextIsRefused) {
  struct Case {
    std::string format;
    const char* problem;  // a part of the message; empty: accepted
  };
  const Case cases[] = {
      {"%Y-%m-%d", ""},
      {"%A %-d %B %Y, %H:%M:%S %Z", ""},
      {std::string(kMaxDateText, 'x'), ""},
      {"", "empty"},
      {std::string(kMaxDateText + 1, 'x'), "longer than 100 bytes"},
      {"%A %A %A %A %A %A %A %A %A %A %A %A", "longer than"},  // the names make it long
      {"%Y%n", "control characters"},
      {"%Y\t", "control characters"},
      {"\xff%Y", "not UTF-8"},
      {"%Y \xc3\xa9t\xc3\xa9", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string problem = DateFormatProblem(c.format);
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

// Sets TZ for one test and puts the one it found back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* was = ::getenv("TZ")) saved_ = was;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(DocumentDate, TheDateIsLocalAndTheTimestampUtc) {
  const host::FileTime morning{736511400, 250000000};  // 1993-05-04 10:30:00.25 UTC
  const host::FileTime before1970{-315619200, 0};      // 1960-01-01 00:00:00 UTC
  struct Case {
    const char* zone;
    host::FileTime time;
    const char* date;
    const char* local;
    const char* utc;
  };
  const Case cases[] = {
      {"UTC0", morning, "1993-05-04", "1993-05-04T10:30:00", "1993-05-04T10:30:00Z"},
      // Fourteen hours east it is the next day already, as ls -l would show there.
      {"XYZ-14", morning, "1993-05-05", "1993-05-05T00:30:00", "1993-05-04T10:30:00Z"},
      {"XYZ+11", before1970, "1959-12-31", "1959-12-31T13:00:00", "1960-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    const TimeZone zone(c.zone);
    EXPECT_EQ(FormatLocalDate(c.time, kDefaultDateFormat).value_or("none"), c.date);
    EXPECT_EQ(LocalTimestamp(c.time), c.local);
    EXPECT_EQ(UtcTimestamp(c.time), c.utc);
  }
  // Names are English whatever the locale, as the pictures' are.
  const TimeZone zone("UTC0");
  EXPECT_EQ(FormatLocalDate(morning, "%A %-d %B %Y").value_or("none"), "Tuesday 4 May 1993");
}

TEST(DocumentDate, ATimeTheSystemCannotBreakDownHasNoDate) {
  const host::FileTime far{std::numeric_limits<std::int64_t>::max(), 0};
  EXPECT_FALSE(FormatLocalDate(far, kDefaultDateFormat));
  EXPECT_EQ(UtcTimestamp(far), "");
  EXPECT_EQ(LocalTimestamp(far), "");
}

}  // namespace
}  // namespace jw::convert
