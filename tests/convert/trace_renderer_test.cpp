/*
 * Checks that the trace renderer writes each scripted event as a line naming a raw call with its
 * numeric arguments. One script covers the event kinds with known values and compares the trace
 * line by line. A second uses codes outside the expected sets to show that numbers pass through.
 */
#include <gtest/gtest.h>

#include "convert/event_script.h"

namespace jw::convert::testing {
namespace {

TEST(TraceRenderer, ReencodesEveryEventAsItsRawCall) {
  // Font 3 is not in the table, which has only 0 and 1; the trace still writes the id as given.
  const Script script =
      Script()
          .Section()
          .Fonts({{0, "Times"}, {1, "Q\"\\\x81\x1F~"}})
          .Height(24)
          .Font(3)
          .On(Attribute::kBold)
          .Off(Attribute::kStrikethrough)
          .Indents(720, -360, 0)
          .Align(Alignment::kCentre)
          .Spacing(240, 0, 60)
          .Tabs({{TabType::kLeft, '.', 0, 720}, {TabType::kDecimal, ',', '_', 1440}})
          .Text("H\xE9")
          .Do(Special::kLineBreak)
          .Do(Special::kPageNumberField)
          .Other(30, -1, 2, 3)
          .Para()
          .End();
  // One scripted step can become several lines: the tab list is framed by properties 21 and 23,
  // and text gives one call per byte, with 0xE9 written as the unsigned 233. In font names the
  // quote and backslash are escaped, and bytes 0x81 and 0x1F become lower-case hex.
  EXPECT_EQ(Render(Format::kTrace, script),
            "SOOutSectionStart 0 0 0\n"
            "SOBeginFontTable\n"
            "SOOutFontEntry 0 4130 \"Times\"\n"
            "SOOutFontEntry 1 4130 \"Q\\\"\\\\\\x81\\x1f~\"\n"
            "SOEndFontTable\n"
            "SOOutCharHeight 24\n"
            "SOOutFontById 3\n"
            "SOOutProperty 8 2 1 0\n"
            "SOOutProperty 8 12 0 0\n"
            "SOOutProperty 13 720 -360 0\n"
            "SOOutProperty 12 3 0 0\n"
            "SOOutParaSpacing 2 240 0 60\n"
            "SOOutProperty 21 0 0 0\n"
            "SOOutTabStop 1 46 0 720\n"
            "SOOutTabStop 4 44 95 1440\n"
            "SOOutProperty 23 0 0 0\n"
            "SOOutChar 72\n"
            "SOOutChar 233\n"
            "SOOutSpecial 4\n"
            "SOOutSpecial 10\n"
            "SOOutProperty 30 -1 2 3\n"
            "SOOutBreak 1 0\n"
            "SOOutBreak 2 0\n");
}

TEST(TraceRenderer, UnknownCodesSurviveUnchanged) {
  // No section is opened or ended here, and the expected trace shows that the renderer adds no
  // calls for them.
  const Script script = Script()
                            .On(static_cast<Attribute>(77))
                            .Align(static_cast<Alignment>(9))
                            .Do(static_cast<Special>(42));
  EXPECT_EQ(Render(Format::kTrace, script),
            "SOOutProperty 8 77 1 0\nSOOutProperty 12 9 0 0\nSOOutSpecial 42\n");
}

}  // namespace
}  // namespace jw::convert::testing
