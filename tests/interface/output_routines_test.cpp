// The output routine table inside the instance: what VwLocalUp puts there, and where VwSetSoRtn
// stores each routine ID.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "interface/filter_exports.h"

namespace jw::interface_test {
namespace {

constexpr int kNoPosition = -1;
constexpr int kTabStopId = 4;
constexpr int kTabStopAliasId = 121;
constexpr int kTabStopPosition = 8;
constexpr int kTabStopAliasPosition = 128;

// Where each ID lives, as the host documentation lists it: runs of consecutive IDs starting at a
// position, in step. IDs 119 and 120 own no position.
struct IdRun {
  int firstId;
  int lastId;
  int firstPosition;
};
constexpr IdRun kIdRuns[] = {
    {1, 1, 0},       {2, 26, 6},      {27, 30, 33},    {31, 35, 42},    {36, 69, 48},
    {70, 75, 83},    {76, 103, 90},   {104, 104, 47},  {105, 108, 118}, {109, 112, 38},
    {113, 113, 37},  {114, 114, 89},  {115, 118, 122}, {121, 121, 128}, {122, 122, 82},
    {123, 128, 129}, {129, 129, 3},   {130, 130, 135}, {131, 132, 4},   {133, 134, 136},
    {135, 136, 31},  {137, 137, 138}, {138, 139, 1},   {140, 140, 139}, {141, 142, 141},
    {143, 143, 140}, {144, 145, 143},
};

// expected[id] for ids 0..145; kNoPosition where an ID owns none.
std::array<int, JW_OUTPUT_ROUTINE_MAX_ID + 1> ExpectedPositions() {
  std::array<int, JW_OUTPUT_ROUTINE_MAX_ID + 1> positions;
  positions.fill(kNoPosition);
  for (const IdRun& run : kIdRuns)
    for (int id = run.firstId; id <= run.lastId; ++id)
      positions[id] = run.firstPosition + (id - run.firstId);
  return positions;
}

// Guards the table above against a slip: 143 IDs on 143 distinct positions, leaving only 126 and
// 127 free; and the positions that hosts' notes single out.
TEST(InterfaceOutputPositions, ExpectedTableIsAPermutationLeaving126And127Free) {
  const auto positions = ExpectedPositions();
  std::array<int, kPositionCount> owner;
  owner.fill(0);
  int owned = 0;
  for (int id = 1; id <= JW_OUTPUT_ROUTINE_MAX_ID; ++id) {
    if (positions[id] == kNoPosition) continue;
    ASSERT_GE(positions[id], 0);
    ASSERT_LT(positions[id], kPositionCount);
    EXPECT_EQ(owner[positions[id]], 0) << "position " << positions[id] << " taken twice";
    owner[positions[id]] = id;
    ++owned;
  }
  EXPECT_EQ(owned, 143);
  for (int p = 0; p < kPositionCount; ++p)
    EXPECT_EQ(owner[p] == 0, p == 126 || p == 127) << "position " << p;
  EXPECT_EQ(positions[0], kNoPosition);
  EXPECT_EQ(positions[119], kNoPosition);
  EXPECT_EQ(positions[120], kNoPosition);
  EXPECT_EQ(positions[1], 0);
  EXPECT_EQ(positions[104], 47);
  EXPECT_EQ(positions[138], 1);
  EXPECT_EQ(positions[kTabStopId], kTabStopPosition);
  EXPECT_EQ(positions[kTabStopAliasId], kTabStopAliasPosition);
}

// Addresses the filter stores but never calls in these tests: one per ID, so that a routine
// landing in another ID's position is told apart.
char g_markers[2][JW_OUTPUT_ROUTINE_MAX_ID + 1];
void* Marker(int id, int set = 0) { return &g_markers[set][id]; }

class InterfaceOutputRoutines : public InterfaceTest {
 protected:
  // An instance after VwLocalUp; its local record is taken down at the end.
  InstancePtr SetUpInstance() {
    InstancePtr instance = NewInstance();
    void* handle = nullptr;
    lib().localUp(0, &handle, instance.get());
    EXPECT_NE(handle, nullptr);
    handles_.push_back(handle);
    return instance;
  }

