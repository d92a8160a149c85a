#include "docwriter/markup.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "docwriter/code_page.h"

namespace jw::docwriter {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kTwipsPerPoint = 20.0;
constexpr double kSpacingUnit = 60.0;       // twips per unit of space before and after
constexpr double kLineSpacingUnit = 120.0;  // twips per unit of line spacing
constexpr uint16_t kMaxHalfPoints = kMaxLongRun / kHeightValueScale;

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

class Parser {
 public:
  Parser(uint8_t version, TextEncoding encoding) : doc_(version), encoding_(encoding) {
    // Paragraphs before the first .format use the default format.
    format_ = doc_.addFormat(ParagraphFormat{});
  }

  void run(std::string_view source) {
    size_t start = 0;
    while (start <= source.size()) {
      size_t end = source.find('\n', start);
      if (end == std::string_view::npos) end = source.size();
      std::string_view line = source.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++lineNumber_;
      handleLine(line);
      start = end + 1;
    }
    flushParagraph();
  }

  void trailing(TrailingContent content) {
    if (content.records.empty() && content.text.empty()) return;
    Content& c = doc_.content();
    c.endText();
    part_ = "trailing records";
    std::string_view records = content.records;
    size_t i = 0;
    while (i < records.size()) {
      if (std::isspace(static_cast<unsigned char>(records[i]))) {
        ++i;
        continue;
      }
      if (records[i] != '{' || records.substr(i).starts_with("{{"))
        fail("tags only: text after the end is the trailing text");
      size_t close = records.find('}', i);
      if (close == std::string_view::npos) fail("'{' without '}'");
      trailingTag(trim(records.substr(i + 1, close - i - 1)));
      i = close + 1;
    }
    part_ = "trailing text";
    Bytes bytes;
    for (i = 0; i < content.text.size();) i = character(content.text, i, bytes);
    if (!bytes.empty()) c.rawText(bytes);
    part_.clear();
  }

  Document take() { return std::move(doc_); }

 private:
  [[noreturn]] void fail(const std::string& message) const {
    if (!part_.empty()) throw MarkupError(part_, message);
    throw MarkupError(lineNumber_, message);
  }

  void handleLine(std::string_view line) {
    if (!line.empty() && line.front() == '#') return;
    if (trim(line).empty()) {
      flushParagraph();
      return;
    }
    if (line.front() == '.') {
      flushParagraph();
      directive(line.substr(1));
      return;
    }
    if (paragraph_.empty()) paragraphLine_ = lineNumber_;
    // A line break already separates the lines; a space would start the next one.
    if (!paragraph_.empty() && !lower(paragraph_).ends_with("{br}")) paragraph_ += ' ';
    paragraph_ += trim(line);
  }

  // --- directives --------------------------------------------------------------------------

  struct Arguments {
    std::vector<std::string> words;
    std::map<std::string, std::string> keys;
  };

  Arguments split(std::string_view text) {
    Arguments args;
    size_t i = 0;
    while (i < text.size()) {
      if (std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
        continue;
      }
      std::string token;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
        if (text[i] == '"') {
          size_t close = text.find('"', i + 1);
          if (close == std::string_view::npos) fail("unterminated quote");
          token.append(text.substr(i + 1, close - i - 1));
          i = close + 1;
        } else {
          token += text[i++];
        }
      }
      size_t eq = token.find('=');
      if (eq == std::string::npos) {
        args.words.push_back(token);
      } else {
        std::string key = lower(token.substr(0, eq));
        if (args.keys.contains(key)) fail("'" + key + "' given twice");
        args.keys[key] = token.substr(eq + 1);
      }
    }
    return args;
  }

  void directive(std::string_view text) {
    size_t space = text.find_first_of(" \t");
    std::string name = lower(text.substr(0, space));
    Arguments args = split(space == std::string_view::npos ? "" : text.substr(space));
    if (name == "page") {
      page(args);
    } else if (name == "font") {
      font(args);
    } else if (name == "format") {
      format(args);
    } else {
      fail("unknown directive '." + name + "'");
    }
  }

