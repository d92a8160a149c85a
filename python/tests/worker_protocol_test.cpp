// The events a worker sends the extension arrive as they were kept, and a request carries every
// conversion option; a message naming an event kind outside the list, or a request with a value
// no option has, is refused rather than turned into a value of the wrong type.
#include "src/worker_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/render/format_registry.h"
#include "convert/service/option_values.h"

namespace jw::python::protocol {
namespace {

TEST(WorkerProtocol, EventsArriveAsTheyWereKept) {
  std::vector<Event> sent;
  for (std::size_t kind = 0; kind < host::kEventCount; ++kind)
    sent.push_back(Event{static_cast<Event::Kind>(kind),
                         {static_cast<std::int32_t>(kind), -1, INT32_MIN, INT32_MAX},
                         kind % 2 == 0 ? std::string("Times\0\xff", 7) : std::string()});
  std::vector<Event> received{Event{Event::Kind::kBreak, {}, "left over"}};
  DecodeEvents(EncodeEvents(sent), received);
  ASSERT_EQ(received.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(received[i].kind, sent[i].kind);
    EXPECT_EQ(received[i].values, sent[i].values);
    EXPECT_EQ(received[i].text, sent[i].text);
  }
}

TEST(WorkerProtocol, AKindOutsideTheListOrACutMessageIsRefused) {
  const std::string one = EncodeEvents({Event{Event::Kind::kCharacter, {65, 0, 0, 0}, {}}});
  std::string unknown = one;
  // The count comes first, then the kind.
  unknown[8] = static_cast<char>(host::kEventCount);
  std::vector<Event> received;
  EXPECT_THROW(DecodeEvents(unknown, received), std::runtime_error);
  EXPECT_THROW(DecodeEvents(one.substr(0, one.size() - 1), received), std::runtime_error);
}

// The code page goes as its number; a number that is no code page is a garbled message, not a
// code page the renderers have no table for.
TEST(WorkerProtocol, ARequestCarriesEachCodePageAndRefusesOthers) {
  for (const convert::CodePage page : convert::kCodePages) {
    Request request;
    request.convert.codePage = page;
    EXPECT_EQ(DecodeRequest(EncodeRequest(request)).convert.codePage, page) << page.name();
  }
}

TEST(WorkerProtocol, ARequestCarriesEveryConversionOption) {
  Request request;
  request.mode = Request::Mode::kConvert;
  request.source.path = "dir/letter.jw";
  request.source.name = "letter.jw";
  request.source.title = "letter";
  ConvertOptions& sent = request.convert;
  sent.format = convert::Format::kOdt;
  sent.codePage = convert::CodePage::Of(852);
  sent.fields = convert::FieldStyle::kText;
  sent.dateFormat = "%d %B %Y";
  sent.paper = convert::Paper::kA4;
  sent.fonts = convert::FontNaming::kStored;
  sent.compression = convert::PackageCompression::kSmall;
  sent.width = convert::kMaxWrapWidth;
  sent.layout = true;
  sent.salvage = true;
  sent.maxOutput = 123456789;
  request.maxPending = 42;
  request.maxMemory = std::uint64_t{3} << 40;
  request.directory = "/home/someone";
  const Request got = DecodeRequest(EncodeRequest(request));
  EXPECT_EQ(got.source.path, request.source.path);
  EXPECT_EQ(got.source.name, request.source.name);
  EXPECT_EQ(got.source.title, request.source.title);
  EXPECT_EQ(got.convert.format, sent.format);
  EXPECT_EQ(got.convert.codePage, sent.codePage);
  EXPECT_EQ(got.convert.fields, sent.fields);
  EXPECT_EQ(got.convert.dateFormat, sent.dateFormat);
  EXPECT_EQ(got.convert.paper, sent.paper);
  EXPECT_EQ(got.convert.fonts, sent.fonts);
  EXPECT_EQ(got.convert.compression, sent.compression);
  EXPECT_EQ(got.convert.width, sent.width);
  EXPECT_EQ(got.convert.layout, sent.layout);
  EXPECT_EQ(got.convert.salvage, sent.salvage);
  EXPECT_EQ(got.convert.maxOutput, sent.maxOutput);
  EXPECT_EQ(got.maxPending, request.maxPending);
  EXPECT_EQ(got.maxMemory, request.maxMemory);
  EXPECT_EQ(got.directory, request.directory);
}

// Each field is found where two requests that differ in it alone differ, and given a number the
// extension never sends: the worker refuses the request rather than convert with a value that
// is no choice of the option's.
TEST(WorkerProtocol, ARequestWithAValueOutOfItsOptionIsRefused) {
  struct Case {
    const char* field;
    void (*change)(Request&);  // to another value the field can hold
    std::uint64_t outside;
  };
  const Case cases[] = {
      {"mode", [](Request& r) { r.mode = Request::Mode::kEvents; }, 2},
      {"format", [](Request& r) { r.convert.format = convert::Format::kOdt; },
       convert::Formats().size()},
      {"code page", [](Request& r) { r.convert.codePage = convert::CodePage::Of(1258); }, 999},
      {"fields", [](Request& r) { r.convert.fields = convert::FieldStyle::kText; }, 3},
      {"paper", [](Request& r) { r.convert.paper = convert::Paper::kA4; }, 2},
      {"fonts", [](Request& r) { r.convert.fonts = convert::FontNaming::kStored; }, 2},
      {"compression",
       [](Request& r) { r.convert.compression = convert::PackageCompression::kSmall; }, 2},
      {"width", [](Request& r) { r.convert.width = 72; }, convert::kMaxWrapWidth + 1},
      {"layout", [](Request& r) { r.convert.layout = true; }, 2},
      {"salvage", [](Request& r) { r.convert.salvage = true; }, 2},
  };
  for (const Case& c : cases) {
    Request plain;
    Request changed;
    c.change(changed);
    const std::string a = EncodeRequest(plain);
    std::string b = EncodeRequest(changed);
    ASSERT_EQ(a.size(), b.size()) << c.field;
    const std::size_t first = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
    ASSERT_LT(first, a.size()) << c.field;
    const std::size_t at = first - first % sizeof(std::uint64_t);
    EXPECT_NO_THROW(DecodeRequest(b)) << c.field;
    b.replace(at, sizeof c.outside, reinterpret_cast<const char*>(&c.outside), sizeof c.outside);
    EXPECT_THROW(DecodeRequest(b), std::runtime_error) << c.field;
  }
}

// A date format jwconvert would refuse is not rendered by the worker either.
TEST(WorkerProtocol, ARequestWithADateFormatThatGivesNoDateIsRefused) {
  for (const std::string& format : {std::string(), std::string("%Y\x01"), std::string(200, 'x')}) {
    Request request;
    request.convert.dateFormat = format;
    EXPECT_THROW(DecodeRequest(EncodeRequest(request)), std::runtime_error) << format;
  }
}

TEST(WorkerProtocol, ACutRequestIsRefused) {
  const std::string whole = EncodeRequest(Request{});
  for (std::size_t size = 0; size < whole.size(); size += 7)
    EXPECT_THROW(DecodeRequest(whole.substr(0, size)), std::runtime_error) << size;
}

}  // namespace
}  // namespace jw::python::protocol
