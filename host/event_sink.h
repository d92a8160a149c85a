// The interface between the host driver and the renderers.
//
// The driver turns each output call of the filter into one call of an EventSink, with the raw
// codes already decoded into the meanings this host gives them. Order of events for a document:
//
//   SectionStart                                  always first, once
//   BeginFontTable, FontEntry*, EndFontTable      once, right after SectionStart (may be absent
//                                                 for documents without a font table)
//   then, repeated until the document ends:
//     CharHeight, Font, AttributeChanged(on)*     the character formatting in force, reported
//                                                 again at the start of every read call
//     Indents, Alignment, ParagraphSpacing,       the paragraph format in force, reported at the
//     BeginTabStops, TabStop*, EndTabStops        start of every paragraph (after each break)
//     Character / Special / AttributeChanged /    the content, in document order
//     Font / CharHeight
//     Break(kParagraph)                           end of a paragraph
//   Break(kEndOfDocument)                         once, last; the driver stops after it
//
// Units: indents, spacing and tab positions in twips (1/1440 inch); heights in half-points.
// Characters are bytes of the document's code page; the renderer maps them.
//
// The events' parameters are listed once, in host/events.def, which the interface is made from.
#pragma once

#include <jwfilter/host_abi.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace jw::host {

// Values are the filter's own codes, so an unexpected code survives the decoding.
enum class Attribute : std::int32_t {
  kBold = JW_ATTRIBUTE_BOLD,
  kItalic = JW_ATTRIBUTE_ITALIC,
  kUnderline = JW_ATTRIBUTE_UNDERLINE,
  kSubscript = JW_ATTRIBUTE_SUBSCRIPT,
  kSuperscript = JW_ATTRIBUTE_SUPERSCRIPT,
  kStrikethrough = JW_ATTRIBUTE_STRIKETHROUGH,
};

enum class Alignment : std::int32_t {
  kLeft = JW_ALIGN_LEFT,
  kRight = JW_ALIGN_RIGHT,
  kCentre = JW_ALIGN_CENTRE,
  kJustified = JW_ALIGN_JUSTIFIED,
};

enum class Special : std::int32_t {
  kTab = JW_SPECIAL_TAB,
  kPageBreak = JW_SPECIAL_PAGE_BREAK,
  kLineBreak = JW_SPECIAL_LINE_BREAK,
  kNonBreakingSpace = JW_SPECIAL_NONBREAKING_SPACE,
  kOptionalHyphen = JW_SPECIAL_OPTIONAL_HYPHEN,
  kNonBreakingHyphen = JW_SPECIAL_NONBREAKING_HYPHEN,
  kDateField = JW_SPECIAL_DATE_FIELD,
  kPageNumberField = JW_SPECIAL_PAGE_NUMBER_FIELD,
};

// The interface header names no tab types: TabStopRecord's comment gives the codes.
enum class TabType : std::int32_t { kLeft = 1, kRight = 2, kCentre = 3, kDecimal = 4 };

enum class BreakKind : std::uint16_t {
  kParagraph = JW_BREAK_PARAGRAPH,
  kEndOfDocument = JW_BREAK_END_OF_DOCUMENT,
};

struct TabStop {
  TabType type = TabType::kLeft;
  std::int32_t alignChar = '.';  // for decimal stops
  std::int32_t leader = 0;       // 0 none, '.' or '_'
  std::int32_t position = 0;     // twips
  bool operator==(const TabStop&) const = default;
};

struct FontInfo {
  std::uint16_t number = 0;  // index in the font table; Font(id) refers to it
  std::uint16_t family = 0;  // 0x1000 | the document's font code byte
  std::string_view name;     // bytes of the document's code page; valid during the call only
};

// Plain text a sink lets the driver write without an event. A Character event costs more than
// the filter spends on the character, so while the sink is in a state where the next character
// would only append its bytes, it opens the run and the driver appends them itself.
//
// The driver takes a character into the run only while it is open, the byte's spelling is not
// empty and `next` is before `limit`; otherwise it sends the event.
// It closes the run before every event it sends, so the sink reopens it when the state allows.
struct CharacterRun {
  // RTF's \uN with its fallback byte is the longest spelling of a code page's character.
  static constexpr std::size_t kMaxSpelling = 15;
  // What one byte of the code page becomes in the sink's format. The driver copies all sixteen
  // bytes of the record and advances by `size`, so the copy is a single move.
  struct Spelling {
    std::array<char, kMaxSpelling> bytes{};
    std::uint8_t size = 0;  // 0: the byte needs its Character event
  };
  using Spellings = std::array<Spelling, 256>;

  // Appends `byte`'s spelling if the run may take it; false when the byte needs its event.
  bool Take(std::uint8_t byte) noexcept {
    const Spelling& spelling = (*active)[byte];
    if (spelling.size == 0 || next >= limit) return false;
    static_assert(sizeof(Spelling) == kMaxSpelling + 1);
    std::memcpy(next, &spelling, sizeof(Spelling));
    next += spelling.size;
    ++characters;
    return true;
  }

  void Open(bool open = true) noexcept { active = open ? spellings : &kClosed; }
  void Close() noexcept { active = &kClosed; }

  static const Spellings kClosed;
  const Spellings* spellings = nullptr;  // set once by the sink; never null in a sink's run
  // `spellings` while the sink's state lets the driver append; kClosed, all empty, otherwise,
  // so that being closed costs the driver no test of its own.
  const Spellings* active = &kClosed;
  char* next = nullptr;  // the sink's buffer: where the next byte goes
  // Where the driver stops appending: at most the buffer's end less kMaxSpelling, so that a
  // whole record fits at any `next` before it. A limit, rather than the end, spares the driver
  // a subtraction for every character.
  char* limit = nullptr;
  std::uint64_t characters = 0;  // characters counted by the sink, with those appended
};

inline constexpr CharacterRun::Spellings CharacterRun::kClosed{};

class EventSink {
 public:
  virtual ~EventSink() = default;

  // The sink's character run, or null when every character is an event. Asked once, before the
  // first event; the run must outlive the conversion.
  virtual CharacterRun* Run() { return nullptr; }

  // A sink overrides the events it uses; the others do nothing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define JW_EVENT(Name, Parameters, ...) \
  virtual void Name Parameters {}
#include "host/events.def"
#pragma GCC diagnostic pop
};

// The events by name, in the order of host/events.def, for those that keep or send events as
// data rather than as calls.
enum class EventId : std::uint8_t {
#define JW_EVENT(Name, ...) k##Name,
#include "host/events.def"
};
inline constexpr std::size_t kEventCount = 0
#define JW_EVENT(Name, ...) +1
#include "host/events.def"
    ;

}  // namespace jw::host
