// The entry points that touch no document: the routine table, the information queries, the
// instance and local record lifecycles, the user words, the position copies and the no-op routine.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/global_options.h"
#include "interface/filter_exports.h"

namespace jw::interface_test {
namespace {

using InterfaceExports = InterfaceTest;
using InterfaceInfo = InterfaceTest;
using InterfaceInstance = InterfaceTest;

// ---- Exported names ----------------------------------------------------------------------------

TEST_F(InterfaceExports, NoOpRoutineIsOneAddressUnderFiveNames) {
  for (const char* alias :
       {"VwStreamClose", "VwStreamReadRecord", "VwGetSectionDataFunc", "VwSetSectionDataFunc"})
    EXPECT_EQ(lib().Address(alias), lib().soDummy) << alias;
  // Callable, and does nothing a host could see.
  lib().Function<void (*)(void)>("SODummy")();
}

TEST_F(InterfaceExports, EntryPointsAreDistinctApartFromTheNoOpAliases) {
  const std::vector<std::string> aliases = {"SODummy", "VwStreamClose", "VwStreamReadRecord",
                                            "VwGetSectionDataFunc", "VwSetSectionDataFunc"};
  std::vector<void*> seen;
  for (std::size_t i = 0; i < kExportedNames.size(); ++i) {
    if (std::find(aliases.begin(), aliases.end(), kExportedNames[i]) != aliases.end()) continue;
    const void* a = lib().addresses[i];
    EXPECT_NE(a, lib().soDummy) << kExportedNames[i];
    EXPECT_EQ(std::find(seen.begin(), seen.end(), a), seen.end()) << kExportedNames[i];
    seen.push_back(lib().addresses[i]);
  }
}

TEST_F(InterfaceExports, DoSpecialAnswersZero) {
  EXPECT_EQ(lib().doSpecial(), 0);
  EXPECT_EQ(lib().doSpecial(), 0);
}

// ---- VwGetRtns ---------------------------------------------------------------------------------

// The documented slot table: the contents, and the lowest version from which each is written.
struct SlotRule {
  int first;
  int last;
  unsigned minVersion;
  const char* content;
};
constexpr SlotRule kSlotRules[] = {
    {0, 0, 1, "VwStreamOpen"}, {1, 1, 1, "VwStreamSection"}, {2, 2, 1, "VwStreamRead"},
    {3, 3, 1, "VwStreamTell"}, {4, 4, 1, "VwStreamSeek"},    {5, 5, 1, "VwGetInfo"},
    {6, 6, 1, "VwGetData"},    {7, 7, 1, "VwSetData"},       {8, 8, 1, "VwLocalUp"},
    {9, 9, 1, "VwLocalDown"},  {10, 10, 1, "VwAllocProc"},   {11, 11, 1, "VwFreeProc"},
    {12, 12, 1, "VwSetUser"},  {13, 13, 1, "VwSetSoRtn"},    {14, 14, 1, "SODummy"},
    {15, 16, 1, "null"},       {17, 17, 1, "SODummy"},       {18, 18, 19, "VwDoSpecial"},
    {19, 22, 23, "null"},      {23, 33, 30, "null"},         {34, 35, 0, "null"},
};

// A table longer than the 36 slots the filter may write, so a write past them shows too.
constexpr int kTableSlots = JW_ROUTINE_TABLE_SLOTS + 4;

class InterfaceRoutineTable : public InterfaceTest,
                              public ::testing::WithParamInterface<unsigned> {};

TEST_P(InterfaceRoutineTable, WritesExactlyTheSlotsOfItsVersion) {
  const unsigned version = GetParam();
  // A distinct sentinel per slot, so a value written into the wrong slot is caught as well.
  static char sentinels[kTableSlots];
  void* table[kTableSlots];
  for (int i = 0; i < kTableSlots; ++i) table[i] = &sentinels[i];

  lib().getRtns(table, static_cast<std::uint16_t>(version));

  for (int slot = 0; slot < kTableSlots; ++slot) {
    void* expected = &sentinels[slot];
    for (const SlotRule& rule : kSlotRules) {
      if (slot < rule.first || slot > rule.last || version < rule.minVersion) continue;
      expected = std::strcmp(rule.content, "null") == 0 ? nullptr : lib().Address(rule.content);
    }
    EXPECT_EQ(table[slot], expected) << "slot " << slot << ", version " << version;
  }
}

// The boundaries of each condition, and versions that a narrower or signed comparison would
// misjudge (256 looks like 0 in eight bits, 0xFFFF like -1 when signed).
INSTANTIATE_TEST_SUITE_P(Versions, InterfaceRoutineTable,
                         ::testing::Values(0u, 1u, 18u, 19u, 22u, 23u, 29u, 30u, 256u, 0xFFFFu),
                         ::testing::PrintToStringParamName());

TEST_F(InterfaceExports, RoutineTableEntriesAnswerLikeTheExportedNames) {
  void* table[JW_ROUTINE_TABLE_SLOTS] = {};
  lib().getRtns(table, 30);
  VwGetInfoFn getInfo = reinterpret_cast<VwGetInfoFn>(table[JW_SLOT_GET_INFO]);
  unsigned char area[JW_INFO_AREA_MIN_SIZE] = {};
  EXPECT_EQ(getInfo(area, JW_INFO_POSITION_SIZE), 1);
  EXPECT_EQ(ReadAt<std::uint16_t>(area, 0), JW_POSITION_SIZE);
  EXPECT_EQ(reinterpret_cast<VwDoSpecialFn>(table[JW_SLOT_DO_SPECIAL])(), 0);
}

// ---- VwGetInfo ---------------------------------------------------------------------------------

constexpr unsigned char kUntouched = 0xCC;
constexpr std::size_t kInfoArea = 32;

struct InfoCase {
  unsigned id;
  std::vector<unsigned char> bytes;  // exactly what is written, little-endian
};

std::vector<InfoCase> InfoCases() {
  return {
      {1, {80, 0}},
      {2, {0x00, 0x0A}},  // 2560
      {3, {0, 0}},
      {4, {0x90, 0x01}},  // 400
      {5, {0xB8, 0x01}},  // 440
      {6, {3, 0}},
      {7, {0x2A, 0x04, 0x2D, 0x04, 0x37, 0x04}},
      {10, {0, 0}},
      {11, {0, 0}},
      {12, {0x78, 0x56, 0x34, 0x12}},
      {13, {0, 0, 0, 0}},
  };
}

std::vector<unsigned char> FreshArea() { return std::vector<unsigned char>(kInfoArea, kUntouched); }

TEST_F(InterfaceInfo, AnswersWriteExactlyTheirBytes) {
  for (const InfoCase& c : InfoCases()) {
    std::vector<unsigned char> area = FreshArea();
    EXPECT_EQ(lib().getInfo(area.data(), static_cast<std::uint16_t>(c.id)), 1) << "id " << c.id;
    std::vector<unsigned char> expected = FreshArea();
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin());
    EXPECT_TRUE(SameBytes(expected, area)) << "id " << c.id;
  }
}

// Outside 1 to 13 nothing is written; 257 and 264 would pass for 1 and 8 if the id were
// narrowed to a byte.
TEST_F(InterfaceInfo, OutsideItsIdsAnswersZeroAndWritesNothing) {
  for (unsigned id : {0u, 14u, 15u, 255u, 256u, 257u, 264u, 0x8001u, 0xFFFFu}) {
    std::vector<unsigned char> area = FreshArea();
    EXPECT_EQ(lib().getInfo(area.data(), static_cast<std::uint16_t>(id)), 0) << "id " << id;
    EXPECT_TRUE(SameBytes(FreshArea(), area)) << "id " << id;
  }
}

bool IsDigit(unsigned char c) { return std::isdigit(c) != 0; }
int TwoDigits(const unsigned char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

TEST_F(InterfaceInfo, BuildDateIsTwelveBytesInTheFormMmmDdYyyy) {
  std::vector<unsigned char> area = FreshArea();
  ASSERT_EQ(lib().getInfo(area.data(), JW_INFO_BUILD_DATE), 1);
  const std::string text(area.begin(), area.begin() + 11);
  EXPECT_EQ(area[11], 0) << text;
  for (std::size_t i = 12; i < kInfoArea; ++i) EXPECT_EQ(area[i], kUntouched) << "byte " << i;

  static const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  EXPECT_NE(std::find(months.begin(), months.end(), text.substr(0, 3)), months.end()) << text;
  EXPECT_EQ(area[3], ' ') << text;
  // The day is two characters, a single-digit day led by a space.
  ASSERT_TRUE(IsDigit(area[5])) << text;
  const int day = area[4] == ' ' ? area[5] - '0' : (IsDigit(area[4]) ? TwoDigits(&area[4]) : -1);
  EXPECT_GE(day, 1) << text;
  EXPECT_LE(day, 31) << text;
  EXPECT_EQ(area[6], ' ') << text;
  for (int i = 7; i < 11; ++i) EXPECT_TRUE(IsDigit(area[i])) << text;
}

TEST_F(InterfaceInfo, BuildTimeIsNineBytesInTheFormHhMmSs) {
  std::vector<unsigned char> area = FreshArea();
  ASSERT_EQ(lib().getInfo(area.data(), JW_INFO_BUILD_TIME), 1);
  const std::string text(area.begin(), area.begin() + 8);
  EXPECT_EQ(area[8], 0) << text;
  for (std::size_t i = 9; i < kInfoArea; ++i) EXPECT_EQ(area[i], kUntouched) << "byte " << i;
  for (int i : {0, 1, 3, 4, 6, 7}) ASSERT_TRUE(IsDigit(area[i])) << text;
  EXPECT_EQ(area[2], ':') << text;
  EXPECT_EQ(area[5], ':') << text;
  EXPECT_LE(TwoDigits(&area[0]), 23) << text;
  EXPECT_LE(TwoDigits(&area[3]), 59) << text;
  EXPECT_LE(TwoDigits(&area[6]), 60) << text;
}

// ---- VwAllocProc, VwFreeProc -------------------------------------------------------------------

std::vector<unsigned char> FreshInstanceBytes(const void* instance) {
  std::vector<unsigned char> bytes(InstanceBytes(instance), 0);
  PatchAt(bytes, kSelfOffset, instance);
  return bytes;
}

TEST_F(InterfaceInstance, FreshInstanceIsZeroApartFromItsSelfReference) {
  // A second instance is fresh too, and a different allocation.
  InstancePtr a = NewInstance();
  InstancePtr b = NewInstance();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(SameBytes(FreshInstanceBytes(a.get()), Snapshot(a.get())));
  EXPECT_TRUE(SameBytes(FreshInstanceBytes(b.get()), Snapshot(b.get())));
}

TEST_F(InterfaceInstance, FreeProcOfNullDoesNothing) { lib().freeProc(nullptr); }

// The release goes through the self-reference: with it cleared nothing is freed (the sanitizer
// would report a double free below otherwise).
TEST_F(InterfaceInstance, FreeProcWithoutSelfReferenceReleasesNothing) {
  void* instance = lib().allocProc();
  ASSERT_NE(instance, nullptr);
  WriteAt<void*>(instance, kSelfOffset, nullptr);
  lib().freeProc(instance);
  WriteAt<void*>(instance, kSelfOffset, instance);
  lib().freeProc(instance);
}

// ---- VwLocalUp, VwLocalDown --------------------------------------------------------------------

class InterfaceLocalRecord : public InterfaceTest {
 protected:
  void TearDown() override { jw::host::SetWorkBufferKib(std::nullopt); }
};

struct WorkBufferCase {
  std::optional<std::uint32_t> option;  // option 112 as the host delivers it; none: not delivered
  std::uint32_t bytes;
};

TEST_F(InterfaceLocalRecord, WorkBufferFollowsOption112) {
  const WorkBufferCase cases[] = {
      {std::nullopt, 2048},
      {4, 4096},
      {1, 1024},
      {0, 0},
      // The size is computed in 32 bits: 0x400001 KiB wraps to 1 KiB.
      {0x400001u, 1024},
      // Asked on every call: back to the default once the host stops delivering.
      {std::nullopt, 2048},
  };
  for (const WorkBufferCase& c : cases) {
    SCOPED_TRACE(c.option ? "option " + std::to_string(*c.option) : std::string("no option"));
    jw::host::SetWorkBufferKib(c.option);
    InstancePtr instance = NewInstance();
    void* handle = reinterpret_cast<void*>(0x1);
    lib().localUp(0x1122334455667788u, &handle, instance.get());
    ASSERT_NE(handle, nullptr);

    EXPECT_EQ(ReadAt<std::uint64_t>(handle, kLocalFirstOffset), 0u);
    EXPECT_EQ(ReadAt<std::uint64_t>(handle, kLocalSecondOffset), 0u);
    EXPECT_EQ(ReadAt<std::uint64_t>(handle, kLocalHostWordOffset), 0x1122334455667788u);
    EXPECT_EQ(ReadAt<void*>(handle, kLocalSelfOffset), handle);
    EXPECT_EQ(ReadAt<std::uint32_t>(handle, kLocalWorkBufferSizeOffset), c.bytes);
    void* buffer = ReadAt<void*>(handle, kLocalWorkBufferOffset);
    ASSERT_NE(buffer, nullptr);
    // The host may use all of it; the sanitizer reports a buffer smaller than its stated size.
    std::memset(buffer, 0xA5, c.bytes);

    std::uint64_t hostWord = 0;
    lib().localDown(handle, &hostWord);
    EXPECT_EQ(hostWord, 0x1122334455667788u);
  }
}

TEST_F(InterfaceLocalRecord, HostWordComesBackUnchanged) {
  InstancePtr instance = NewInstance();
  for (std::uint64_t word :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0x80000000u},
        std::uint64_t{0xFFFFFFFFFFFFFFFFu}, std::uint64_t{0xFEDCBA9876543210u}}) {
    void* handle = nullptr;
    lib().localUp(word, &handle, instance.get());
    ASSERT_NE(handle, nullptr);
    std::uint64_t back = ~word;
    lib().localDown(handle, &back);
    EXPECT_EQ(back, word);
  }
}

