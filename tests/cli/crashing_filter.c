/* A filter with every export of the real one that reads the first byte of a document: 'C' makes
 * it crash, anything else is "not this format". */
#include <jwfilter/host_abi.h>
#include <signal.h>
#include <stdlib.h>

/* The address of this one byte serves as every instance and handle the filter gives out, so
   nothing is allocated and VwFreeProc has nothing to release. */
static char instance;

void SODummy(void) {}
void VwStreamClose(void) {}
void VwStreamReadRecord(void) {}
void VwGetSectionDataFunc(void) {}
void VwSetSectionDataFunc(void) {}
int32_t VwGetInfo(void *area, uint16_t id) {
  (void)area;
  (void)id;
  return 0;
}
void *VwAllocProc(void) { return &instance; }
void VwFreeProc(void *i) { (void)i; }
void VwLocalUp(uint64_t w, void **h, void *i) {
  (void)w;
  (void)i;
  *h = &instance;
}
void VwLocalDown(void *h, uint64_t *w) {
  (void)h;
  *w = 0;
}
void VwSetUser(uint64_t a, uint64_t b, void *i) {
  (void)a;
  (void)b;
  (void)i;
}
int32_t VwDoSpecial(void) { return 0; }
void VwSetSoRtn(int16_t id, void *r, void *i) {
  (void)id;
  (void)r;
  (void)i;
}
int32_t VwStreamSection(void *f, void *i) {
  (void)f;
  (void)i;
  return -1;
}
int32_t VwStreamRead(void *s, void *i) {
  (void)s;
  (void)i;
  return -1;
}
int32_t VwStreamTell(void *s, void *i) {
  (void)s;
  (void)i;
  return 0;
}
int32_t VwStreamSeek(void *s, void *i) {
  (void)s;
  (void)i;
  return -1;
}
void VwGetData(void *b, void *i) {
  (void)b;
  (void)i;
}
void VwSetData(const void *b, void *i) {
  (void)b;
  (void)i;
}

/* Returns -1 for every document that does not crash it. The seek comes first so that the byte
   tested is the document's first one, wherever the host left the stream. */
int32_t VwStreamOpen(void *stream, void *second, void *third, void *info, void *i) {
  (void)second;
  (void)third;
  (void)info;
  (void)i;
  HostIoRoutines *io = ((HostStream *)stream)->io;
  unsigned char first = 0;
  uint32_t got = 0;
  io->Seek(io, JW_SEEK_FROM_START, 0);
  io->Read(io, &first, 1, &got);
  /* An empty document leaves got at 0, so first is not trusted and the call falls through to -1. */
  if (got == 1 && first == 'C') raise(SIGSEGV);
  return -1;
}

void VwGetRtns(void **t, uint16_t version) {
  (void)version;
  /* A function's position here is its slot number in t: VwStreamOpen goes to slot 0 and VwSetSoRtn
     to slot 13. Adding or moving an entry shifts those after it, and the 14 in both loops must
     match the list. */
  void *slots[] = {(void *)VwStreamOpen, (void *)VwStreamSection, (void *)VwStreamRead,
                   (void *)VwStreamTell, (void *)VwStreamSeek,    (void *)VwGetInfo,
                   (void *)VwGetData,    (void *)VwSetData,       (void *)VwLocalUp,
                   (void *)VwLocalDown,  (void *)VwAllocProc,     (void *)VwFreeProc,
                   (void *)VwSetUser,    (void *)VwSetSoRtn};
  for (int k = 0; k < 14; ++k) t[k] = slots[k];
  /* The slots past the list are set to null, so t must have room for JW_ROUTINE_TABLE_SLOTS
     entries. */
  for (int k = 14; k < JW_ROUTINE_TABLE_SLOTS; ++k) t[k] = 0;
}
