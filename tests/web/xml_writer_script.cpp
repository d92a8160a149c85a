// One table of XML writer calls, each written into memory and into a sink, printed: built once
// with jwconvert's libxml2 writer and once with the browser module's own, whose outputs must be
// the same bytes (tests/web/CMakeLists.txt compares them).
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>

#include "convert/package/xml_writer.h"

namespace {

using jw::convert::XmlWriter;

struct StringSink final : jw::convert::ByteSink {
  std::string bytes;
  void Write(std::string_view b) override { bytes.append(b); }
};

// Values that need each kind of escape, or none; UTF-8 of two, three and four bytes.
const std::string kValues[] = {
    "plain", "a&b<c>d\"e'f", "tab\there\nnew\rcr", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
    "",      "]]>",
};

const std::function<void(XmlWriter&)> kScripts[] = {
    // Attributes and text of every value, empty elements, raw markup between elements.
    [](XmlWriter& w) {
      w.StartDocument();
      w.Start("root");
      for (const std::string& v : kValues) {
        w.Start("e");
        w.Attribute("v", v);
        w.Attribute("n", std::int64_t{-42});
        w.End();
        w.Start("t");
        w.Text(v);
        w.End();
        w.Start("x");
        w.Raw("");
        w.Start("y");
        w.End();
        w.Raw("<raw/>");
        w.End();
        w.Text(v);
      }
      w.EndDocument();
    },
    // EndDocument closes what is open, an element with attributes only among them.
    [](XmlWriter& w) {
      w.StartDocument();
      w.Start("a");
      w.Start("b");
      w.Text("x");
      w.Start("c");
      w.Attribute("k", "1");
      w.EndDocument();
    },
    // Text and markup far longer than any buffer, as the long parts write them.
    [](XmlWriter& w) {
      w.StartDocument();
      w.Start("body");
      std::string text;
      for (int i = 0; i < 30000; ++i) text += "x<&\r\xc3\xa9";
      w.Text(text);
      w.Raw(std::string(200000, 'r'));
      for (int i = 0; i < 20000; ++i) {
        w.Start("p");
        w.Text("line ");
        w.End();
      }
      w.EndDocument();
    },
};

}  // namespace

int main() {
  for (const auto& script : kScripts) {
    XmlWriter memory;
    script(memory);
    std::cout << memory.TakeText() << "\n---\n";
    StringSink sink;
    {
      XmlWriter streamed(sink);
      script(streamed);
      streamed.Flush();
    }
    std::cout << sink.bytes << "\n===\n";
  }
}