// Two records at once are independent: each hands back its own word.
TEST_F(InterfaceLocalRecord, RecordsAreIndependent) {
  InstancePtr a = NewInstance();
  InstancePtr b = NewInstance();
  void* ha = nullptr;
  void* hb = nullptr;
  lib().localUp(111, &ha, a.get());
  lib().localUp(222, &hb, b.get());
  ASSERT_TRUE(ha && hb);
  EXPECT_NE(ha, hb);
  EXPECT_NE(ReadAt<void*>(ha, kLocalWorkBufferOffset), ReadAt<void*>(hb, kLocalWorkBufferOffset));
  std::uint64_t wb = 0;
  std::uint64_t wa = 0;
  lib().localDown(hb, &wb);
  lib().localDown(ha, &wa);
  EXPECT_EQ(wa, 111u);
  EXPECT_EQ(wb, 222u);
}

// A failed VwLocalUp leaves the host a null handle; taking it down must not touch anything.
TEST_F(InterfaceLocalRecord, LocalDownOfNullDoesNothing) {
  std::uint64_t hostWord = 0x5A5A5A5A5A5A5A5Au;
  lib().localDown(nullptr, &hostWord);
  EXPECT_EQ(hostWord, 0x5A5A5A5A5A5A5A5Au);
}

// ---- VwSetUser ---------------------------------------------------------------------------------

