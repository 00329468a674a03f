// The tactical record: its saved form with the repeated word, the versions it reads, the copy
// and the serial counter that loading raises.
#include "ai/tacinfo.h"

#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

namespace {

// Every field gets a different number, so two fields swapped in the saved form or missed by the
// copy show up as a wrong value.
cTacInfo Filled() {
  cTacInfo record;
  record.serial = 40;
  record.kind = 1;
  record.cell.x = 2;
  record.cell.y = 3;
  record.value = 4;
  record.lastTry = 5;
  record.siteOk = 6;
  record.firstSeen = 7;
  record.townIndex = 8;
  record.freePlacement = true;
  return record;
}

TEST(TacInfoTest, TheSavedFormWritesTheFourthWordTwice) {
  fixtures::ArchiveRunner runner;
  cTacInfo record = Filled();
  // The order differs from Filled(): kind 1 comes before serial 40, and townIndex 8 before the
  // second 4 and firstSeen 7. Version byte and closing flag stay out, so the same bytes also serve
  // as a version 1 record.
  std::string body = U32(1) + U32(40) + U32(2) + U32(3) + U32(4) + U32(5) + U32(6) + U32(8) + U32(4) + U32(7);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { a.SerializeObject(record); }),
            Str("cTacInfo") + Bytes({2}) + body + Bool(true));

  // The counter is shared by all records; starting afresh, the 41 below can only come from loading
  // serial 40.
  ResetSerialCounter();
  cTacInfo loaded;
  ASSERT_EQ(runner.Load(Str("cTacInfo") + Bytes({1}) + body, {},
                        [&](SerialArchive& a) { a.SerializeObject(loaded); }),
            1);
  EXPECT_EQ(loaded.townIndex, 8);
  EXPECT_EQ(loaded.firstSeen, 7u);
  EXPECT_FALSE(loaded.freePlacement) << "version 1 has no free-placement flag";
  EXPECT_EQ(cTacInfo::SerialCounter(), 41) << "raised past the loaded serial";
  cTacInfo made;
  // Hands out the counter's present value, 41, and then moves it on to 42.
  AssignNextSerial(made);
  EXPECT_EQ(made.serial, 41);
  EXPECT_EQ(cTacInfo::SerialCounter(), 42);

  // A counter already above the loaded serial stays.
  ASSERT_EQ(runner.Load(Str("cTacInfo") + Bytes({1}) + body, {},
                        [&](SerialArchive& a) { a.SerializeObject(loaded); }),
            1);
  EXPECT_EQ(cTacInfo::SerialCounter(), 42);

  // These are the neighbours of the readable versions 1 and 2. The flag is appended so that
  // version 3 does not fail merely for being short.
  for (int version : {0, 3})
    EXPECT_EQ(runner.Load(Str("cTacInfo") + Bytes({version}) + body + Bool(true), {},
                          [&](SerialArchive& a) { a.SerializeObject(loaded); }),
              -10)
        << version;
  ResetSerialCounter();
  AssignNextSerial(made);
  EXPECT_EQ(made.serial, 1);
}

TEST(TacInfoTest, CopiesAndNewInstances) {
  cTacInfo record = Filled();
  cTacInfo copy(record);
  EXPECT_EQ(copy.serial, 40);
  EXPECT_EQ(copy.townIndex, 8);
  EXPECT_TRUE(copy.freePlacement);
  // The new instance takes neither the values of the record it is called on nor a serial from the
  // counter.
  cSerializable* made = record.CreateInstance();
  EXPECT_EQ(static_cast<cTacInfo*>(made)->value, 0);
  EXPECT_EQ(static_cast<cTacInfo*>(made)->serial, 0);
  record.DestroyInstance(made);
  record.DestroyInstance(nullptr);
}

} // namespace
