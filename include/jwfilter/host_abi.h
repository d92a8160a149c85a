/*
 * jwfilter host interface: the C header a host compiles against to load libjwfilter.so.
 *
 * libjwfilter.so reads JustWrite 1.0, JustWrite 2.0 and Q&A Write 3.0 documents. It only parses:
 * the host owns the file, the output and the control flow.
 *
 * Calling order, for each document:
 *   1. VwGetRtns(table, version) once after dlopen; from then on call through the table.
 *   2. inst = VwAllocProc()                       a zeroed instance (null: out of memory)
 *   3. VwLocalUp(hostWord, &handle, inst)         resets every output routine to SODummy, so
 *   4. VwSetSoRtn(id, routine, inst) ...          register output routines only after it;
 *      VwSetUser(user1, user2, inst)              the two words passed last to every routine.
 *   5. VwStreamOpen(stream, 0, 0, &fileInfo, inst)  0 open, -1 not this format, 9 damaged
 *      VwStreamSection(0, inst)                     0 ready, -1 text cannot be read
 *      VwStreamRead(stream, inst) ...               returns whenever SOOutBreak answers 1;
 *                                                   break kind 2 means the document has ended.
 *      Between reads: VwStreamTell + VwGetData saves an 80-byte position; VwSetData +
 *      VwStreamSeek returns to it (0, or -1 when the host's Seek fails).
 *   6. VwLocalDown(handle, &hostWord); VwFreeProc(inst).
 *
 * Ownership: the filter allocates and frees the instance and the local record; the host owns the
 * stream, its IO routines, the output routines, the routine table, the file-information record
 * and every 80-byte position buffer. The filter keeps no pointer into host memory beyond a call,
 * except the stream handle, which it stores afresh on every VwStreamOpen, VwStreamRead and
 * VwStreamSeek. Nothing is global: instances are independent, one call at a time per instance.
 *
 * The filter calls back into the host for one thing besides streams and output routines:
 * UTGetGlobalOption, which the host process must define (option 112: work buffer in KiB).
 *
 * What host writers trip over:
 *   - Answer 1 to a break of kind 2. Any other answer starts another pass, and at the end of the
 *     document every pass ends with kind 2 again: VwStreamRead never returns.
 *   - Pass VwGetRtns a table version of 1 or more (this project's host passes 30); version 0
 *     fills nothing but slots 34 and 35.
 *   - UTGetGlobalOption must be a dynamic symbol of the executable, where the filter binds to it
 *     when it is loaded: link with -rdynamic, and keep the definition in the link when it comes
 *     from a static library (-Wl,--undefined=UTGetGlobalOption, as host/ does).
 *   - Characters arrive as single bytes of the document's code page (SOOutChar's u16 holds 0 to
 *     255); decoding them (437, 850, ...) is the host's choice.
 *   - Out of turn: VwStreamSection, VwStreamTell and VwStreamSeek before a successful open answer
 *     -1, and VwStreamRead before a successful section start delivers only breaks of kind 2; none
 *     of them touches the stream.
 *
 * In this project: the entry points are filter/interface/, over the text conversion in
 * filter/text/ and the document storage in filter/storage/; host/ is a host built on this header
 * (host/driver.cpp registers the output routines and answers the breaks).
 */
#ifndef JWFILTER_HOST_ABI_H
#define JWFILTER_HOST_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results ------------------------------------------------------------------------------ */

#define JW_RESULT_OK 0
#define JW_RESULT_FAILED (-1) /* not this format; section failed; seek failed */
#define JW_RESULT_DAMAGED 9   /* VwStreamOpen: the block structure cannot be read */

/* ---- Host stream -------------------------------------------------------------------------- */

/* Every routine receives the address of the HostIoRoutines block first; a status of 0 is
 * success. The filter calls Read only directly after Seek(0, position), always for 512 bytes. */
typedef struct HostIoRoutines HostIoRoutines;
typedef int32_t (*HostReadFn)(HostIoRoutines *io, void *dst, uint32_t want, uint32_t *delivered);
typedef int32_t (*HostSeekFn)(HostIoRoutines *io, int32_t origin, int32_t offset);
typedef int32_t (*HostTellFn)(HostIoRoutines *io, uint32_t *position);