TEST_F(InterfaceInstance, SetUserStoresTheTwoWordsInOrderAndNothingElse) {
  InstancePtr instance = NewInstance();
  for (auto [u1, u2] :
       {std::pair<std::uint64_t, std::uint64_t>{0x0123456789ABCDEFu, 0xFEDCBA9876543210u},
        {0xFFFFFFFFFFFFFFFFu, 0},
        {0, 0}}) {
    std::vector<unsigned char> expected = Snapshot(instance.get());
    PatchAt(expected, kUser1Offset, u1);
    PatchAt(expected, kUser2Offset, u2);
    lib().setUser(u1, u2, instance.get());
    EXPECT_TRUE(SameBytes(expected, Snapshot(instance.get())));
  }
}

// ---- VwGetData, VwSetData ----------------------------------------------------------------------

TEST_F(InterfaceInstance, PositionCopiesAreEightyBytesAtTheInstanceStart) {
  InstancePtr instance = NewInstance();

  // A fresh instance's position is all zero, and only 80 bytes are copied out.
  std::vector<unsigned char> out(JW_POSITION_SIZE + 16, kUntouched);
  lib().getData(out.data(), instance.get());
  std::vector<unsigned char> expected(JW_POSITION_SIZE + 16, kUntouched);
  std::fill(expected.begin(), expected.begin() + JW_POSITION_SIZE, 0);
  EXPECT_TRUE(SameBytes(expected, out));

  // Copied in: exactly the first 80 bytes of the instance change, and only from the buffer.
  std::vector<unsigned char> in(JW_POSITION_SIZE + 16);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(i * 7 + 3);
  std::vector<unsigned char> image = Snapshot(instance.get());
  std::copy(in.begin(), in.begin() + JW_POSITION_SIZE, image.begin());
  lib().setData(in.data(), instance.get());
  EXPECT_TRUE(SameBytes(image, Snapshot(instance.get())));

  // And back out unchanged.
  std::fill(out.begin(), out.end(), kUntouched);
  lib().getData(out.data(), instance.get());
  std::copy(in.begin(), in.begin() + JW_POSITION_SIZE, expected.begin());
  EXPECT_TRUE(SameBytes(expected, out));
}

}  // namespace
}  // namespace jw::interface_test
