/*
 * Turns line-based markup into a Document and throws MarkupError at the first thing it cannot
 * read. Lines starting with a dot set the page, fonts or paragraph format; other lines are joined
 * until a blank line, a directive or the end of the source flushes them as one paragraph. The
 * flush scans the joined text and passes characters and tags to the document's Content in order.
 * Fonts and formats are looked up at the flush, so their directives must stand above the text that
 * uses them. Records and text after the end come from a separate argument, added last.
 */
#include "docwriter/markup.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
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
// Bounds {size} so that the half-points times kHeightValueScale never exceed kMaxLongRun.
constexpr uint16_t kMaxHalfPoints = kMaxLongRun / kHeightValueScale;

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes from 0x80 up can have as plain char.
std::string Lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return out;
}

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Holds the state of one parse. Run, Trailing and Take are called once each, in that order:
// EndText in Trailing must follow the last paragraph, and Take moves the document out.
class Parser {
 public:
  Parser(uint8_t version, TextEncoding encoding) : doc_(version), encoding_(encoding) {
    // Paragraphs before the first .format use the default format.
    format_ = doc_.AddFormat(ParagraphFormat{});
  }

  void Run(std::string_view source) {
    size_t start = 0;
    // The test includes start == size, so an empty last line is handled too; for "a\n" the lines
    // are "a" and "". After the last line start becomes size + 1, which ends the loop.
    while (start <= source.size()) {
      size_t end = source.find('\n', start);
      if (end == std::string_view::npos) end = source.size();
      std::string_view line = source.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++lineNumber_;
      HandleLine(line);
      start = end + 1;
    }
    // The source need not end with a blank line, so the last paragraph may still be waiting here.
    FlushParagraph();
  }

  // Adds the records first and then the characters that follow the end of the text. In the
  // trailing text braces and line breaks are ordinary characters: it goes through Character alone,
  // without tags or joining of lines.
  void Trailing(TrailingContent content) {
    if (content.records.empty() && content.text.empty()) return;
    Content& c = doc_.content();
    c.EndText();
    part_ = "trailing records";
    std::string_view records = content.records;
    size_t i = 0;
    while (i < records.size()) {
      if (std::isspace(static_cast<unsigned char>(records[i]))) {
        ++i;
        continue;
      }
      // A doubled brace is refused as well, since in a paragraph it stands for a literal character
      // and this part may hold tags only.
      if (records[i] != '{' || records.substr(i).starts_with("{{"))
        Fail("tags only: text after the end is the trailing text");
      size_t close = records.find('}', i);
      if (close == std::string_view::npos) Fail("'{' without '}'");
      TrailingTag(Trim(records.substr(i + 1, close - i - 1)));
      i = close + 1;
    }
    part_ = "trailing text";
    Bytes bytes;
    for (i = 0; i < content.text.size();) i = Character(content.text, i, bytes);
    if (!bytes.empty()) c.RawText(bytes);
    part_.clear();
  }

  Document Take() { return std::move(doc_); }

 private:
  // While part_ is set the error names that part, because lineNumber_ counts lines of the source
  // only. As the function never returns, callers such as AlignmentNamed need no return value after
  // it.
  [[noreturn]] void Fail(const std::string& message) const {
    if (!part_.empty()) throw MarkupError(part_, message);
    throw MarkupError(lineNumber_, message);
  }

  void HandleLine(std::string_view line) {
    // Only a '#' in the first column makes a comment, and the line is skipped without ending the
    // paragraph around it. The dot of a directive must also be in the first column; an indented
    // one is text.
    if (!line.empty() && line.front() == '#') return;
    if (Trim(line).empty()) {
      FlushParagraph();
      return;
    }
    if (line.front() == '.') {
      // The waiting paragraph is written before the directive runs, so it still gets the old
      // format_ when the directive is .format.
      FlushParagraph();
      Directive(line.substr(1));
      return;
    }
    // A line break already separates the lines; a space would start the next one.
    if (!paragraph_.empty() && !Lower(paragraph_).ends_with("{br}")) paragraph_ += ' ';
    paragraphLines_.push_back({paragraph_.size(), lineNumber_});
    paragraph_ += Trim(line);
  }

  // --- directives --------------------------------------------------------------------------

  struct Arguments {
    // Tokens without '=' go to words in their written order. Keys are lower case, and going
    // through the map visits them in alphabetical order, so no setting may depend on another being
    // applied first.
    std::vector<std::string> words;
    std::map<std::string, std::string> keys;
  };

