/*
 * Fills lines of a fixed number of columns with whole words. Characters gather in word_ until a
 * space, tab, line break or paragraph end calls EndWord(), which puts the word on line_ or starts
 * a new line first; EmitLine() then hands the finished line to out_. Spaces and empty paragraphs
 * are only counted until something follows them, so they can still be dropped at a line break or
 * at the end of the document.
 */
#include "convert/render/wrapped_text_renderer.h"

#include <algorithm>

#include "convert/render/field_text.h"
#include "convert/render/plain_text_special.h"
#include "convert/render/utf8.h"

namespace jw::convert {
namespace {

constexpr std::uint32_t kTabColumns = 8;

std::uint32_t Columns(std::int32_t twips) {
  return twips <= 0 ? 0 : static_cast<std::uint32_t>(twips / WrappedTextRenderer::kTwipsPerColumn);
}

}  // namespace

WrappedTextRenderer::WrappedTextRenderer(std::ostream& out, const RenderOptions& options)
    : DecodingRenderer(options.codePage),
      out_(out, run_),
      fields_(options),
      width_(std::max(options.wrapWidth, 1u)) {}

// An indent past the width would leave no room for text (and a hostile one would write millions
// of spaces a line): it is cut to the width.
void WrappedTextRenderer::Indents(std::int32_t left, std::int32_t right, std::int32_t firstLine) {
  // A negative indent counts as 0. With a width of 10, a left indent of 2880 twips is 20 columns
  // and is cut to 9, which leaves one column for text.
  leftIndent_ = std::min(Columns(left), width_ - 1);
  rightIndent_ = std::min(Columns(right), width_);
  firstIndent_ = std::min(Columns(firstLine), width_ - 1);
}

std::uint32_t WrappedTextRenderer::LineWidth() const {
  const std::uint32_t indent = firstLine_ ? firstIndent_ : leftIndent_;
  const std::uint32_t available = width_ > rightIndent_ ? width_ - rightIndent_ : 0;
  // Indents that overlap still leave one column: width 60, right 50 and left 20 give max(10, 21) =
  // 21.
  return std::max(available, indent + 1);
}

void WrappedTextRenderer::StartLine() {
  if (lineStarted_) return;
  lineStarted_ = true;
  const std::uint32_t indent = firstLine_ ? firstIndent_ : leftIndent_;
  line_.assign(indent, ' ');
  lineColumns_ = indent;
  lineHasText_ = false;
}

void WrappedTextRenderer::EmitLine() {
  // The first line of a paragraph releases the empty paragraphs that EndParagraph() held back
  // before it.
  if (!paragraphHasContent_) {
    for (; pendingEmptyLines_ > 0; --pendingEmptyLines_) out_.Put('\n');
    paragraphHasContent_ = true;
  }
  StartLine();
  if (!lineHasText_) line_.clear();  // no indent without text after it
  line_ += '\n';
  out_.Write(line_);
  line_.clear();
  lineStarted_ = false;
  firstLine_ = false;
  afterTab_ = false;
  spaces_ = 0;
}

void WrappedTextRenderer::AppendToWord(char32_t c) {
  AppendUtf8(word_, c);
  // A form feed takes no column, so a page break does not push its word over the width.
  if (c != U'\f') ++wordColumns_;
  if (wordColumns_ >= kLongestWord) EndWord();
}

void WrappedTextRenderer::EndWord() {
  if (word_.empty()) return;
  StartLine();
  // A word right after a tab is in a column of the document's layout: it stays where it is.
  const bool inColumn = afterTab_ && spaces_ == 0;
  // At width 20, a line of 15 columns, one space and a word of 5 make 21, so the word moves down
  // and EmitLine() forgets the space. The first word of a line is never moved, however wide.
  if (lineHasText_ && !inColumn && lineColumns_ + spaces_ + wordColumns_ > LineWidth()) {
    EmitLine();
    StartLine();
  }
  if (lineHasText_) {
    line_.append(spaces_, ' ');
    lineColumns_ += spaces_;
  }
  spaces_ = 0;
  line_ += word_;
  lineColumns_ += wordColumns_;
  lineHasText_ = true;
  afterTab_ = false;
  word_.clear();
  wordColumns_ = 0;
}

void WrappedTextRenderer::WriteSpecial(host::Special special) {
  switch (special) {
    case host::Special::kTab:
      EndWord();
      StartLine();
      line_.append(spaces_, ' ');
      lineColumns_ += spaces_;
      spaces_ = 0;
      line_ += '\t';
      // The next multiple of eight, even from a tab stop: column 5 goes to 8, and 8 to 16.
      lineColumns_ = (lineColumns_ / kTabColumns + 1) * kTabColumns;
      lineHasText_ = true;
      afterTab_ = true;
      break;
    case host::Special::kLineBreak:
      EndWord();
      EmitLine();
      break;
    default:  // a page break too: plain text's form feed, within the line
      if (IsField(special)) {
        for (const char32_t c : FromUtf8(fields_.Text(special))) AppendToWord(c);
      } else if (const char32_t c = PlainTextCharacter(special); c != 0) {
        AppendToWord(c);
      }
      break;
  }
}

void WrappedTextRenderer::EndParagraph() {
  EndWord();
  // A paragraph of spaces alone counts as empty; one holding just a line break does not, since
  // EmitLine() has set paragraphHasContent_.
  if (lineHasText_ || paragraphHasContent_) {
    EmitLine();
  } else {
    ++pendingEmptyLines_;
  }
  line_.clear();
  lineStarted_ = false;
  lineHasText_ = false;
  firstLine_ = true;
  paragraphHasContent_ = false;
  spaces_ = 0;
}

void WrappedTextRenderer::DoFinish() {
  EndWord();
  if (lineHasText_) EmitLine();
  out_.Flush();
}

}  // namespace jw::convert
