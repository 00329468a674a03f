// The archive tool: pack, list and extract round trips, and damaged archives.
#include "fixtures/archivebuilder.h"
#include "fixtures/buildpaths.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

namespace mokdat_tests {
namespace {

using fixtures::ToolRun;

// Runs mokdat in the directory with the arguments (no shell quoting needed for test names).
ToolRun Mokdat(const fixtures::TempDirectory& dir, const std::string& arguments) {
  // The shell gets the arguments as they stand, so spaces split them. Stderr is merged into the
  // output, so an exact comparison of a listing also fails on a stray message, and the error texts
  // can be searched there.
  return fixtures::RunInDirectory(dir, std::string("'") + buildpaths::kMokdat + "' " + arguments + " 2>&1");
}

TEST(Mokdat, PacksListsAndExtracts) {
  fixtures::TempDirectory dir;
  dir.WriteFile("content/DATA/races.dbf", "table");
  dir.WriteFile("content/SCRIPT/index.scr", "function main() {}");
  // An empty file still needs its own entry: it lists with size 0 and must exist after extraction.
  dir.WriteFile("content/readme.txt", "");

  // The inputs are given in another order than the listing expects, so the sorting shows.
  ToolRun pack = Mokdat(dir, "pack out.dat -C content DATA SCRIPT/index.scr readme.txt");
  ASSERT_EQ(pack.code, 0) << pack.output;

  ToolRun list = Mokdat(dir, "list out.dat");
  ASSERT_EQ(list.code, 0) << list.output;
  // The directory is in the archive's name order: shorter names first.
  EXPECT_EQ(list.output, "readme.txt\t0\n"
                         "DATA\\races.dbf\t5\n"
                         "SCRIPT\\index.scr\t18\n");

  ToolRun extract = Mokdat(dir, "extract out.dat unpacked");
  ASSERT_EQ(extract.code, 0) << extract.output;
  EXPECT_EQ(dir.ReadFile("unpacked/DATA/races.dbf"), "table");
  EXPECT_EQ(dir.ReadFile("unpacked/SCRIPT/index.scr"), "function main() {}");
  EXPECT_TRUE(dir.Exists("unpacked/readme.txt"));
}

TEST(Mokdat, ListsDeletionMarkersAndArchiveOrder) {
  fixtures::TempDirectory dir;
  // The longer name comes first, against the order pack gives, so a listing that sorted its
  // entries would fail here.
  dir.WriteFile("patch.dat", fixtures::RawArchive({{"zz", std::string("1")}, {"a", std::nullopt}}));
  ToolRun list = Mokdat(dir, "list patch.dat");
  ASSERT_EQ(list.code, 0) << list.output;
  EXPECT_EQ(list.output, "zz\t1\na\tdeleted\n");
}

TEST(Mokdat, ExtractedNamesStayInsideTheTarget) {
  fixtures::TempDirectory dir;
  dir.WriteFile("evil.dat", fixtures::RawArchive({{"..\\..\\escape.txt", std::string("x")}}));
  ToolRun extract = Mokdat(dir, "extract evil.dat out");
  // The parent steps are dropped from the name and do not make the extraction fail.
  ASSERT_EQ(extract.code, 0) << extract.output;
  EXPECT_EQ(dir.ReadFile("out/escape.txt"), "x");
  EXPECT_FALSE(dir.Exists("escape.txt"));
}

TEST(Mokdat, DamagedOrMissingArchivesFailCleanly) {
  fixtures::TempDirectory dir;
  dir.WriteFile("short.dat", "abc");
  // The explicit length 2 keeps the zero byte, at which a plain literal would end. The file has 4
  // + 4 + 2 + 4 + 4 = 18 bytes, far fewer than its last number, 1000.
  dir.WriteFile("beyond.dat", fixtures::U32(1) + fixtures::U32(8) + std::string("x\0", 2) + fixtures::U32(8) +
                                  fixtures::U32(1000));
  for (const char* archive : {"short.dat", "beyond.dat", "missing.dat"}) {
    for (const char* command : {"list", "extract"}) {
      std::string arguments = std::string(command) + " " + archive + (std::string(command) == "extract" ? " out" : "");
      ToolRun run = Mokdat(dir, arguments);
      // A damaged or missing archive gives 1, while the unknown command below gives 2.
      EXPECT_EQ(run.code, 1) << arguments;
      EXPECT_NE(run.output.find("mokdat: "), std::string::npos) << arguments;
    }
  }
  EXPECT_NE(Mokdat(dir, "pack out.dat nothing-here").code, 0);
  EXPECT_EQ(Mokdat(dir, "frobnicate x").code, 2);
}

} // namespace

}  // namespace mokdat_tests