  Arguments Split(std::string_view text) {
    Arguments args;
    size_t i = 0;
    while (i < text.size()) {
      if (std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
        continue;
      }
      std::string token;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
        // A quote may open in the middle of a token and keeps spaces inside it: name="Times New"
        // is one token. The quotes are dropped before '=' is looked for, and only the first '='
        // separates the key from the value.
        if (text[i] == '"') {
          size_t close = text.find('"', i + 1);
          if (close == std::string_view::npos) Fail("unterminated quote");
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
        std::string key = Lower(token.substr(0, eq));
        if (args.keys.contains(key)) Fail("'" + key + "' given twice");
        args.keys[key] = token.substr(eq + 1);
      }
    }
    return args;
  }

  void Directive(std::string_view text) {
    size_t space = text.find_first_of(" \t");
    std::string name = Lower(text.substr(0, space));
    Arguments args = Split(space == std::string_view::npos ? "" : text.substr(space));
    if (name == "page") {
      PageDirective(args);
    } else if (name == "font") {
      FontDirective(args);
    } else if (name == "format") {
      FormatDirective(args);
    } else {
      Fail("unknown directive '." + name + "'");
    }
  }

  void NoWords(const Arguments& args, const char* directive) {
    if (!args.words.empty())
      Fail(std::string("unexpected '") + args.words[0] + "' in ." + directive);
  }

  // Settings that are not named keep their values, so several .page lines add up. They apply to
  // the whole document wherever they stand.
  void PageDirective(const Arguments& args) {
    NoWords(args, "page");
    for (const auto& [key, value] : args.keys) {
      // The reader takes the width and the right margin's edge as signed 16-bit values, so a
      // length past INT16_MAX would come back negative.
      if (key == "width")
        doc_.page.pageWidth = static_cast<uint16_t>(LengthIn(value, 0, INT16_MAX));
      else if (key == "left")
        doc_.page.leftMargin = SignedLength(value);
      else if (key == "right")
        doc_.page.rightMargin = static_cast<uint16_t>(LengthIn(value, 0, INT16_MAX));
      else if (key == "tab")
        doc_.page.defaultTabInterval = UnsignedLength(value);
      else
        Fail("unknown .page setting '" + key + "'");
    }
  }

  void FontDirective(const Arguments& args) {
    if (args.words.size() != 1) Fail(".font takes one name");
    Font font{0, args.words[0]};
    if (font.name.size() > kFontNameField - 1) Fail("font name longer than 30 characters");
    for (const auto& [key, value] : args.keys) {
      if (key == "code")
        font.code = static_cast<uint8_t>(Integer(value, 0, 255));
      else
        Fail("unknown .font setting '" + key + "'");
    }
    // Names are compared without regard to case, so "Times" and "TIMES" count as the same font.
    // FontId lowers its argument in the same way.
    std::string key = Lower(font.name);
    if (fontIds_.contains(key)) Fail("font '" + font.name + "' declared twice");
    fontIds_[key] = doc_.AddFont(font);
  }

  void FormatDirective(const Arguments& args) {
    NoWords(args, "format");
    // Each .format starts from the defaults and inherits nothing from the one before. Its number
    // stays in force for all paragraphs up to the next .format.
    ParagraphFormat f;
    for (const auto& [key, value] : args.keys) {
      if (key == "align")
        f.alignment = AlignmentNamed(value);
      else if (key == "left")
        f.leftIndent = SignedLength(value);
      else if (key == "right")
        f.rightIndent = SignedLength(value);
      else if (key == "first")
        f.firstLineOffset = SignedLength(value);
      else if (key == "before")
        f.spaceBefore = Spacing(value, kSpacingUnit);
      else if (key == "after")
        f.spaceAfter = Spacing(value, kSpacingUnit);
      else if (key == "line")
        f.lineSpacing = Spacing(value, kLineSpacingUnit);
      else if (key == "tabs")
        f.tabWords = Tabs(value);
      else
        Fail("unknown .format setting '" + key + "'");
    }
    format_ = doc_.AddFormat(f);
  }

  // --- values ------------------------------------------------------------------------------

