/* A minimal host: compiles against the installed header and loads the installed filter. */
#include <dlfcn.h>
#include <jwfilter/host_abi.h>
#include <stdio.h>

/* Loads the filter named by its one argument, fetches the routine table and passes if VwGetInfo,
   called through its slot, reports the expected position size. The option function here delivers
   nothing and answers -1. */
int32_t UTGetGlobalOption(int32_t option, void *value16, uint32_t *size) {
  (void)option;
  (void)value16;
  (void)size;
  return -1;
}

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  void *table[JW_ROUTINE_TABLE_SLOTS] = {0};
  VwGetRtnsFn getRtns = (VwGetRtnsFn)dlsym(lib, "VwGetRtns");
  if (getRtns == NULL) return 1;
  getRtns(table, 30);
  /* The answer to this query is two bytes long. */
  uint16_t size = 0;
  ((VwGetInfoFn)table[JW_SLOT_GET_INFO])(&size, JW_INFO_POSITION_SIZE);
  printf("position size %u\n", (unsigned)size);
  dlclose(lib);
  return size == JW_POSITION_SIZE ? 0 : 1;
}
