/* A host written in C11: the interface header compiles as strict C, its types have the layout
 * the filter expects, and the filter answers through the routine table. Exits 0 on success. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <jwfilter/host_abi.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

_Static_assert(offsetof(HostStream, io) == 24, "the filter reads the IO block at byte 24");
_Static_assert(offsetof(HostIoRoutines, Read) == 1 * sizeof(void *), "Read is entry 1");
_Static_assert(offsetof(HostIoRoutines, Seek) == 3 * sizeof(void *), "Seek is entry 3");
_Static_assert(offsetof(HostIoRoutines, Tell) == 4 * sizeof(void *), "Tell is entry 4");
_Static_assert(sizeof(TabStopRecord) == 16, "four 32-bit fields");
_Static_assert(offsetof(TabStopRecord, position) == 12, "position last");
_Static_assert(JW_ROUTINE_TABLE_SLOTS == 36, "the filter writes up to slot 35");
_Static_assert(JW_FILE_INFO_MIN_SIZE == 38, "version at 4, name of 14 bytes at 24");

/* The filter binds to this at load time; this host never delivers option 112. */
int32_t UTGetGlobalOption(int32_t option, void *value16, uint32_t *size) {
  (void)option;
  (void)value16;
  (void)size;
  return -1;
}

/* ISO C has no conversion between object and function pointers; copy the representation. */
static VwGetRtnsFn AsGetRtns(void *p) {
  VwGetRtnsFn f;
  memcpy(&f, &p, sizeof f);
  return f;
}
static VwGetInfoFn AsGetInfo(void *p) {
  VwGetInfoFn f;
  memcpy(&f, &p, sizeof f);
  return f;
}

int main(void) {
  void *library = dlopen(JWFILTER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  void *getRtns = dlsym(library, "VwGetRtns");
  if (getRtns == NULL) {
    fprintf(stderr, "VwGetRtns is not exported\n");
    return 1;
  }

  void *table[JW_ROUTINE_TABLE_SLOTS];
  memset(table, 0, sizeof table);
  AsGetRtns(getRtns)(table, 30);
  if (table[JW_SLOT_GET_INFO] == NULL || table[JW_SLOT_GET_INFO] != dlsym(library, "VwGetInfo")) {
    fprintf(stderr, "slot %d does not hold VwGetInfo\n", JW_SLOT_GET_INFO);
    return 1;
  }

  unsigned char area[JW_INFO_AREA_MIN_SIZE];
  memset(area, 0xCC, sizeof area);
  const int32_t answered = AsGetInfo(table[JW_SLOT_GET_INFO])(area, JW_INFO_POSITION_SIZE);
  uint16_t size;
  memcpy(&size, area, sizeof size);
  if (answered != 1 || size != JW_POSITION_SIZE || area[2] != 0xCC) {
    fprintf(stderr, "VwGetInfo(1) answered %d with %u\n", (int)answered, (unsigned)size);
    return 1;
  }

  dlclose(library);
  return 0;
}