#define JW_SEEK_FROM_START 0
#define JW_SEEK_FROM_END 2

struct HostIoRoutines {
  void *unused0;   /* never called by the filter */
  HostReadFn Read; /* index 1 */
  void *unused2;   /* never called by the filter */
  HostSeekFn Seek; /* index 3: origin 0 from the start, 2 from the end */
  HostTellFn Tell; /* index 4 */
};

/* The filter uses only the fourth pointer-sized field; the rest belongs to the host. */
typedef struct HostStream {
  void *hostData[3];
  HostIoRoutines *io; /* byte offset 24 */
} HostStream;

/* ---- Host file information ---------------------------------------------------------------- */

/* VwStreamOpen writes a u32 0x00030100 at byte 4 and "JustWrite 1.0\0" at byte 24; it reads
 * nothing. The record must be at least JW_FILE_INFO_MIN_SIZE bytes. */
#define JW_FILE_INFO_VERSION_OFFSET 4
#define JW_FILE_INFO_VERSION_VALUE 0x00030100u
#define JW_FILE_INFO_NAME_OFFSET 24
#define JW_FILE_INFO_NAME_SIZE 14
#define JW_FILE_INFO_MIN_SIZE (JW_FILE_INFO_NAME_OFFSET + JW_FILE_INFO_NAME_SIZE)

/* ---- Host options ------------------------------------------------------------------------- */

/* Defined by the host process; value16 is a 16-byte area, *size is 16 on entry. 0: delivered. */
int32_t UTGetGlobalOption(int32_t option, void *value16, uint32_t *size);
#define JW_OPTION_WORK_BUFFER_KIB 112

/* ---- Output routines ---------------------------------------------------------------------- */

/* Every routine receives the two user words of VwSetUser last. */
enum JwOutputRoutineId {
  JW_SO_OUT_CHAR = 1,
  JW_SO_OUT_SPECIAL = 2,
  JW_SO_OUT_CHAR_HEIGHT = 3,
  JW_SO_OUT_TAB_STOP = 4,
  JW_SO_OUT_BREAK = 5,
  JW_SO_OUT_SECTION_START = 18,
  JW_SO_OUT_FONT_BY_ID = 31,
  JW_SO_OUT_PARA_SPACING = 33,
  JW_SO_BEGIN_FONT_TABLE = 34,
  JW_SO_OUT_FONT_ENTRY = 35,
  JW_SO_END_FONT_TABLE = 36,
  JW_SO_TAB_STOP_ALIAS = 121, /* registering 121 also replaces the routine of ID 4 */
  JW_SO_OUT_PROPERTY = 141
};
#define JW_OUTPUT_ROUTINE_MAX_ID 145
#define JW_OUTPUT_ROUTINE_POSITIONS 145

typedef struct TabStopRecord {
  int32_t type;      /* 1 left, 2 right, 3 centre, 4 decimal */
  int32_t alignChar; /* always '.' */
  int32_t leader;    /* 0 none, '.' or '_' */
  int32_t position;
} TabStopRecord;

typedef void (*SOOutCharFn)(uint16_t ch, uint64_t u1, uint64_t u2);
typedef void (*SOOutSpecialFn)(int32_t code, uint64_t u1, uint64_t u2);
typedef void (*SOOutCharHeightFn)(uint16_t height, uint64_t u1, uint64_t u2);
typedef void (*SOOutTabStopFn)(const TabStopRecord *rec, uint64_t u1, uint64_t u2);
/* Answer 1 to make VwStreamRead return; anything else keeps it reading. */
typedef uint16_t (*SOOutBreakFn)(uint16_t kind, int32_t second, uint64_t u1, uint64_t u2);
typedef void (*SOOutSectionStartFn)(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2);
typedef void (*SOOutFontByIdFn)(uint16_t id, uint64_t u1, uint64_t u2);
typedef void (*SOOutParaSpacingFn)(int32_t leading, int32_t line, int32_t before, int32_t after,
                                   uint64_t u1, uint64_t u2);
