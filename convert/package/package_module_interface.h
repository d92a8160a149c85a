/* The boundary between jwconvert and libjwconvert-packages.so, which writes DOCX and ODT.
 *
 * jwconvert carries its own copy of the C++ runtime, linked in, so that it starts without loading
 * the shared one, and so does the module (the sanitizer build, where both link the shared one,
 * is the exception). Two runtimes cannot share a C++ object, a stream or an exception: what one
 * allocates, registers or throws the other does not know. So the boundary is C: plain structs, a
 * table of functions, and callbacks for the output. Every exception stays inside the module, which
 * reports it as a failure code and a message; jwconvert's side throws the same error again on its
 * own.
 *
 * Both sides are C++ built from the same sources, and the table's event entries are made from
 * host/events.def, so this header is C++; what crosses is still plain C: integers, the structs
 * below and function pointers. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <concepts>
#include <string_view>
#include <type_traits>

#include "host/event_sink.h"

/* Raised whenever anything below changes, so that a stale module is refused when it is loaded
   rather than misread when it is called. */
#define JW_PACKAGE_MODULE_VERSION 6
/* The module's one exported name: a function returning its table. */
#define JW_PACKAGE_MODULE_ENTRY "jw_package_module"

enum jw_package_format { JW_PACKAGE_DOCX = 1, JW_PACKAGE_ODT = 2 };

/* How date and page-number fields are written (jw::convert::FieldStyle). */
enum jw_package_field_style {
  JW_PACKAGE_FIELDS_FILE = 0, /* the date fixed, the document file's; page numbers live */
  JW_PACKAGE_FIELDS_LIVE = 1,
  JW_PACKAGE_FIELDS_TEXT = 2
};

/* How hard the parts are compressed (jw::convert::PackageCompression). */
enum jw_package_compression { JW_PACKAGE_COMPRESSION_FAST = 0, JW_PACKAGE_COMPRESSION_SMALL = 1 };
/* Which name the text gives a font (jw::convert::FontNaming). */
enum jw_package_font_naming {
  JW_PACKAGE_FONTS_MODERN = 0, /* a modern face of the font's class where systems lack the font */
  JW_PACKAGE_FONTS_STORED = 1  /* the document's names */
};

/* What each call returns: done, or how it failed. The first four are the host's error
   categories. */
enum jw_package_result {
  JW_PACKAGE_DONE = 0,
  JW_PACKAGE_NOT_THIS_FORMAT,
  JW_PACKAGE_DAMAGED,
  JW_PACKAGE_LIMIT_EXCEEDED,
  JW_PACKAGE_IO,
  JW_PACKAGE_OUT_OF_MEMORY,
  JW_PACKAGE_OTHER_FAILURE /* any other exception: its message */
};

/* The caller's side of a renderer: where its output goes and where its failures are told. The
   module calls these only during a call into it. */
typedef struct jw_package_host {
  void* context;
  /* Takes `size` bytes of the package; 0, or an errno value once the output has failed. */
  int (*write)(void* context, const char* data, size_t size);
  /* Hands on what the caller holds back; 0 or an errno value. */
  int (*flush)(void* context);
  /* Told the message of a failure just before the call returns it; `message` is valid during
     this call only. */
  void (*failed)(void* context, int result, const char* message, size_t size);
} jw_package_host;

/* The page, in twips. */
typedef struct jw_package_page {
  int32_t width;
  int32_t height;
  int32_t left_margin;
  int32_t right_margin;
  int32_t top_margin;
  int32_t bottom_margin;
  int32_t default_tab_interval;
} jw_package_page;

typedef struct jw_package_options {
  int format;         /* a jw_package_format */
  uint16_t code_page; /* how Character bytes and font names are read: a number of the code page
                         registry (convert/render/codepage_registry.h), e.g. 437, 1250, 28592 */
  const char* title;  /* UTF-8, `title_size` bytes */
  size_t title_size;
  int has_page; /* 0: the format's own default page */
  jw_package_page page;
  int field_style;         /* a jw_package_field_style */
  const char* date_format; /* strftime, UTF-8, `date_format_size` bytes: a fixed date's look */
  size_t date_format_size;
  unsigned wrap_width;
  const char* generator; /* empty: no metadata naming the program */
  size_t generator_size;
  int has_modified;         /* 0: the document came from no file, and has no date */
  int64_t modified_seconds; /* when its file was last written: since 1970-01-01 00:00:00 UTC */
  uint32_t modified_nanoseconds;
  int compression; /* a jw_package_compression */
  int font_naming; /* a jw_package_font_naming */
} jw_package_options;

