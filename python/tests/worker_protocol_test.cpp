// The events a worker sends the extension arrive as they were kept, and a message naming an
// event kind outside the list, or a request naming no code page, is refused rather than turned
// into a value of the wrong type.
#include "src/worker_protocol.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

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
    request.codePage = page;
    EXPECT_EQ(DecodeRequest(EncodeRequest(request)).codePage, page) << page.name();
  }
  Request request;
  request.codePage = convert::CodePage::Of(1258);
  request.maxOutput = 1;
  std::string message = EncodeRequest(request);
  const std::uint64_t number = 1258;
  const std::string field(reinterpret_cast<const char*>(&number), sizeof number);
  const std::size_t at = message.find(field);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(message.find(field, at + 1), std::string::npos);
  const std::uint64_t noCodePage = 999;
  message.replace(at, sizeof noCodePage, reinterpret_cast<const char*>(&noCodePage),
                  sizeof noCodePage);
  EXPECT_THROW(DecodeRequest(message), std::runtime_error);
}

}  // namespace
}  // namespace jw::python::protocol