  void TearDown() override {
    for (void* handle : handles_) {
      std::uint64_t word = 0;
      lib().localDown(handle, &word);
    }
  }

  // The instance image once the routine for id is stored.
  std::vector<unsigned char> Registered(std::vector<unsigned char> image, int id, void* routine) {
    const int position = ExpectedPositions()[id];
    PatchAt(image, PositionOffset(position), routine);
    if (id == kTabStopAliasId) PatchAt(image, PositionOffset(kTabStopPosition), routine);
    return image;
  }

 private:
  std::vector<void*> handles_;
};

TEST_F(InterfaceOutputRoutines, LocalUpPutsTheNoOpInEveryIdPositionAndTouchesNothingElse) {
  InstancePtr instance = NewInstance();
  std::vector<unsigned char> expected = Snapshot(instance.get());
  const auto positions = ExpectedPositions();
  for (int id = 1; id <= JW_OUTPUT_ROUTINE_MAX_ID; ++id)
    if (positions[id] != kNoPosition)
      PatchAt(expected, PositionOffset(positions[id]), lib().soDummy);

  void* handle = nullptr;
  lib().localUp(0, &handle, instance.get());
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(SameBytes(expected, Snapshot(instance.get())));
  EXPECT_EQ(PositionAt(instance.get(), 126), nullptr);
  EXPECT_EQ(PositionAt(instance.get(), 127), nullptr);
  std::uint64_t word = 0;
  lib().localDown(handle, &word);
}

// Each ID in turn, on one instance: exactly its position changes (and for 121 also that of 4).
TEST_F(InterfaceOutputRoutines, EachIdIsStoredInItsOwnPosition) {
  InstancePtr instance = SetUpInstance();
  const auto positions = ExpectedPositions();
  for (int id = 1; id <= JW_OUTPUT_ROUTINE_MAX_ID; ++id) {
    const std::vector<unsigned char> before = Snapshot(instance.get());
    lib().setSoRtn(static_cast<std::int16_t>(id), Marker(id), instance.get());
    const std::vector<unsigned char> expected =
        positions[id] == kNoPosition ? before : Registered(before, id, Marker(id));
    EXPECT_TRUE(SameBytes(expected, Snapshot(instance.get()))) << "id " << id;
  }
  EXPECT_EQ(PositionAt(instance.get(), 126), nullptr);
  EXPECT_EQ(PositionAt(instance.get(), 127), nullptr);
}

// IDs that own no position, including ones that would alias a real ID if the filter narrowed the
// id to a byte (257 -> 1, -255 -> 1) or treated it as unsigned.
constexpr std::int16_t kIgnoredIds[] = {0, -1, 146, 119, 120, 257, -255, -32768, 32767};

TEST_F(InterfaceOutputRoutines, IdsWithoutAPositionChangeNothing) {
  // Checked on a fresh instance too, where every position is null, so that even the no-op
  // routine stored in place of a null routine would show.
  InstancePtr fresh = NewInstance();
  InstancePtr set_up = SetUpInstance();
  for (void* instance : {fresh.get(), set_up.get()}) {
    const std::vector<unsigned char> before = Snapshot(instance);
    for (std::int16_t id : kIgnoredIds) {
      lib().setSoRtn(id, Marker(1), instance);
      lib().setSoRtn(id, nullptr, instance);
      EXPECT_TRUE(SameBytes(before, Snapshot(instance))) << "id " << id;
    }
  }
}

TEST_F(InterfaceOutputRoutines, NullRoutineIsStoredAsTheNoOp) {
  for (int id : {1, kTabStopId, 5, 104, kTabStopAliasId, 138, 145}) {
    SCOPED_TRACE("id " + std::to_string(id));
    InstancePtr instance = SetUpInstance();
    lib().setSoRtn(static_cast<std::int16_t>(id), Marker(id), instance.get());
    const std::vector<unsigned char> registered = Snapshot(instance.get());
    lib().setSoRtn(static_cast<std::int16_t>(id), nullptr, instance.get());
    EXPECT_TRUE(SameBytes(Registered(registered, id, lib().soDummy), Snapshot(instance.get())));
  }
}

// Without VwLocalUp the positions are null; a null routine still arrives as the no-op.
TEST_F(InterfaceOutputRoutines, NullRoutineOnAFreshInstanceIsStoredAsTheNoOp) {
  InstancePtr instance = NewInstance();
  const std::vector<unsigned char> before = Snapshot(instance.get());
  lib().setSoRtn(kTabStopAliasId, nullptr, instance.get());
  EXPECT_TRUE(
      SameBytes(Registered(before, kTabStopAliasId, lib().soDummy), Snapshot(instance.get())));
}

TEST_F(InterfaceOutputRoutines, LaterRegistrationOfAnIdReplacesTheEarlier) {
  InstancePtr instance = SetUpInstance();
  lib().setSoRtn(kTabStopId, Marker(kTabStopId, 0), instance.get());
  lib().setSoRtn(kTabStopId, Marker(kTabStopId, 1), instance.get());
  EXPECT_EQ(PositionAt(instance.get(), kTabStopPosition), Marker(kTabStopId, 1));
  EXPECT_EQ(PositionAt(instance.get(), kTabStopAliasPosition), lib().soDummy);
}

// ID 121 is a second name for the tab-stop routine: whichever of 4 and 121 comes last wins
// position 8, while 121 keeps its own position.
TEST_F(InterfaceOutputRoutines, TabStopAliasAndTabStopShareThePositionOfId4) {
  struct Case {
    int first;
    int second;
    int winnerAt8;
  };
  for (const Case& c : {Case{kTabStopId, kTabStopAliasId, kTabStopAliasId},
                        Case{kTabStopAliasId, kTabStopId, kTabStopId}}) {
    SCOPED_TRACE("id " + std::to_string(c.first) + " then " + std::to_string(c.second));
    InstancePtr instance = SetUpInstance();
    lib().setSoRtn(static_cast<std::int16_t>(c.first), Marker(c.first), instance.get());
    lib().setSoRtn(static_cast<std::int16_t>(c.second), Marker(c.second), instance.get());
    EXPECT_EQ(PositionAt(instance.get(), kTabStopPosition), Marker(c.winnerAt8));
    EXPECT_EQ(PositionAt(instance.get(), kTabStopAliasPosition), Marker(kTabStopAliasId));
  }
}

// VwLocalUp discards what was registered before it, on a fresh instance and on a used one.
TEST_F(InterfaceOutputRoutines, LocalUpDiscardsEarlierRegistrations) {
  InstancePtr instance = NewInstance();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int id : {1, kTabStopAliasId, 138, 145})
      lib().setSoRtn(static_cast<std::int16_t>(id), Marker(id), instance.get());
    void* handle = nullptr;
    lib().localUp(0, &handle, instance.get());
    ASSERT_NE(handle, nullptr);
    for (int id : {1, kTabStopId, kTabStopAliasId, 138, 145})
      EXPECT_EQ(PositionAt(instance.get(), ExpectedPositions()[id]), lib().soDummy) << "id " << id;
    std::uint64_t word = 0;
    lib().localDown(handle, &word);
  }
}

// Registrations belong to their instance.
TEST_F(InterfaceOutputRoutines, InstancesKeepTheirOwnRoutines) {
  InstancePtr a = SetUpInstance();
  InstancePtr b = SetUpInstance();
  const std::vector<unsigned char> bBefore = Snapshot(b.get());
  lib().setSoRtn(1, Marker(1), a.get());
  lib().setSoRtn(kTabStopAliasId, Marker(kTabStopAliasId), a.get());
  EXPECT_TRUE(SameBytes(bBefore, Snapshot(b.get())));
  EXPECT_EQ(PositionAt(a.get(), 0), Marker(1));
}

}  // namespace
}  // namespace jw::interface_test
