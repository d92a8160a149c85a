// Whole documents: open, section, reads with a host that answers 1 to every break, a save and
// restore part-way, then a position record made of the input's own bytes.
#include <jwfilter/host_abi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_stream.h"

namespace {

// Drives the filter through its exported calls, with output routines that do little more than
// count into one Recorder. The recorder's address goes in through VwSetUser and comes back to each
// routine as `u1`. ReadSome asks the recorder between reads whether to go on, so the end of the
// document or a spent budget stops a phase early.
constexpr std::uint64_t kOutputBudget = 1u << 20;
constexpr int kMaxReads = 200;

struct Recorder {
  std::uint64_t calls = 0;
  bool ended = false;
  static Recorder& Of(uint64_t u1) { return *reinterpret_cast<Recorder*>(u1); }
  void Count() { ++calls; }
  // `calls` is not reset between phases, so the 1,048,576 calls are shared by the whole input;
  // once they are passed, clearing `ended` does not start the reads again.
  bool Exhausted() const { return ended || calls > kOutputBudget; }
};

void OutChar(uint16_t, uint64_t u1, uint64_t) { Recorder::Of(u1).Count(); }
void OutSpecial(int32_t, uint64_t u1, uint64_t) { Recorder::Of(u1).Count(); }
void OutCharHeight(uint16_t, uint64_t u1, uint64_t) { Recorder::Of(u1).Count(); }
void OutTabStop(const TabStopRecord* rec, uint64_t u1, uint64_t) {
  // The volatile store keeps the four field reads from being optimised away, so a bad record
  // pointer is really followed.
  volatile int32_t sink = rec->type + rec->alignChar + rec->leader + rec->position;
  (void)sink;
  Recorder::Of(u1).Count();
}
uint16_t OutBreak(uint16_t kind, int32_t, uint64_t u1, uint64_t) {
  Recorder& r = Recorder::Of(u1);
  r.Count();
  if (kind == JW_BREAK_END_OF_DOCUMENT) r.ended = true;
  // Answering 1 ends the current VwStreamRead, so one read delivers content up to the next break.
  return 1;
}
void OutSectionStart(int32_t, int32_t, int32_t, uint64_t u1, uint64_t) { Recorder::Of(u1).Count(); }
void OutFontById(uint16_t, uint64_t u1, uint64_t) { Recorder::Of(u1).Count(); }
void OutParaSpacing(int32_t, int32_t, int32_t, int32_t, uint64_t u1, uint64_t) {
  Recorder::Of(u1).Count();
}
void BeginFontTable(uint64_t u1, uint64_t) { Recorder::Of(u1).Count(); }
void OutFontEntry(uint16_t, uint16_t, const char* name, uint64_t u1, uint64_t) {
  volatile std::size_t n = std::strlen(name);  // the name must be terminated
  (void)n;
  Recorder::Of(u1).Count();
}
void EndFontTable(uint64_t u1, uint64_t) { Recorder::Of(u1).Count(); }
void OutProperty(int32_t, int32_t, int32_t, int32_t, uint64_t u1, uint64_t) {
  Recorder::Of(u1).Count();
}

// The cast to void* drops the signature, so the compiler cannot tell when a routine does not match
// its id.
template <typename Fn>
void Register(void* inst, int id, Fn fn) {
  VwSetSoRtn(static_cast<int16_t>(id), reinterpret_cast<void*>(fn), inst);
}

void ReadSome(void* inst, jw::fuzz::FuzzStream& stream, Recorder& rec, int reads) {
  for (int i = 0; i < reads && !rec.Exhausted(); ++i) VwStreamRead(&stream.handle, inst);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  jw::fuzz::FuzzStream stream(data, size);
  void* inst = VwAllocProc();
  if (inst == nullptr) return 0;
  void* local = nullptr;
  VwLocalUp(7, &local, inst);
  Register(inst, JW_SO_OUT_CHAR, &OutChar);
  Register(inst, JW_SO_OUT_SPECIAL, &OutSpecial);
  Register(inst, JW_SO_OUT_CHAR_HEIGHT, &OutCharHeight);
  Register(inst, JW_SO_OUT_TAB_STOP, &OutTabStop);
  Register(inst, JW_SO_OUT_BREAK, &OutBreak);
  Register(inst, JW_SO_OUT_SECTION_START, &OutSectionStart);
  Register(inst, JW_SO_OUT_FONT_BY_ID, &OutFontById);
  Register(inst, JW_SO_OUT_PARA_SPACING, &OutParaSpacing);
  Register(inst, JW_SO_BEGIN_FONT_TABLE, &BeginFontTable);
  Register(inst, JW_SO_OUT_FONT_ENTRY, &OutFontEntry);
  Register(inst, JW_SO_END_FONT_TABLE, &EndFontTable);
  Register(inst, JW_SO_OUT_PROPERTY, &OutProperty);
  Recorder rec;
  VwSetUser(reinterpret_cast<uint64_t>(&rec), 0, inst);

  char info[64] = {};
  if (VwStreamOpen(&stream.handle, nullptr, nullptr, info, inst) == 0 &&
      VwStreamSection(nullptr, inst) == 0) {
    ReadSome(inst, stream, rec, 3);
    unsigned char saved[JW_POSITION_SIZE];
    // Tell must come before the copy out, because it completes the record; Seek comes after the
    // copy in, because it rebuilds the windows from it.
    VwStreamTell(&stream.handle, inst);
    VwGetData(saved, inst);
    ReadSome(inst, stream, rec, kMaxReads);
    // The reads above may have reached the end of the document, and with `ended` still set
    // ReadSome would return without reading.
    rec.ended = false;
    VwSetData(saved, inst);
    VwStreamSeek(&stream.handle, inst);
    ReadSome(inst, stream, rec, kMaxReads);

    // A position record the host made up: the filter must stay inside its windows.
    unsigned char made[JW_POSITION_SIZE] = {};
    // A short input fills only the front: 10 bytes set made[0] to made[9] and the rest stay zero.
    std::memcpy(made, data, size < sizeof made ? size : sizeof made);
    rec.ended = false;
    VwSetData(made, inst);
    // The result is not looked at, so the reads below also run after a Seek that failed.
    VwStreamSeek(&stream.handle, inst);
    ReadSome(inst, stream, rec, 8);
  }
  uint64_t hostWord = 0;
  VwLocalDown(local, &hostWord);
  VwFreeProc(inst);
  return 0;
}