typedef void (*SOBeginFontTableFn)(uint64_t u1, uint64_t u2);
typedef void (*SOOutFontEntryFn)(uint16_t number, uint16_t family, const char *name, uint64_t u1,
                                 uint64_t u2);
typedef void (*SOEndFontTableFn)(uint64_t u1, uint64_t u2);
typedef void (*SOOutPropertyFn)(int32_t selector, int32_t v1, int32_t v2, int32_t v3, uint64_t u1,
                                uint64_t u2);

/* Codes passed to the routines above. */
enum JwSpecialCode {
  JW_SPECIAL_TAB = 1,
  JW_SPECIAL_PAGE_BREAK = 3,
  JW_SPECIAL_LINE_BREAK = 4,
  JW_SPECIAL_NONBREAKING_SPACE = 6,
  JW_SPECIAL_OPTIONAL_HYPHEN = 7,
  JW_SPECIAL_NONBREAKING_HYPHEN = 8,
  JW_SPECIAL_DATE_FIELD = 9,
  JW_SPECIAL_PAGE_NUMBER_FIELD = 10
};
enum JwPropertySelector {
  JW_PROPERTY_ATTRIBUTE = 8,  /* v1 attribute code, v2 1 on / 0 off */
  JW_PROPERTY_ALIGNMENT = 12, /* v1 alignment code */
  JW_PROPERTY_INDENTS = 13,   /* v1 left, v2 right, v3 first line */
  JW_PROPERTY_TABS_BEGIN = 21,
  JW_PROPERTY_TABS_END = 23
};
enum JwAttributeCode {
  JW_ATTRIBUTE_BOLD = 2,
  JW_ATTRIBUTE_ITALIC = 3,
  JW_ATTRIBUTE_UNDERLINE = 4,
  JW_ATTRIBUTE_SUBSCRIPT = 10,
  JW_ATTRIBUTE_SUPERSCRIPT = 11,
  JW_ATTRIBUTE_STRIKETHROUGH = 12
};
enum JwAlignmentCode {
  JW_ALIGN_LEFT = 1,
  JW_ALIGN_RIGHT = 2,
  JW_ALIGN_CENTRE = 3,
  JW_ALIGN_JUSTIFIED = 4
};
enum JwBreakKind { JW_BREAK_PARAGRAPH = 1, JW_BREAK_END_OF_DOCUMENT = 2 };

/* ---- Information queries (VwGetInfo) ------------------------------------------------------ */

enum JwInfoId {
  JW_INFO_POSITION_SIZE = 1,   /* u16 80 */
  JW_INFO_ROUTINES_OFFSET = 2, /* u16 2560 */
  JW_INFO_FIXED_3 = 3,         /* u16 0 */
  JW_INFO_FIXED_4 = 4,         /* u16 400 */
  JW_INFO_FIXED_5 = 5,         /* u16 440 */
  JW_INFO_FILE_TYPE_COUNT = 6, /* u16 3 */
  JW_INFO_FILE_IDS = 7,        /* three u16: 0x042A, 0x042D, 0x0437 */
  JW_INFO_BUILD_DATE = 8,      /* 12 bytes: "Apr 15 2016\0" */
  JW_INFO_BUILD_TIME = 9,      /* 9 bytes: "14:21:41\0" */
  JW_INFO_FIXED_10 = 10,       /* u16 0 */
  JW_INFO_FIXED_11 = 11,       /* u16 0 */
  JW_INFO_FIXED_12 = 12,       /* u32 0x12345678 */
  JW_INFO_FIXED_13 = 13        /* u32 0 */
};
/* IDs 3 to 5 and 10 to 13 give fixed answers that mean nothing to this filter's hosts; they are
 * there for hosts that ask every ID. Any other ID is answered with 0 and nothing written. */
#define JW_POSITION_SIZE 80
#define JW_INFO_AREA_MIN_SIZE 12

/* ---- Entry points ------------------------------------------------------------------------- */

