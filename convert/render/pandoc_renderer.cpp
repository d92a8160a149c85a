#include "convert/render/pandoc_renderer.h"

#include <algorithm>
#include <string>

#include "convert/render/character_spellings.h"
#include "convert/render/css_alignment.h"
#include "convert/render/document_date.h"
#include "convert/render/paragraph_format.h"
#include "convert/render/utf8.h"

namespace jw::convert {
namespace {

constexpr std::string_view kNoAttr = R"(["",[],[]])";

std::string_view ElementName(host::Attribute attribute) {
  switch (attribute) {
    case host::Attribute::kBold:
      return "Strong";
    case host::Attribute::kItalic:
      return "Emph";
    case host::Attribute::kUnderline:
      return "Underline";
    case host::Attribute::kStrikethrough:
      return "Strikeout";
    case host::Attribute::kSuperscript:
      return "Superscript";
    case host::Attribute::kSubscript:
      return "Subscript";
  }
  return "";
}

std::string_view ColumnAlign(ColumnAlignment alignment) {
  switch (alignment) {
    case ColumnAlignment::kRight:
      return R"({"t":"AlignRight"})";
    case ColumnAlignment::kCentre:
      return R"({"t":"AlignCenter"})";
    case ColumnAlignment::kLeft:
      break;
  }
  return R"({"t":"AlignDefault"})";
}

// A JSON string's content: the quote, the backslash and control characters escaped.
void AppendJsonCharacter(std::string& out, char32_t c) {
  if (c == '"' || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c < 0x20) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  } else {
    AppendUtf8(out, c);
  }
}

// Text as pandoc's inlines: its words as Str, each run of spaces one Space.
std::string InlinesOf(std::string_view utf8) {
  std::string json;
  bool inStr = false;
  bool afterSpace = false;
  for (const char32_t c : FromUtf8(utf8)) {
    if (c == ' ') {
      if (inStr) json += "\"}";
      inStr = false;
      if (!afterSpace) json += json.empty() ? R"({"t":"Space"})" : R"(,{"t":"Space"})";
      afterSpace = true;
      continue;
    }
    if (!inStr) json += json.empty() ? R"({"t":"Str","c":")" : R"(,{"t":"Str","c":")";
    inStr = true;
    afterSpace = false;
    AppendJsonCharacter(json, c);
  }
  if (inStr) json += "\"}";
  return json;
}

std::string MetaInlines(std::string_view key, std::string_view utf8) {
  return std::string("\"") + std::string(key) + R"(":{"t":"MetaInlines","c":[)" + InlinesOf(utf8) +
         "]}";
}

std::string MetaOf(const RenderOptions& options) {
  std::vector<std::string> entries;
  if (!options.title.empty()) entries.push_back(MetaInlines("title", options.title));
  if (options.metadata.modified) {
    if (const auto date = FormatLocalDate(*options.metadata.modified, kDefaultDateFormat))
      entries.push_back(MetaInlines("date", *date));
  }
  std::string meta;
  for (const std::string& entry : entries) meta += (meta.empty() ? "" : ",") + entry;
  return meta;
}

}  // namespace

PandocRenderer::PandocRenderer(std::ostream& out, const RenderOptions& options)
    : DecodingRenderer(options.codePage),
      out_(out, run_),
      fields_(options),
      heldText_(new char[kHeldTextCapacity]) {
  // Within a word the driver may append characters itself; a space ends the word.
  run_.spellings = &SpellingsFor(options.codePage, [](char32_t c) {
    if (c == ' ') return host::CharacterRun::Spelling{};
    std::string json;
    AppendJsonCharacter(json, c);
    return MakeSpelling(json);
  });
  out_.Write(R"({"pandoc-api-version":[1,22],"meta":{)");
  out_.Write(MetaOf(options));
  out_.Write(R"(},"blocks":[)");
  BeginLine();
}

void PandocRenderer::TabStopDefined(const host::TabStop& stop) {
  // A hostile stream could define stops without end; more than any ruler holds are dropped.
  if (stops_.size() < ParagraphFormatCollector::kMaxTabStopsKept) stops_.push_back(stop);
}

void PandocRenderer::WriteSpecial(host::Special special) {
  // Line breaks and optional hyphens alone show nothing: such a paragraph is an empty one.
  if (special != host::Special::kLineBreak && special != host::Special::kOptionalHyphen)
    paragraphSpecials_ = true;
  // Breaks end lines; they are never held, and so never replayed.
  if (special == host::Special::kLineBreak) return EndLine(LineEnd::kLineBreak);
  if (special == host::Special::kPageBreak) return EndLine(LineEnd::kPageBreak);
  if (holding_ && special == host::Special::kTab) ++heldTabs_;
  if (Held({HeldEvent::kSpecial, static_cast<char32_t>(special), false}, 0)) return;
  PlaySpecial(special);
}

void PandocRenderer::EndParagraph() {
  const bool empty = !paragraphSpecials_ && run_.characters == paragraphCharacters_;
  EndLine(LineEnd::kParagraph);  // which writes a table the paragraph ends before it
  if (empty) ++emptyParagraphs_;
  paragraphSpecials_ = false;
  paragraphCharacters_ = run_.characters;
}

void PandocRenderer::DoFinish() {
  EndLine(LineEnd::kDocument);
  out_.Write("]}\n");
  out_.Flush();
}

// --- Holding lines back ---

// The output's buffer is its own again before Output hands on what it gathered.
PandocRenderer::~PandocRenderer() { RunIntoOutput(); }

bool PandocRenderer::Held(const HeldEvent& event, std::uint64_t counted) {
  if (!holding_) return false;
  CollectRun(counted);
  held_.push_back(event);
  if (++heldCount_ > TabRows::kLongestRow) {
    StopHolding();
  } else {
    run_.Open();
  }
  return true;
}

void PandocRenderer::CollectRun(std::uint64_t counted) {
  if (!runInHeldText_) return;
  if (run_.next != collected_) {
    held_.push_back({HeldEvent::kText, static_cast<char32_t>(collected_ - heldText_.get()), false,
                     static_cast<std::uint32_t>(run_.next - collected_)});
    heldCount_ += run_.characters - counted - collectedCharacters_;
    collected_ = run_.next;
  }
  collectedCharacters_ = run_.characters;
}

void PandocRenderer::RunIntoHeldText() {
  if (!runInHeldText_) {
    outputNext_ = run_.next;
    outputLimit_ = run_.limit;
    runInHeldText_ = true;
  }
  run_.next = heldText_.get();
  run_.limit = heldText_.get() + kHeldTextCapacity - host::CharacterRun::kMaxSpelling;
  collected_ = run_.next;
  collectedCharacters_ = run_.characters;
  run_.Open();
}

void PandocRenderer::RunIntoOutput() {
  run_.Close();
  if (!runInHeldText_) return;
  run_.next = outputNext_;
  run_.limit = outputLimit_;
  runInHeldText_ = false;
}

void PandocRenderer::BeginLine() {
  held_.clear();
  heldTabs_ = 0;
  heldCount_ = 0;
  holding_ = true;
  RunIntoHeldText();
}

// The line is too long to be a row: what is held goes out, and the rest as it comes.
void PandocRenderer::StopHolding() {
  holding_ = false;
  RunIntoOutput();
  EndTable();
  blockAlignment_ = alignment_;
  Replay(held_);
  held_.clear();
}

void PandocRenderer::EndLine(LineEnd ending) {
  if (holding_) {
    CollectRun(0);
    holding_ = false;
    RunIntoOutput();
    if (heldTabs_ > 0) {
      AddRow(ending);
    } else {
      EndTable();
      blockAlignment_ = alignment_;
      Replay(held_);
      PlayLineEnd(ending);
    }
  } else {
    PlayLineEnd(ending);
  }
  if (ending == LineEnd::kDocument) {
    EndTable();
    CloseBlock();
    return;
  }
  BeginLine();
}

std::vector<HeldEvent> PandocRenderer::RowEvents() const {
  std::vector<HeldEvent> events;
  events.reserve(heldCount_);
  for (const HeldEvent& e : held_) {
    if (e.kind != HeldEvent::kText) {
      events.push_back(e);
      continue;
    }
    // Spelled as in a Str: a quote or backslash after a backslash.
    bool escaped = false;
    for (const char32_t c : FromUtf8(std::string_view(heldText_.get() + e.value, e.size))) {
      if (c == '\\' && !escaped) {
        escaped = true;
        continue;
      }
      escaped = false;
      events.push_back({HeldEvent::kCharacter, c, false});
    }
  }
  return events;
}

void PandocRenderer::AddRow(LineEnd ending) {
  const std::vector<HeldEvent> row = RowEvents();
  if (!table_.Continues(stops_, row.size())) EndTable();
  table_.Add(row, heldTabs_, ending, stops_);
  rowAlignments_.push_back(alignment_);
  if (TabRows::EndsAfter(ending)) EndTable();
}

void PandocRenderer::EndTable() {
  if (table_.empty()) return;
  const TabRows::Shape shape = table_.Measure();
  if (shape.table) {
    WriteTable(shape);
    // What follows the table is a block of its own; a page break still writes its Div.
    if (table_.row(table_.size() - 1).ending == LineEnd::kPageBreak) PageBreak();
  } else {
    for (std::size_t i = 0; i < table_.size(); ++i) {
      blockAlignment_ = rowAlignments_[i];
      Replay(table_.row(i).events);
      PlayLineEnd(table_.row(i).ending);
    }
  }
  table_.Clear();
  rowAlignments_.clear();
}

void PandocRenderer::Replay(HeldEvents events) {
  for (const HeldEvent& e : events) ReplayEvent(e);
}

void PandocRenderer::ReplayEvent(const HeldEvent& e) {
  switch (e.kind) {
    case HeldEvent::kCharacter:
      PlayCharacter(e.value);
      break;
    case HeldEvent::kSpecial:
      PlaySpecial(static_cast<host::Special>(e.value));
      break;
    case HeldEvent::kAttribute:
      wanted_.Set(static_cast<host::Attribute>(e.value), e.on);
      break;
    case HeldEvent::kText:
      // Characters the run spelled as in a Str.
      BeginInline();
      OpenStr();
      out_.Write(std::string_view(heldText_.get() + e.value, e.size));
      afterSpace_ = false;
      run_.Open(!holding_);
      break;
  }
}

// --- Writing ---

void PandocRenderer::Element(std::string_view json) {
  if (comma_) out_.Put(',');
  out_.Write(json);
  comma_ = true;
}

void PandocRenderer::OpenArray(std::string_view json) {
  if (comma_) out_.Put(',');
  out_.Write(json);
  comma_ = false;
}

void PandocRenderer::CloseArrays(std::string_view json) {
  out_.Write(json);
  comma_ = true;
}

void PandocRenderer::PlayCharacter(char32_t c) {
  if (c == ' ') {
    Space();
  } else {
    Visible(c);
  }
}

void PandocRenderer::PlaySpecial(host::Special special) {
  switch (special) {
    case host::Special::kTab:
      Space();
      break;
    case host::Special::kNonBreakingSpace:
      Visible(0x00A0);
      break;
    case host::Special::kNonBreakingHyphen:
      Visible(0x2011);
      break;
    case host::Special::kDateField:
    case host::Special::kPageNumberField:
      Field(special);
      break;
    case host::Special::kLineBreak:
    case host::Special::kPageBreak:
    case host::Special::kOptionalHyphen:
      break;
  }
}

void PandocRenderer::PlayLineEnd(LineEnd ending) {
  switch (ending) {
    case LineEnd::kLineBreak:
      // Written before what follows it in the paragraph, if anything does.
      ++pendingBreaks_;
      break;
    case LineEnd::kParagraph:
    case LineEnd::kDocument:
      CloseBlock();
      break;
    case LineEnd::kPageBreak:
      CloseBlock();
      PageBreak();
      break;
  }
}

void PandocRenderer::BeginInline() {
  OpenBlock();
  if (pendingBreaks_ > 0) {
    CloseStr();
    for (; pendingBreaks_ > 0; --pendingBreaks_) Element(R"({"t":"LineBreak"})");
    afterSpace_ = false;
  }
  Reconcile();
}

// Closes from the innermost element out to the outermost one no longer wanted, and opens what is
// wanted and not open, so the elements always nest in kAttributeOrder.
void PandocRenderer::Reconcile() {
  if (openBits_ == wanted_.Bits()) return;  // as nearly always: nothing to close or open
  std::size_t keep = 0;
  while (keep < open_.size() && wanted_.Has(open_[keep])) ++keep;
  CloseStr();
  while (open_.size() > keep) CloseInline();
  for (const host::Attribute attribute : kAttributeOrder) {
    const std::uint8_t bit = AttributeSet::BitOf(attribute);
    if (!wanted_.Has(attribute) || (openBits_ & bit) != 0) continue;
    OpenArray(std::string(R"({"t":")") + std::string(ElementName(attribute)) + R"(","c":[)");
    open_.push_back(attribute);
    openBits_ |= bit;
  }
}

void PandocRenderer::CloseInline() {
  CloseArrays("]}");
  openBits_ &= static_cast<std::uint8_t>(~AttributeSet::BitOf(open_.back()));
  open_.pop_back();
}

void PandocRenderer::OpenStr() {
  if (strOpen_) return;
  OpenArray(R"({"t":"Str","c":")");
  strOpen_ = true;
}

void PandocRenderer::CloseStr() {
  run_.Close();
  if (!strOpen_) return;
  CloseArrays("\"}");
  strOpen_ = false;
}

void PandocRenderer::Space() {
  BeginInline();
  CloseStr();
  if (afterSpace_) return;
  Element(R"({"t":"Space"})");
  afterSpace_ = true;
}

void PandocRenderer::Visible(char32_t c) {
  BeginInline();
  OpenStr();
  if (c == '"' || c == '\\') out_.Put('\\');
  out_.PutUtf8(c);  // no control character reaches here: DecodingRenderer drops them
  afterSpace_ = false;
  // The word goes on as the driver appends to it, in a line too long to be a table's row.
  run_.Open(!holding_);
}

void PandocRenderer::Field(host::Special field) {
  BeginInline();
  CloseStr();
  const std::string_view kind = field == host::Special::kDateField ? "field-date" : "field-page";
  OpenArray(std::string(R"({"t":"Span","c":[["",[")") + std::string(kind) + R"("],[]],[)");
  out_.Write(InlinesOf(fields_.Text(field)));
  CloseArrays("]]}");
  afterSpace_ = false;
}

void PandocRenderer::OpenBlock() {
  if (blockOpen_ || inCell_) return;
  WriteEmptyParagraphs();
  const std::string align(CssTextAlign(blockAlignment_));
  // The style, which pandoc's HTML and EPUB writers keep, shows the alignment there.
  const std::string style = blockAlignment_ == host::Alignment::kLeft
                                ? ""
                                : R"(,["style","text-align: )" + align + R"("])";
  OpenArray(R"({"t":"Div","c":[["",["paragraph"],[["align",")" + align + "\"]" + style +
            R"(]],[{"t":"Para","c":[)");
  blockOpen_ = true;
  afterSpace_ = false;
}

void PandocRenderer::CloseBlock() {
  pendingBreaks_ = 0;  // a break at the end of a paragraph shows nothing
  if (!blockOpen_) return;
  CloseStr();
  while (!open_.empty()) CloseInline();
  CloseArrays("]}]]}");
  blockOpen_ = false;
  afterSpace_ = false;
  out_.Flush();
}

void PandocRenderer::WriteEmptyParagraphs() {
  for (; emptyParagraphs_ > 0; --emptyParagraphs_)
    Element(R"({"t":"Div","c":[["",["paragraph"],[["align","left"]]],[{"t":"Para","c":[]}]]})");
}

void PandocRenderer::PageBreak() {
  WriteEmptyParagraphs();
  Element(R"({"t":"Div","c":[["",["page-break"],[]],[)"
          R"({"t":"RawBlock","c":["openxml","<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"]},)"
          R"({"t":"RawBlock","c":["latex","\\newpage"]}]]})");
}

void PandocRenderer::WriteTable(const TabRows::Shape& shape) {
  CloseBlock();  // the lines before the table
  WriteEmptyParagraphs();
  const std::string attr(kNoAttr);
  // Attr, caption, the columns' alignments and widths, head, bodies, foot.
  OpenArray(R"({"t":"Table","c":[)" + attr + R"(,[null,[]],[)");
  for (std::size_t column = shape.skipped; column < shape.columns; ++column) {
    Element("[" + std::string(ColumnAlign(table_.AlignmentOf(column))) +
            R"(,{"t":"ColWidthDefault"}])");
  }
  out_.Write("],[" + attr + ",[");
  comma_ = false;
  WriteRow(table_.row(0).events, shape.skipped, shape.columns);
  out_.Write("]],[[" + attr + ",0,[],[");
  comma_ = false;
  for (std::size_t i = 1; i < table_.size(); ++i)
    WriteRow(table_.row(i).events, shape.skipped, shape.columns);
  CloseArrays("]]],[" + attr + ",[]]]}");
  out_.Flush();
}

// One row: a cell between tabs, the first `skipped` left out and the row padded to `columns`.
// The inline elements are closed at the end of every cell, and open again in the next while on.
void PandocRenderer::WriteRow(HeldEvents row, std::size_t skipped, std::size_t columns) {
  constexpr std::string_view kCellStart = R"([["",[],[]],{"t":"AlignDefault"},1,1,[)";
  std::size_t cell = 0;
  const auto beginCell = [&] {
    if (cell < skipped) return;
    OpenArray(std::string(kCellStart) + R"({"t":"Plain","c":[)");
    inCell_ = true;
    afterSpace_ = false;
  };
  const auto endCell = [&] {
    if (cell >= skipped) {
      CloseStr();
      while (!open_.empty()) CloseInline();
      CloseArrays("]}]]");
      inCell_ = false;
    }
    ++cell;
  };
  OpenArray(std::string("[") + std::string(kNoAttr) + ",[");
  beginCell();
  for (const HeldEvent& e : row) {
    if (e.kind == HeldEvent::kSpecial &&
        static_cast<host::Special>(e.value) == host::Special::kTab) {
      endCell();
      beginCell();
      continue;
    }
    // The cells left out hold only whitespace and attributes, which still hold for what follows.
    if (cell < skipped && e.kind != HeldEvent::kAttribute) continue;
    ReplayEvent(e);
  }
  endCell();
  for (; cell < columns; ++cell) {
    if (cell >= skipped) Element(std::string(kCellStart) + "]]");
  }
  CloseArrays("]]");
}

}  // namespace jw::convert
