/* The boundary between jwconvert and libjwconvert-packages.so, which writes DOCX and ODT.
 *
 * jwconvert carries its own copy of the C++ runtime, linked in, so that it starts without loading
 * the shared one; the module needs the shared one (libxml2 pulls in ICU, which is written in
 * C++). Two runtimes cannot share a C++ object, a stream or an exception: what one allocates,
 * registers or throws the other does not know. So the boundary is C: plain structs, a table of
 * functions, and callbacks for the output. Every exception stays inside the module, which reports
 * it as a failure code and a message; jwconvert's side throws the same error again on its own. */
#ifndef JW_CONVERT_PACKAGE_MODULE_INTERFACE_H
#define JW_CONVERT_PACKAGE_MODULE_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever anything below changes, so that a stale module is refused when it is loaded
   rather than misread when it is called. */
#define JW_PACKAGE_MODULE_VERSION 1
/* The module's one exported name: a function returning its table. */
#define JW_PACKAGE_MODULE_ENTRY "jw_package_module"

enum jw_package_format { JW_PACKAGE_DOCX = 1, JW_PACKAGE_ODT = 2 };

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
  uint16_t code_page; /* how Character bytes and font names are read: 437, 850, 1252, 28591 */
  const char* title;  /* UTF-8, `title_size` bytes */
  size_t title_size;
  int has_page; /* 0: the format's own default page */
  jw_package_page page;
  int live_fields; /* 0: date and page-number fields written as text */
  unsigned wrap_width;
  const char* generator; /* empty: no metadata part naming the program */
  size_t generator_size;
} jw_package_options;

/* The renderer's run of plain characters, which the caller's driver appends to without a call:
   while `open`, a byte whose record in `spellings` has a non-zero last byte (its size) has that
   many bytes copied to `next`, as long as 8 bytes are left before `end`. The caller writes `next`
   and `open` back before each call, and the module sets all three after it. */
typedef struct jw_package_run {
  const unsigned char* spellings; /* 256 records of 8 bytes; null: every character is a call */
  int open;
  char* next;
  char* end;
} jw_package_run;

typedef struct jw_package_renderer jw_package_renderer;

/* The renderer's events, in the order and with the meanings of the host's event sink. Each call
   but destroy returns a jw_package_result. */
typedef struct jw_package_functions {
  uint32_t version; /* JW_PACKAGE_MODULE_VERSION */
  /* Null on failure, told to `host`. `host` and `run` must outlive the renderer. */
  jw_package_renderer* (*create)(const jw_package_options* options, const jw_package_host* host,
                                 jw_package_run* run);
  void (*destroy)(jw_package_renderer* renderer);

  int (*section_start)(jw_package_renderer* renderer, int32_t a, int32_t b, int32_t c);
  int (*begin_font_table)(jw_package_renderer* renderer);
  int (*font_entry)(jw_package_renderer* renderer, uint16_t number, uint16_t family,
                    const char* name, size_t name_size);
  int (*end_font_table)(jw_package_renderer* renderer);
  int (*char_height)(jw_package_renderer* renderer, uint16_t half_points);
  int (*font)(jw_package_renderer* renderer, uint16_t font_number);
  int (*attribute_changed)(jw_package_renderer* renderer, int32_t attribute, int on);
  int (*indents)(jw_package_renderer* renderer, int32_t left, int32_t right, int32_t first_line);
  int (*alignment_changed)(jw_package_renderer* renderer, int32_t alignment);
  int (*paragraph_spacing)(jw_package_renderer* renderer, int32_t leading, int32_t line_height,
                           int32_t before, int32_t after);
  int (*begin_tab_stops)(jw_package_renderer* renderer);
  int (*tab_stop_defined)(jw_package_renderer* renderer, int32_t type, int32_t align_char,
                          int32_t leader, int32_t position);
  int (*end_tab_stops)(jw_package_renderer* renderer);
  int (*character)(jw_package_renderer* renderer, uint8_t code_page_byte);
  int (*special_character)(jw_package_renderer* renderer, int32_t special);
  int (*break_)(jw_package_renderer* renderer, uint16_t kind);
  int (*other_property)(jw_package_renderer* renderer, int32_t selector, int32_t v1, int32_t v2,
                        int32_t v3);
  /* Completes the package and writes it out; later calls do nothing. */
  int (*finish)(jw_package_renderer* renderer);
} jw_package_functions;

typedef const jw_package_functions* (*jw_package_module_entry)(void);

#ifdef __cplusplus
}
#endif

#endif