/* Slots of the table VwGetRtns fills; the table must hold at least JW_ROUTINE_TABLE_SLOTS. */
enum JwRoutineSlot {
  JW_SLOT_STREAM_OPEN = 0,
  JW_SLOT_STREAM_SECTION = 1,
  JW_SLOT_STREAM_READ = 2,
  JW_SLOT_STREAM_TELL = 3,
  JW_SLOT_STREAM_SEEK = 4,
  JW_SLOT_GET_INFO = 5,
  JW_SLOT_GET_DATA = 6,
  JW_SLOT_SET_DATA = 7,
  JW_SLOT_LOCAL_UP = 8,
  JW_SLOT_LOCAL_DOWN = 9,
  JW_SLOT_ALLOC_PROC = 10,
  JW_SLOT_FREE_PROC = 11,
  JW_SLOT_SET_USER = 12,
  JW_SLOT_SET_SO_RTN = 13,
  JW_SLOT_DUMMY_14 = 14,
  JW_SLOT_NULL_15 = 15,
  JW_SLOT_NULL_16 = 16,
  JW_SLOT_DUMMY_17 = 17,
  JW_SLOT_DO_SPECIAL = 18,     /* written from table version 19 on */
  JW_SLOT_NULL_FIRST_V23 = 19, /* 19 to 22 set to null from table version 23 on */
  JW_SLOT_NULL_LAST_V23 = 22,
  JW_SLOT_NULL_FIRST_V30 = 23, /* 23 to 33 set to null from table version 30 on */
  JW_SLOT_NULL_LAST_V30 = 33,
  JW_SLOT_NULL_34 = 34, /* 34 and 35 set to null by every call, table version 0 too */
  JW_SLOT_NULL_35 = 35
};
#define JW_ROUTINE_TABLE_SLOTS 36

void VwGetRtns(void **table, uint16_t version);
int32_t VwGetInfo(void *area, uint16_t id);
void *VwAllocProc(void);
void VwFreeProc(void *instance);
void VwLocalUp(uint64_t hostWord, void **handleOut, void *instance);
void VwLocalDown(void *handle, uint64_t *hostWordOut);
void VwSetUser(uint64_t user1, uint64_t user2, void *instance);
int32_t VwDoSpecial(void);
void VwSetSoRtn(int16_t id, void *routine, void *instance);
int32_t VwStreamOpen(void *stream, void *second, void *third, void *fileInfo, void *instance);
int32_t VwStreamSection(void *first, void *instance);
int32_t VwStreamRead(void *stream, void *instance);
int32_t VwStreamTell(void *stream, void *instance);
int32_t VwStreamSeek(void *stream, void *instance);
void VwGetData(void *buffer80, void *instance);
void VwSetData(const void *buffer80, void *instance);
/* The no-op routine, also exported as VwStreamClose, VwStreamReadRecord, VwGetSectionDataFunc
 * and VwSetSectionDataFunc. It stands in every output routine position the host did not fill. */
void SODummy(void);
void VwStreamClose(void);
void VwStreamReadRecord(void);
void VwGetSectionDataFunc(void);
void VwSetSectionDataFunc(void);

/* Types of the entry points, for hosts that dlsym them or read them from the routine table. */
typedef void (*VwGetRtnsFn)(void **table, uint16_t version);
typedef int32_t (*VwGetInfoFn)(void *area, uint16_t id);
typedef void *(*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(void *instance);
typedef void (*VwLocalUpFn)(uint64_t hostWord, void **handleOut, void *instance);
typedef void (*VwLocalDownFn)(void *handle, uint64_t *hostWordOut);
typedef void (*VwSetUserFn)(uint64_t user1, uint64_t user2, void *instance);
typedef int32_t (*VwDoSpecialFn)(void);
typedef void (*VwSetSoRtnFn)(int16_t id, void *routine, void *instance);
typedef int32_t (*VwStreamOpenFn)(void *stream, void *second, void *third, void *fileInfo,
                                  void *instance);
typedef int32_t (*VwStreamSectionFn)(void *first, void *instance);
typedef int32_t (*VwStreamReadFn)(void *stream, void *instance);
typedef int32_t (*VwStreamTellFn)(void *stream, void *instance);
typedef int32_t (*VwStreamSeekFn)(void *stream, void *instance);
typedef void (*VwGetDataFn)(void *buffer80, void *instance);
typedef void (*VwSetDataFn)(const void *buffer80, void *instance);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* JWFILTER_HOST_ABI_H */