  void noWords(const Arguments& args, const char* directive) {
    if (!args.words.empty())
      fail(std::string("unexpected '") + args.words[0] + "' in ." + directive);
  }

  void page(const Arguments& args) {
    noWords(args, "page");
    for (const auto& [key, value] : args.keys) {
      if (key == "width")
        doc_.page.pageWidth = unsignedLength(value);
      else if (key == "left")
        doc_.page.leftMargin = signedLength(value);
      else if (key == "right")
        doc_.page.rightMargin = unsignedLength(value);
      else if (key == "tab")
        doc_.page.defaultTabInterval = unsignedLength(value);
      else
        fail("unknown .page setting '" + key + "'");
    }
  }

  void font(const Arguments& args) {
    if (args.words.size() != 1) fail(".font takes one name");
    Font font{0, args.words[0]};
    if (font.name.size() > kFontNameField - 1) fail("font name longer than 30 characters");
    for (const auto& [key, value] : args.keys) {
      if (key == "code")
        font.code = static_cast<uint8_t>(integer(value, 0, 255));
      else
        fail("unknown .font setting '" + key + "'");
    }
    std::string key = lower(font.name);
    if (fontIds_.contains(key)) fail("font '" + font.name + "' declared twice");
    fontIds_[key] = doc_.addFont(font);
  }

  void format(const Arguments& args) {
    noWords(args, "format");
    ParagraphFormat f;
    for (const auto& [key, value] : args.keys) {
      if (key == "align")
        f.alignment = alignment(value);
      else if (key == "left")
        f.leftIndent = signedLength(value);
      else if (key == "right")
        f.rightIndent = signedLength(value);
      else if (key == "first")
        f.firstLineOffset = signedLength(value);
      else if (key == "before")
        f.spaceBefore = spacing(value, kSpacingUnit);
      else if (key == "after")
        f.spaceAfter = spacing(value, kSpacingUnit);
      else if (key == "line")
        f.lineSpacing = spacing(value, kLineSpacingUnit);
      else if (key == "tabs")
        f.tabWords = tabs(value);
      else
        fail("unknown .format setting '" + key + "'");
    }
    format_ = doc_.addFormat(f);
  }

  // --- values ------------------------------------------------------------------------------