  int64_t Integer(std::string_view text, int64_t min, int64_t max) {
    int base = 10;
    // from_chars does not accept a 0x prefix, so it is removed and the base changed: "0x1F" gives
    // 31.
    if (text.starts_with("0x") || text.starts_with("0X")) {
      text.remove_prefix(2);
      base = 16;
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The end check refuses input that is only partly a number, such as "12a", which from_chars
    // alone would read as 12.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
      Fail("'" + std::string(text) + "' is not a number");
    }
    if (value < min || value > max) {
      Fail(std::to_string(value) + " is out of range " + std::to_string(min) + ".." +
           std::to_string(max));
    }
    return value;
  }

  // A length with an optional unit (in, cm, mm, pt; none: twips), in twips.
  double Twips(std::string_view text) {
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
    // The number must touch its unit: "2cm" is read, "2 cm" is not. "2.5cm" gives 2.5 * 1440 /
    // 2.54, about 1417.3 twips, and LengthIn rounds it to 1417.
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || number.empty()) {
      Fail("'" + std::string(text) + "' is not a length");
    }
    return value * scale;
  }

  int64_t LengthIn(std::string_view text, int64_t min, int64_t max) {
    double value = std::round(Twips(text));
    // The condition is written as a negated range so that NaN, which from_chars accepts as "nan",
    // fails it too. The check has to precede the cast, which is undefined for values outside the
    // integer's range.
    if (!(value >= static_cast<double>(min) && value <= static_cast<double>(max))) {
      Fail("length '" + std::string(text) + "' is out of range " + Inches(min) + " to " +
           Inches(max));
    }
    return static_cast<int64_t>(value);
  }
  // Formats a limit for error messages, rounded to two decimals: 32767 twips reads "22.75in".
  static std::string Inches(int64_t twips) {
    char buffer[32];
    const int size =
        std::snprintf(buffer, sizeof buffer, "%gin",
                      std::round(static_cast<double>(twips) / kTwipsPerInch * 100) / 100);
    return std::string(buffer, static_cast<size_t>(size));
  }
  uint16_t UnsignedLength(std::string_view text) {
    return static_cast<uint16_t>(LengthIn(text, 0, UINT16_MAX));
  }
  int16_t SignedLength(std::string_view text) {
    return static_cast<int16_t>(LengthIn(text, INT16_MIN, INT16_MAX));
  }
  // Converts a length to whole units that fit one byte. "12pt" is 240 twips, which makes 4 units
  // of space before or after, or 2 units of line spacing.
  uint8_t Spacing(std::string_view text, double unit) {
    double units = std::round(Twips(text) / unit);
    if (!(units >= 0 && units <= 255)) Fail("spacing '" + std::string(text) + "' is out of range");
    return static_cast<uint8_t>(units);
  }

  Alignment AlignmentNamed(std::string_view text) {
    std::string v = Lower(text);
    if (v == "left") return Alignment::kLeft;
    if (v == "center" || v == "centre") return Alignment::kCentre;
    if (v == "right") return Alignment::kRight;
    if (v == "justify" || v == "justified") return Alignment::kJustified;
    Fail("unknown alignment '" + std::string(text) + "'");
  }

  // L1in,R5in.,C3in_,D4in: type letter, position, optional leader.
  std::vector<uint16_t> Tabs(std::string_view text) {
    std::vector<uint16_t> words;
    while (!text.empty()) {
      size_t comma = text.find(',');
      std::string_view stop = text.substr(0, comma);
      // An empty rest ends the loop, so a comma after the last stop is accepted, while an empty
      // stop between two commas fails the size check below.
      text = comma == std::string_view::npos ? "" : text.substr(comma + 1);
      if (stop.size() < 2) Fail("tab stop '" + std::string(stop) + "' needs a type and a position");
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
          Fail("tab type must be L, R, C or D in '" + std::string(stop) + "'");
      }
      stop.remove_prefix(1);
      TabLeader leader = TabLeader::kNone;
      // A final dot is taken as the leader, not as part of the number, and must be removed before
      // the length is parsed. "R5in." becomes a right tab with dots at 7200 twips.
      if (stop.ends_with('.')) leader = TabLeader::kDots;
      if (stop.ends_with('_')) leader = TabLeader::kUnderline;
      if (leader != TabLeader::kNone) stop.remove_suffix(1);
      auto position = static_cast<uint16_t>(LengthIn(stop, 0, kMaxTabPosition));
      words.push_back(TabWord(type, leader, position));
    }
    if (words.size() > kMaxTabWords) Fail("more than 32 tab stops");
    return words;
  }

  // --- paragraphs --------------------------------------------------------------------------

  void FlushParagraph() {
    // Several blank lines in a row write no empty paragraphs; a line holding just {} does write
    // one, since paragraph_ is then not empty.
    if (paragraph_.empty()) return;
    size_t current = lineNumber_;
    Content& c = doc_.content();
    c.Paragraph(format_);
    inline_(paragraph_);
    lineNumber_ = current;
    paragraph_.clear();
    paragraphLines_.clear();
  }

  // Errors name the markup line that holds the character or tag at `offset` of the paragraph,
  // which joins its lines.
  void AtParagraphOffset(size_t offset) {
    auto after = std::ranges::upper_bound(paragraphLines_, offset, {}, &LineStart::offset);
    if (after != paragraphLines_.begin()) lineNumber_ = std::prev(after)->line;
  }

  // Collects plain characters in pending and hands them over in one piece before each tag, so that
  // a tag takes effect exactly at its place in the text.
  void inline_(std::string_view text) {
    Content& c = doc_.content();
    Bytes pending;
    auto flush = [&] {
      if (!pending.empty()) c.RawText(pending);
      pending.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
      AtParagraphOffset(i);
      // This test must come before the one for tags. "{{b}" writes "{b}", because a closing brace
      // outside a tag is an ordinary character.
      if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '{') {
        pending.push_back('{');
        i += 2;
        continue;
      }
      if (text[i] == '{') {
        // The search runs over the joined lines, so a tag may be split across them: "{size" and
        // "14}" on two lines read as {size 14}.
        size_t close = text.find('}', i);
        if (close == std::string_view::npos) Fail("'{' without '}'");
        flush();
        Tag(Trim(text.substr(i + 1, close - i - 1)));
        i = close + 1;
        continue;
      }
      i = Character(text, i, pending);
    }
    flush();
  }

  // Appends one character to out as a single byte and returns the index of the next one. ASCII,
  // and every byte under kBytes, passes through unchanged; other input is decoded as UTF-8 and
  // mapped to code page 437.
  size_t Character(std::string_view text, size_t i, Bytes& out) {
    auto byte = static_cast<uint8_t>(text[i]);
    if (encoding_ == TextEncoding::kBytes || byte < 0x80) {
      out.push_back(byte);
      return i + 1;
    }
    // The lead byte gives the sequence length; 0 marks a continuation byte, 0x80 to 0xBF, where a
    // character should start.
    size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) Fail("text is not valid UTF-8");
    // The shifted mask keeps the lead byte's payload bits. For the bytes C3 A9 the length is 2, C3
    // & 1F gives 3, and 3 << 6 | 29 gives U+00E9.
    char32_t code = byte & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) Fail("text is not valid UTF-8");
      code = (code << 6) | (next & 0x3F);
    }
    std::optional<uint8_t> mapped = ToCodePage437(code);
    if (!mapped) Fail("character U+" + Hex(code) + " is not in code page 437");
    out.push_back(*mapped);
    return i + length;
  }

  static std::string Hex(char32_t code) {
    char buffer[16];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint32_t>(code), 16);
    (void)error;
    std::string digits(buffer, end);
    return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + Lower(digits);
  }

  // A tag's name, lower case, and its argument.
  static std::pair<std::string, std::string_view> SplitTag(std::string_view text) {
    // Only the first space or tab separates, so the argument of {font Times New Roman} is the
    // whole name with its spaces.
    size_t space = text.find_first_of(" \t");
    return {Lower(text.substr(0, space)),
            space == std::string_view::npos ? "" : Trim(text.substr(space))};
  }

  // Handles the tags whose rules differ after the end of the text and leaves the rest to Tag.
  // {run} has to be caught here, since Tag refuses it.
  void TrailingTag(std::string_view text) {
    auto [name, argument] = SplitTag(text);
    if (name == "run") {
      doc_.content().RunPastEnd(static_cast<uint16_t>(Integer(argument, 1, kMaxLongRun)));
    } else if (name == "date" || name == "pageno" || name == "nbhyphen") {
      Fail("{" + name + "} writes a character, and records after the end own none");
    } else {
      Tag(text);
    }
  }

  void Tag(std::string_view text) {
    // Not a structured binding: the lambdas below capture these, which not every compiler
    // allows for bindings.
    const std::pair<std::string, std::string_view> parts = SplitTag(text);
    const std::string& name = parts.first;
    const std::string_view argument = parts.second;
    Content& c = doc_.content();
    using Switch = Content& (Content::*)(bool);
    // Each entry pairs a Content method with the value to pass, so {b} and {/b} call the same
    // method. The names are lower case because SplitTag lowers what it returns.
    static const std::map<std::string, std::pair<Switch, bool>> kSwitches = {
        {"b", {&Content::Bold, true}},          {"/b", {&Content::Bold, false}},
        {"i", {&Content::Italic, true}},        {"/i", {&Content::Italic, false}},
        {"u", {&Content::Underline, true}},     {"/u", {&Content::Underline, false}},
        {"s", {&Content::StrikeThrough, true}}, {"/s", {&Content::StrikeThrough, false}},
        {"sup", {&Content::Superscript, true}}, {"/sup", {&Content::Superscript, false}},
        {"sub", {&Content::Subscript, true}},   {"/sub", {&Content::Subscript, false}},
    };
    using Special = Content& (Content::*)();
    static const std::map<std::string, Special> kSpecials = {
        {"tab", &Content::Tab},          {"br", &Content::LineBreak},
        {"page", &Content::PageBreak},   {"nbsp", &Content::NonBreakingSpace},
        {"-", &Content::OptionalHyphen},
    };
    auto needsNoArgument = [&] {
      if (!argument.empty()) Fail("{" + name + "} takes no argument");
    };
    if (auto s = kSwitches.find(name); s != kSwitches.end()) {
      needsNoArgument();
      (c.*(s->second.first))(s->second.second);
    } else if (auto p = kSpecials.find(name); p != kSpecials.end()) {
      needsNoArgument();
      (c.*(p->second))();
    } else if (name == "date" || name == "pageno" || name == "nbhyphen") {
      needsNoArgument();
      c.InsertField(name == "date"     ? Field::kDate
                    : name == "pageno" ? Field::kPageNumber
                                       : Field::kNonBreakingHyphen);
    } else if (name == "font") {
      c.Font(FontId(argument));
    } else if (name == "size") {
      double points = 0;
      auto [end, error] =
          std::from_chars(argument.data(), argument.data() + argument.size(), points);
      // Sizes are rounded to half points: 10.5 gives 21, while 0.2 rounds to 0 and is refused. The
      // negated range also refuses NaN, before the cast to 16 bits.
      double halfPoints = std::round(points * 2);
      if (error != std::errc() || end != argument.data() + argument.size() ||
          !(halfPoints >= 1 && halfPoints <= kMaxHalfPoints)) {
        Fail("{size} needs a size in points, 0.5 to " + std::to_string(kMaxHalfPoints / 2));
      }
      c.Height(static_cast<uint16_t>(halfPoints));
    } else if (name == "run") {
      Fail("{run N} belongs in the trailing records: a text's runs are its characters");
    } else if (name.empty()) {
      // {} writes nothing: it lets a paragraph be empty.
    } else {
      Fail("unknown tag {" + name + "}");
    }
  }

  uint16_t FontId(std::string_view argument) {
    if (argument.empty()) Fail("{font} needs a font name or number");
    // Declared names are tried first, so a font whose name starts with a digit can still be found.
    // Otherwise a number is used as the id directly, whether or not a font with that id was
    // declared.
    if (auto found = fontIds_.find(Lower(argument)); found != fontIds_.end()) return found->second;
    if (std::isdigit(static_cast<unsigned char>(argument.front()))) {
      return static_cast<uint16_t>(Integer(argument, 0, UINT16_MAX));
    }
    Fail("font '" + std::string(argument) + "' is not declared");
  }

  Document doc_;
  TextEncoding encoding_;
  std::map<std::string, uint16_t> fontIds_;
  // The number given to the next paragraph that is flushed.
  uint16_t format_ = kFirstFormatNumber;
  std::string paragraph_;
  struct LineStart {
    size_t offset;  // in paragraph_
    size_t line;
  };
  std::vector<LineStart> paragraphLines_;
  // Counts from 1 and names the source line being handled; during a flush it is the line of the
  // character or tag being read.
  size_t lineNumber_ = 0;
  std::string part_;  // names the markup given apart from the source while it is read
};

}  // namespace

Document ParseMarkup(std::string_view source, uint8_t version, TextEncoding encoding,
                     TrailingContent trailing) {
  Parser parser(version, encoding);
  parser.Run(source);
  // Runs even when there is nothing to add; it then returns without calling EndText.
  parser.Trailing(trailing);
  return parser.Take();
}

}  // namespace jw::docwriter