/* The renderer's run of plain characters, which the caller's driver appends to without a call:
   while `open`, a byte whose record in `spellings` has a non-zero last byte (its size) has that
   many bytes copied to `next`, as long as `next` is before `limit` (16 bytes or more before the
   end of the buffer). The caller writes `next`
   and `open` back before each call, and the module sets all three after it. */
typedef struct jw_package_run {
  const unsigned char* spellings; /* 256 records of 16 bytes; null: every character is a call */
  int open;
  char* next;
  char* limit;
} jw_package_run;

typedef struct jw_package_renderer jw_package_renderer;

/* How the events' FontInfo and TabStop parameters cross: `name` is `name_size` bytes, valid
   during the call only. */
typedef struct jw_package_font {
  uint16_t number;
  uint16_t family;
  const char* name;
  size_t name_size;
} jw_package_font;

typedef struct jw_package_tab_stop {
  int32_t type;
  int32_t align_char;
  int32_t leader;
  int32_t position;
} jw_package_tab_stop;

namespace jw::package_abi {

// One event parameter type's C type, and its conversions to it (To) and back (From).
template <typename T>
struct Crossing;

template <std::integral T>
struct Crossing<T> {
  using C = T;
  static C To(T value) noexcept { return value; }
  static T From(C value) noexcept { return value; }
};

template <>
struct Crossing<bool> {
  using C = int;
  static C To(bool value) noexcept { return value ? 1 : 0; }
  static bool From(C value) noexcept { return value != 0; }
};

// The codes pass as they are, so that one the host does not know survives the crossing.
template <typename T>
requires std::is_enum_v<T>
struct Crossing<T> {
  using C = std::underlying_type_t<T>;
  static C To(T value) noexcept { return static_cast<C>(value); }
  static T From(C value) noexcept { return static_cast<T>(value); }
};

template <>
struct Crossing<host::FontInfo> {
  using C = jw_package_font;
  static C To(const host::FontInfo& font) noexcept {
    return {font.number, font.family, font.name.data(), font.name.size()};
  }
  static host::FontInfo From(const C& font) noexcept {
    return {font.number, font.family, std::string_view(font.name, font.name_size)};
  }
};

template <>
struct Crossing<host::TabStop> {
  using C = jw_package_tab_stop;
  static C To(const host::TabStop& stop) noexcept {
    return {static_cast<std::int32_t>(stop.type), stop.alignChar, stop.leader, stop.position};
  }
  static host::TabStop From(const C& stop) noexcept {
    return {static_cast<host::TabType>(stop.type), stop.align_char, stop.leader, stop.position};
  }
};

template <typename Parameter>
using CrossingOf = Crossing<std::remove_cvref_t<Parameter>>;

// The table entry of an EventSink member function: its parameters in their C types, after the
// renderer; it returns a jw_package_result.
template <typename Method>
struct EntryOf;
template <typename... Parameters>
struct EntryOf<void (host::EventSink::*)(Parameters...)> {
  using Type = int (*)(jw_package_renderer*, typename CrossingOf<Parameters>::C...);
};
template <auto Method>
using Entry = typename EntryOf<decltype(Method)>::Type;

// A digest of the event list's names and parameter lists, so that a module built from another
// list is refused rather than called through a table of another shape.
constexpr std::uint32_t EventListDigest() {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : std::string_view(
#define JW_EVENT(Name, Parameters, ...) #Name #Parameters
#include "host/events.def"
           ))
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

}  // namespace jw::package_abi

/* The renderer's events, in the order and with the meanings of the host's event sink, one entry
   named after each EventSink member function. Each call but destroy returns a
   jw_package_result. */
struct jw_package_functions {
  uint32_t version;    /* JW_PACKAGE_MODULE_VERSION */
  uint32_t event_list; /* jw::package_abi::EventListDigest() */
  /* Null on failure, told to `host`. `host` and `run` must outlive the renderer. */
  jw_package_renderer* (*create)(const jw_package_options* options, const jw_package_host* host,
                                 jw_package_run* run);
  void (*destroy)(jw_package_renderer* renderer);

#define JW_EVENT(Name, ...) jw::package_abi::Entry<&jw::host::EventSink::Name> Name;
#include "host/events.def"

  /* Completes the package and writes it out; later calls do nothing. */
  int (*finish)(jw_package_renderer* renderer);
};

typedef const jw_package_functions* (*jw_package_module_entry)(void);