  int64_t integer(std::string_view text, int64_t min, int64_t max) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
      text.remove_prefix(2);
      base = 16;
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
      fail("'" + std::string(text) + "' is not a number");
    }
    if (value < min || value > max) {
      fail(std::to_string(value) + " is out of range " + std::to_string(min) + ".." +
           std::to_string(max));
    }
    return value;
  }

  // A length with an optional unit (in, cm, mm, pt; none: twips), in twips.
  double twips(std::string_view text) {
    static const std::vector<std::pair<std::string_view, double>> kUnits = {
        {"in", kTwipsPerInch},
        {"cm", kTwipsPerInch / 2.54},
        {"mm", kTwipsPerInch / 25.4},
        {"pt", kTwipsPerPoint}};
    double scale = 1.0;
    std::string_view number = text;
    for (const auto& [suffix, factor] : kUnits) {
      if (text.ends_with(suffix)) {
        number = text.substr(0, text.size() - suffix.size());
        scale = factor;
        break;
      }
    }
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || number.empty()) {
      fail("'" + std::string(text) + "' is not a length");
    }
    return value * scale;
  }

  int64_t lengthIn(std::string_view text, int64_t min, int64_t max) {
    double value = std::round(twips(text));
    if (value < static_cast<double>(min) || value > static_cast<double>(max)) {
      fail("length '" + std::string(text) + "' is out of range");
    }
    return static_cast<int64_t>(value);
  }
  uint16_t unsignedLength(std::string_view text) {
    return static_cast<uint16_t>(lengthIn(text, 0, UINT16_MAX));
  }
  int16_t signedLength(std::string_view text) {
    return static_cast<int16_t>(lengthIn(text, INT16_MIN, INT16_MAX));
  }
  uint8_t spacing(std::string_view text, double unit) {
    double units = std::round(twips(text) / unit);
    if (units < 0 || units > 255) fail("spacing '" + std::string(text) + "' is out of range");
    return static_cast<uint8_t>(units);
  }

  Alignment alignment(std::string_view text) {
    std::string v = lower(text);
    if (v == "left") return Alignment::kLeft;
    if (v == "center" || v == "centre") return Alignment::kCentre;
    if (v == "right") return Alignment::kRight;
    if (v == "justify" || v == "justified") return Alignment::kJustified;
    fail("unknown alignment '" + std::string(text) + "'");
  }

  // L1in,R5in.,C3in_,D4in: type letter, position, optional leader.
  std::vector<uint16_t> tabs(std::string_view text) {
    std::vector<uint16_t> words;
    while (!text.empty()) {
      size_t comma = text.find(',');
      std::string_view stop = text.substr(0, comma);
      text = comma == std::string_view::npos ? "" : text.substr(comma + 1);
      if (stop.size() < 2) fail("tab stop '" + std::string(stop) + "' needs a type and a position");
      TabType type = TabType::kLeft;
      switch (std::toupper(static_cast<unsigned char>(stop.front()))) {
        case 'L':
          type = TabType::kLeft;
          break;
        case 'R':
          type = TabType::kRight;
          break;
        case 'C':
          type = TabType::kCentre;
          break;
        case 'D':
          type = TabType::kDecimal;
          break;
        default:
          fail("tab type must be L, R, C or D in '" + std::string(stop) + "'");
      }
      stop.remove_prefix(1);
      TabLeader leader = TabLeader::kNone;
      if (stop.ends_with('.')) leader = TabLeader::kDots;
      if (stop.ends_with('_')) leader = TabLeader::kUnderline;
      if (leader != TabLeader::kNone) stop.remove_suffix(1);
      auto position = static_cast<uint16_t>(lengthIn(stop, 0, kMaxTabPosition));
      words.push_back(tabWord(type, leader, position));
    }
    if (words.size() > kMaxTabWords) fail("more than 32 tab stops");
    return words;
  }

  // --- paragraphs --------------------------------------------------------------------------

  void flushParagraph() {
    if (paragraph_.empty()) return;
    size_t current = lineNumber_;
    lineNumber_ = paragraphLine_;  // errors point at the paragraph's first line
    Content& c = doc_.content();
    c.paragraph(format_);
    inline_(paragraph_);
    lineNumber_ = current;
    paragraph_.clear();
  }

  void inline_(std::string_view text) {
    Content& c = doc_.content();
    Bytes pending;
    auto flush = [&] {
      if (!pending.empty()) c.rawText(pending);
      pending.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '{') {
        pending.push_back('{');
        i += 2;
        continue;
      }
      if (text[i] == '{') {
        size_t close = text.find('}', i);
        if (close == std::string_view::npos) fail("'{' without '}'");
        flush();
        tag(trim(text.substr(i + 1, close - i - 1)));
        i = close + 1;
        continue;
      }
      i = character(text, i, pending);
    }
    flush();
  }

  size_t character(std::string_view text, size_t i, Bytes& out) {
    auto byte = static_cast<uint8_t>(text[i]);
    if (encoding_ == TextEncoding::kBytes || byte < 0x80) {
      out.push_back(byte);
      return i + 1;
    }
    size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) fail("text is not valid UTF-8");
    char32_t code = byte & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) fail("text is not valid UTF-8");
      code = (code << 6) | (next & 0x3F);
    }
    std::optional<uint8_t> mapped = toCodePage437(code);
    if (!mapped) fail("character U+" + hex(code) + " is not in code page 437");
    out.push_back(*mapped);
    return i + length;
  }

  static std::string hex(char32_t code) {
    char buffer[16];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint32_t>(code), 16);
    (void)error;
    std::string digits(buffer, end);
    return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + lower(digits);
  }

  // A tag's name, lower case, and its argument.
  static std::pair<std::string, std::string_view> splitTag(std::string_view text) {
    size_t space = text.find_first_of(" \t");
    return {lower(text.substr(0, space)),
            space == std::string_view::npos ? "" : trim(text.substr(space))};
  }

  void trailingTag(std::string_view text) {
    auto [name, argument] = splitTag(text);
    if (name == "run") {
      doc_.content().runPastEnd(static_cast<uint16_t>(integer(argument, 1, kMaxLongRun)));
    } else if (name == "date" || name == "pageno" || name == "nbhyphen") {
      fail("{" + name + "} writes a character, and records after the end own none");
    } else {
      tag(text);
    }
  }

  void tag(std::string_view text) {
    // Not a structured binding: the lambdas below capture these, which not every compiler
    // allows for bindings.
    const std::pair<std::string, std::string_view> parts = splitTag(text);
    const std::string& name = parts.first;
    const std::string_view argument = parts.second;
    Content& c = doc_.content();
    using Switch = Content& (Content::*)(bool);
    static const std::map<std::string, std::pair<Switch, bool>> kSwitches = {
        {"b", {&Content::bold, true}},          {"/b", {&Content::bold, false}},
        {"i", {&Content::italic, true}},        {"/i", {&Content::italic, false}},
        {"u", {&Content::underline, true}},     {"/u", {&Content::underline, false}},
        {"s", {&Content::strikeThrough, true}}, {"/s", {&Content::strikeThrough, false}},
        {"sup", {&Content::superscript, true}}, {"/sup", {&Content::superscript, false}},
        {"sub", {&Content::subscript, true}},   {"/sub", {&Content::subscript, false}},
    };
    using Special = Content& (Content::*)();
    static const std::map<std::string, Special> kSpecials = {
        {"tab", &Content::tab},          {"br", &Content::lineBreak},
        {"page", &Content::pageBreak},   {"nbsp", &Content::nonBreakingSpace},
        {"-", &Content::optionalHyphen},
    };
    auto needsNoArgument = [&] {
      if (!argument.empty()) fail("{" + name + "} takes no argument");
    };
    if (auto s = kSwitches.find(name); s != kSwitches.end()) {
      needsNoArgument();
      (c.*(s->second.first))(s->second.second);
    } else if (auto p = kSpecials.find(name); p != kSpecials.end()) {
      needsNoArgument();
      (c.*(p->second))();
    } else if (name == "date" || name == "pageno" || name == "nbhyphen") {
      needsNoArgument();
      c.field(name == "date"     ? Field::kDate
              : name == "pageno" ? Field::kPageNumber
                                 : Field::kNonBreakingHyphen);
    } else if (name == "font") {
      c.font(fontId(argument));
    } else if (name == "size") {
      double points = 0;
      auto [end, error] =
          std::from_chars(argument.data(), argument.data() + argument.size(), points);
      double halfPoints = std::round(points * 2);
      if (error != std::errc() || end != argument.data() + argument.size() || halfPoints < 1 ||
          halfPoints > kMaxHalfPoints) {
        fail("{size} needs a size in points, 0.5 to " + std::to_string(kMaxHalfPoints / 2));
      }
      c.height(static_cast<uint16_t>(halfPoints));
    } else if (name == "run") {
      fail("{run N} belongs in the trailing records: a text's runs are its characters");
    } else if (name.empty()) {
      // {} writes nothing: it lets a paragraph be empty.
    } else {
      fail("unknown tag {" + name + "}");
    }
  }

  uint16_t fontId(std::string_view argument) {
    if (argument.empty()) fail("{font} needs a font name or number");
    if (auto found = fontIds_.find(lower(argument)); found != fontIds_.end()) return found->second;
    if (std::isdigit(static_cast<unsigned char>(argument.front()))) {
      return static_cast<uint16_t>(integer(argument, 0, UINT16_MAX));
    }
    fail("font '" + std::string(argument) + "' is not declared");
  }

  Document doc_;
  TextEncoding encoding_;
  std::map<std::string, uint16_t> fontIds_;
  uint16_t format_ = kFirstFormatNumber;
  std::string paragraph_;
  size_t paragraphLine_ = 0;
  size_t lineNumber_ = 0;
  std::string part_;  // names the markup given apart from the source while it is read
};

}  // namespace

Document parseMarkup(std::string_view source, uint8_t version, TextEncoding encoding,
                     TrailingContent trailing) {
  Parser parser(version, encoding);
  parser.run(source);
  parser.trailing(trailing);
  return parser.take();
}

}  // namespace jw::docwriter
