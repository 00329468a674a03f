// Mounting archives with patches, opening by name, the writer, damaged archives and the
// start-up's mounting.
#include "utils/dataarchive.h"

#include "fixtures/archivebuilder.h"
#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/files.h"
#include "platform/filesearch.h"
#include "utils/appservices.h"
#include "utils/log.h"
#include "utils/stream.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using fixtures::ArchiveFileSpec;

// Collects the debug output. It is a global because the sink is a plain function and has no object
// to write to.
std::string gDebug;
void CaptureDebug(const char* text) { gDebug += text; }

// Keeps tests apart that share process-wide state: the mounted archives, the PreferDiskFiles
// switch and the debug sink. SetUp brings them to a known start and TearDown undoes what the test
// did, so neither relies on the test before it.
struct DataArchiveTest : testing::Test {
  fixtures::TempDirectory dir;
  platform::DebugOutputSink previousSink = nullptr;
  void SetUp() override {
    // Drops whatever an earlier test in the same program may have left mounted, before the first
    // look-up here.
    gDataArchive.Close();
    PreferDiskFiles = 0;
    gDebug.clear();
    previousSink = platform::SetDebugOutputSink(&CaptureDebug);
  }
  void TearDown() override {
    gDataArchive.Close();
    PreferDiskFiles = 0;
    // Puts back the sink that SetUp replaced, so later output does not end up in gDebug.
    platform::SetDebugOutputSink(previousSink);
  }

  // The content of a name opened through OpenFileStream, or "<null>".
  static std::string Content(const std::string& name) {
    // The second argument 0 opens the file as binary; the directory test below also passes 1 for
    // text.
    Stream* stream = OpenFileStream(name, 0);
    if (stream == nullptr)
      return "<null>";
    std::string out(static_cast<size_t>(stream->Size()), '\0');
    stream->Read(out.data(), stream->Size());
    // The caller owns the stream it was given and must release it, also when it came from an
    // archive.
    stream->Release();
    return out;
  }

  // Makes an archive file of more than the mapping limit whose directory and data lie at the
  // front; the rest is a hole, so it costs no disk space.
  void MakeHuge(const std::string& name, const std::string& bytes) {
    dir.WriteFile(name, bytes);
    // One byte above the limit is the smallest size that is read through a handle instead of a
    // mapping. The added bytes read as zeros. A failed ASSERT leaves only this helper, not the
    // test that called it.
    ASSERT_EQ(truncate(dir.File(name).c_str(), static_cast<off_t>(DataArchive::kMaxMappedBytes + 1)), 0);
  }
};

TEST_F(DataArchiveTest, TheWriterMakesTheTwentyOneByteExample) {
  fixtures::WriteArchive("x.dat", {{"a", std::string("abc")}});
  // The header holds the record count 1 and the directory's position 11, which is 8 header bytes
  // plus 3 of data. After the data comes the record: the name with its zero byte, the data's
  // position 8 and its size 3. That makes 4+4+3+2+4+4 = 21 bytes.
  std::string expected = fixtures::U32(1) + fixtures::U32(11) + "abc" + std::string("a\0", 2) +
                         fixtures::U32(8) + fixtures::U32(3);
  EXPECT_EQ(dir.ReadFile("x.dat"), expected);
  EXPECT_EQ(expected.size(), 21u);
}

TEST_F(DataArchiveTest, TheWrittenDirectoryIsInNameOrder) {
  fixtures::WriteArchive("x.dat", {{"bb", std::string("1")}, {"a", std::string("2")}, {"ab", std::string("3")}});
  ASSERT_TRUE(gDataArchive.Mount("x.dat", 0));
  std::vector<std::string> names;
  for (const auto& [name, entry] : gDataArchive.View())
    names.push_back(name);
  // Shorter first; equal lengths compare from the last character: "ab" < "bb".
  EXPECT_EQ(names, (std::vector<std::string>{"a", "ab", "bb"}));
  // The entries were given in another order than they are listed, so this checks that a name still
  // leads to its own data.
  EXPECT_EQ(Content("ab"), "3");
}

TEST_F(DataArchiveTest, NamesMatchWithoutRegardToCaseOrSlash) {
  ArchiveNameLess less;
  // A map treats two names as one key when neither sorts before the other, so both directions must
  // be false.
  EXPECT_FALSE(less("DATA\\foo.dbf", "Data/Foo.DBF"));
  EXPECT_FALSE(less("Data/Foo.DBF", "DATA\\foo.dbf"));
  fixtures::WriteArchive("mok.dat", {{"DATA\\foo.dbf", std::string("table")}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  EXPECT_EQ(Content("Data/Foo.DBF"), "table");
  // The path is brought to its canonical form before the look-up: "./" goes away and "x/.."
  // cancels out, which leaves data\FOO.dbf.
  EXPECT_EQ(Content("./data/x/../FOO.dbf"), "table");
}

TEST_F(DataArchiveTest, CanonicalForms) {
  // Slashes become backslashes and repeated ones collapse, while the letters keep their case. A
  // ".." with nothing left to remove is dropped, so "..\..\x" ends as "x". A slash at the end
  // stays, as in "a\b\", but "a/b/.." gives "a" without one.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Data/./Foo.dbf", "Data\\Foo.dbf"}, {"a\\b\\..\\c", "a\\c"}, {"..\\..\\x", "x"},
      {"\\a", "a"},                        {"", ""},                {"a/b/", "a\\b\\"},
      {"a//b", "a\\b"},                     {"a/b/..", "a"},         {"a/../", ""},
      {"Terrain\\./grass_ex_1.dds", "Terrain\\grass_ex_1.dds"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CanonicalizePath(c.in), c.out) << c.in;
}

// Runs the same checks on both ways of reading an archive: false uses small files that are mapped,
// true uses files above the limit that are read through a handle.
class PatchTest : public DataArchiveTest, public testing::WithParamInterface<bool> {};

TEST_P(PatchTest, PatchesReplaceAndDeleteEntries) {
  const bool huge = GetParam();
  std::string main = fixtures::RawArchive({{"DATA\\a.txt", std::string("main a")},
                                           {"DATA\\b.txt", std::string("main b")},
                                           {"DATA\\c.txt", std::string("main c")}});
  // A record without content, given as nullopt, marks a deletion. The other name differs from the
  // main archive's in case and slash and must still replace that entry.
  std::string patch = fixtures::RawArchive({{"data/A.TXT", std::string("patched a")}, {"DATA\\b.txt", std::nullopt}});
  if (huge) {
    MakeHuge("mok.dat", main);
    MakeHuge("mok00000001.dat", patch);
  } else {
    dir.WriteFile("mok.dat", main);
    dir.WriteFile("mok00000001.dat", patch);
  }
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  // The flag 1 lets this archive's entries replace those already mounted, so the patch has to come
  // after the main archive.
  ASSERT_TRUE(gDataArchive.Mount("mok00000001.dat", 1));

  EXPECT_EQ(Content("data\\a.txt"), "patched a");
  EXPECT_EQ(Content("DATA/c.txt"), "main c");
  EXPECT_EQ(Content("DATA/b.txt"), "<null>") << "the deleted entry goes to the disk, which has none";
  dir.WriteFile("DATA/b.txt", "disk b");
  EXPECT_EQ(Content("DATA/b.txt"), "disk b");
  // The message shows the name as the patch spells it, and a deletion is announced with the same
  // words as a replacement.
  EXPECT_EQ(gDebug, "Replacing data/A.TXT by file from mok00000001.dat\n"
                    "Replacing DATA\\b.txt by file from mok00000001.dat\n");

  Stream* stream = OpenFileStream("DATA/a.txt", 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetBuffer() == nullptr, huge) << "mapped entries are memory, big ones are read through a handle";
  stream->Release();
}

INSTANTIATE_TEST_SUITE_P(MappedAndHandle, PatchTest, testing::Values(false, true));

TEST_F(DataArchiveTest, DuplicateNamesInOneArchive) {
  dir.WriteFile("mok.dat", fixtures::RawArchive({{"x", std::string("first")}, {"x", std::string("second")}}));
  dir.WriteFile("patch.dat", fixtures::RawArchive({{"y", std::string("first")}, {"y", std::string("second")}}));
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  // With flag 0 the first record of a name wins and the second is passed over without a message.
  EXPECT_EQ(Content("x"), "first");
  EXPECT_TRUE(gDebug.empty());
  ASSERT_TRUE(gDataArchive.Mount("patch.dat", 1));
  // With flag 1 a later record replaces an earlier one even inside the same archive, and the
  // message names that archive as the source.
  EXPECT_EQ(Content("y"), "second");
  EXPECT_EQ(gDebug, "Replacing y by file from patch.dat\n");
}

TEST_F(DataArchiveTest, AnArchiveIsMountedOnce) {
  fixtures::WriteArchive("mok.dat", {{"x", std::string("one")}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  // A second mount of the same archive reports success but adds nothing. Had its records been read
  // again with flag 1, "Replacing x" would stand in gDebug.
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 1));
  EXPECT_TRUE(gDebug.empty());
  EXPECT_EQ(Content("x"), "one");
}

TEST_F(DataArchiveTest, AMissingArchiveIsNotMounted) {
  EXPECT_FALSE(gDataArchive.Mount("nothing.dat", 0));
  EXPECT_NE(dir.ReadFile("mok.log").find("nothing.dat\" failed"), std::string::npos);
  // A directory with an archive's name must fail at opening and be logged like a missing file.
  dir.MakeDirectory("folder.dat");
  EXPECT_FALSE(gDataArchive.Mount("folder.dat", 0));
  EXPECT_NE(dir.ReadFile("mok.log").find("folder.dat\" failed"), std::string::npos)
      << "a directory does not open";
}

TEST_F(DataArchiveTest, DamagedArchivesAreRejectedWhole) {
  using fixtures::U32;
  // Mounted after all the damaged ones, to show that the rejections leave gDataArchive usable.
  const std::string good = fixtures::RawArchive({{"ok", std::string("fine")}});
  // The big variant pads the file with zeros, which makes some damage readable; those cases
  // are checked on the mapped path only.
  struct Case {
    const char* what;
    std::string bytes;
    bool damagedWhenPadded;
  } cases[] = {
      {"shorter than its header", std::string("\x01\x00\x00", 3), false},
      {"directory beyond the end", U32(1) + U32(1000) + "data", false},
      {"more records than fit", U32(50) + U32(8), false},
      {"a name without its zero byte", U32(1) + U32(8) + std::string(995, 'n') + U32(0) + U32(0), true},
      {"a record cut short", U32(1) + U32(8) + std::string("ab\0", 3) + "\x01\x02", false},
      {"entry data beyond the end", U32(1) + U32(8) + std::string("ok\0", 3) + U32(8) + U32(0xFFFFFFF0u), true},
      {"entry offset wrapping",
       U32(2) + U32(12) + "data" + std::string("ok\0", 3) + U32(8) + U32(4) + std::string("x\0", 2) +
           U32(0xFFFFFFF0u) + U32(0x20),
       true},
  };
  // In the wrapping case 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, a position inside the file, so a
  // sum checked in 32 bits would let the entry through. The sound record "ok" before it must not
  // stay either, which is why the view has to be empty.
  for (const Case& c : cases) {
    for (bool huge : {false, true}) {
      if (huge && !c.damagedWhenPadded)
        continue;
      gDataArchive.Close();
      if (huge)
        MakeHuge("bad.dat", c.bytes);
      else
        dir.WriteFile("bad.dat", c.bytes);
      // Empties the log so that the message found below belongs to this case and not to the one
      // before.
      dir.WriteFile("mok.log", "");
      EXPECT_FALSE(gDataArchive.Mount("bad.dat", 1)) << c.what << (huge ? " (handle)" : " (mapped)");
      EXPECT_TRUE(gDataArchive.View().empty()) << c.what;
      EXPECT_NE(dir.ReadFile("mok.log").find("bad.dat"), std::string::npos) << c.what;
    }
  }
  dir.WriteFile("good.dat", good);
  EXPECT_TRUE(gDataArchive.Mount("good.dat", 0));
  EXPECT_EQ(Content("ok"), "fine");
}

TEST_F(DataArchiveTest, FileExistsIsQuiet) {
  fixtures::WriteArchive("mok.dat", {{"in\\archive.txt", std::string("a")}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  dir.WriteFile("on/disk.txt", "d");
  EXPECT_TRUE(FileExists("IN/ARCHIVE.TXT"));
  EXPECT_TRUE(FileExists("on\\DISK.txt"));
  EXPECT_FALSE(FileExists("nowhere.txt"));
  // A file that is absent is a normal answer here, so even the look-up of nowhere.txt writes no
  // failure line, in contrast to opening it.
  EXPECT_FALSE(dir.Exists("mok.log"));
}

TEST_F(DataArchiveTest, ADirectoryIsNoFile) {
  dir.MakeDirectory("DATA/sub");
  dir.WriteFile("DATA/sub/real.txt", "r");
  // The names reach a folder in different ways: in other case, with a slash at the end, through
  // "." or through "..", where "DATA/sub/.." comes down to "DATA". The empty name stands for no
  // file either.
  for (const char* name :
       {"DATA", "DATA/sub", "./DATA/", "", "data", "Data\\SUB", "DATA\\sub\\", "data/SUB/.", "DATA/sub/.."}) {
    EXPECT_FALSE(FileExists(name)) << '"' << name << '"';
    EXPECT_EQ(OpenFileStream(name, 0), nullptr) << '"' << name << '"';
    EXPECT_EQ(OpenFileStream(name, 1), nullptr) << '"' << name << "\" text";
    EXPECT_EQ(GetFileWriteTime(name), 0u) << '"' << name << '"';
  }
  EXPECT_NE(dir.ReadFile("mok.log").find("Open of file:"), std::string::npos)
      << "a loader's open of a directory fails like any other";
  // The same folder spelled in another case does lead to the file in it, so the refusals above
  // come from the names being directories.
  EXPECT_TRUE(FileExists("data/sub/REAL.TXT"));
  PreferDiskFiles = 1;
  // Trying the disk first takes another path through the opening code, and a directory must be
  // refused there as well.
  EXPECT_EQ(OpenFileStream("DATA/sub", 0), nullptr);
}

TEST_F(DataArchiveTest, AFolderExistsOnTheDiskOrInTheArchive) {
  dir.MakeDirectory("PICTURES/Terains");
  dir.WriteFile("PICTURES/plain", "a file, not a folder");
  // The archive lists files only, so a folder in it exists through the names that begin with it.
  // Maps and Mapsx share their first letters to test where a folder name ends.
  fixtures::WriteArchive("mok.dat", {{"DATA\\Maps\\a.map", std::string("m")}, {"DATA\\Mapsx\\b", std::string("b")}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  struct Case {
    const char* name;
    bool exists;
  };
  // A folder must match up to a slash: "DATA/map" begins both archived names but is a folder in
  // neither. A plain file is no folder, on the disk or in the archive.
  for (const Case& c : {Case{"PICTURES/terains/", true}, Case{"pictures\\TERAINS", true}, Case{"PICTURES", true},
                        Case{"data/maps", true}, Case{"DATA", true}, Case{"./Data/x/../MAPS/", true},
                        Case{"PICTURES/plain", false}, Case{"PICTURES/missing", false}, Case{"DATA/map", false},
                        Case{"DATA/Maps/a.map", false}, Case{"SOUNDS", false}}) {
    EXPECT_EQ(FolderExists(c.name), c.exists) << c.name;
    // Where the folder is missing, so is every file in it.
    if (!c.exists) {
      EXPECT_FALSE(FileExists(std::string(c.name) + "/a.map")) << c.name;
    }
  }
}

// Folders whose names differ only in case are one folder, as files are: each of PICTURES/ and
// pictures/ holds one file, and every spelling of every folder on the path finds both, while a
// name that neither holds stays missing and a new file goes to the folder as written.
TEST_F(DataArchiveTest, FoldersDifferingOnlyInCaseAreMergedInLookUps) {
  // These are three separate folders and need a file system that tells case apart. Each holds one
  // file, so a look-up that settled on the first matching folder would miss the other two.
  dir.WriteFile("PICTURES/Menu/upper.bmp", "U");
  dir.WriteFile("pictures/menu/lower.bmp", "L");
  dir.WriteFile("pictures/Menu/middle.bmp", "M");
  for (const char* folder : {"PICTURES/Menu/", "pictures/menu/", "Pictures\\MENU\\", "pictures/Menu/"}) {
    SCOPED_TRACE(folder);
    const std::string f = folder;
    EXPECT_EQ(Content(f + "upper.bmp"), "U");
    EXPECT_EQ(Content(f + "LOWER.BMP"), "L");
    EXPECT_EQ(Content(f + "middle.bmp"), "M");
    EXPECT_TRUE(FileExists(f + "Lower.bmp"));
    EXPECT_NE(GetFileWriteTime(f + "upper.BMP"), 0u);
    EXPECT_EQ(Content(f + "missing.bmp"), "<null>");
  }
  // A file search merges the folders too, each name once; a listing shows one folder's own
  // entries, as they are on the disk.
  dir.WriteFile("pictures/MENU/upper.bmp", "u");
  platform::FileSearch search;
  ASSERT_TRUE(search.Open(StartDirectory, "Pictures/menu/*.BMP"));
  std::vector<std::string> found;
  for (std::string name; search.Next(name);)
    found.push_back(name);
  // The order in which a search returns its names is not part of the check.
  std::sort(found.begin(), found.end());
  // upper.bmp now lies in two of the merged folders and must still be reported once.
  EXPECT_EQ(found, (std::vector<std::string>{"lower.bmp", "middle.bmp", "upper.bmp"}));
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(StartDirectory, "PICTURES/Menu", names));
  EXPECT_EQ(names, std::vector<std::string>{"upper.bmp"});
  // A file written through the layer replaces the one it finds, in whichever folder.
  FILE* file = platform::OpenFile(StartDirectory, "PICTURES/MENU/lower.bmp", "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("l2", file);
  std::fclose(file);
  // The path was spelled "PICTURES/MENU", but the only existing lower.bmp is in pictures/menu, so
  // that one is overwritten and no second copy appears.
  EXPECT_EQ(dir.ReadFile("pictures/menu/lower.bmp"), "l2");
  EXPECT_FALSE(dir.Exists("PICTURES/MENU/lower.bmp"));
}

// An entry announced to the writer belongs to no archive: every look-up passes it by, and the
// archive being written keeps it.
TEST_F(DataArchiveTest, EntriesBeingWrittenAreNotOpenedByName) {
  // Runs once without and once with a disk file of the same name, so that each look-up shows
  // whether it passes on to the disk or finds nothing.
  for (bool onDisk : {false, true}) {
    // In the second round w.dat is still mounted from the first, and it has to be released before
    // it is created anew.
    gDataArchive.Close();
    if (onDisk)
      dir.WriteFile("a.txt", "disk");
    ASSERT_TRUE(gDataArchive.CreateWritable("w.dat"));
    gDataArchive.AddEntry("a.txt", 3);
    // AddEntry announces the name and the size first, and the bytes follow. WriteData answers with
    // the number of bytes written.
    ASSERT_EQ(gDataArchive.WriteData("abc", 3), 3);

    ArchiveEntry entry;
    EXPECT_FALSE(gDataArchive.Find("a.txt", entry)) << onDisk;
    EXPECT_EQ(Content("a.txt"), onDisk ? "disk" : "<null>");
    EXPECT_EQ(FileExists("A.TXT"), onDisk);
    EXPECT_EQ(GetFileWriteTime("a.txt") != 0, onDisk);
    // Removing by name must not touch the entry being written; the last check of the round finds
    // it in the finished archive.
    gDataArchive.RemoveEntry("a.txt");
    DeleteFileByName("A.txt");
    EXPECT_FALSE(dir.Exists("a.txt")) << "the disk file is what a delete by name reaches";

    // Closing completes the written archive, so it can be mounted only after this.
    gDataArchive.Close();
    ASSERT_TRUE(gDataArchive.Mount("w.dat", 0));
    EXPECT_EQ(Content("a.txt"), "abc") << "the written archive kept its entry";
  }
}

// Mounting while an archive is written leaves the written directory to the written entries.
TEST_F(DataArchiveTest, AnArchiveMountedDuringWritingStaysOutOfTheWrittenOne) {
  // a.txt is in the mounted archive as well as in the written one, so the two directories would
  // collide if they were shared.
  fixtures::WriteArchive("mok.dat", {{"old.txt", std::string("old")}, {"a.txt", std::string("mounted")}});
  ASSERT_TRUE(gDataArchive.CreateWritable("w.dat"));
  gDataArchive.AddEntry("a.txt", 3);
  gDataArchive.WriteData("abc", 3);
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 1));
  EXPECT_EQ(Content("old.txt"), "old");
  gDataArchive.Close();
  // One record only: old.txt and the mounted a.txt stay out. The 3 bytes of data begin at 8, so
  // the directory begins at 11.
  std::string expected = fixtures::U32(1) + fixtures::U32(11) + "abc" + std::string("a.txt\0", 6) +
                         fixtures::U32(8) + fixtures::U32(3);
  EXPECT_EQ(dir.ReadFile("w.dat"), expected);
}

TEST_F(DataArchiveTest, PreferDiskFilesTriesTheDiskFirstQuietly) {
  fixtures::WriteArchive("mok.dat", {{"a.txt", std::string("archive a")}, {"b.txt", std::string("archive b")}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  dir.WriteFile("a.txt", "disk a");
  // With the switch at 0 the archive wins over a disk file of the same name.
  EXPECT_EQ(Content("a.txt"), "archive a");
  PreferDiskFiles = 1;
  EXPECT_EQ(Content("a.txt"), "disk a");
  // With the switch at 1 a name that the disk lacks still falls back to the archive.
  EXPECT_EQ(Content("b.txt"), "archive b");
  EXPECT_FALSE(dir.Exists("mok.log")) << "the disk probe writes no failure line";
}

TEST_F(DataArchiveTest, DeletingAnArchivedNameHidesItOnly) {
  fixtures::WriteArchive("mok.dat", {{"x.txt", std::string("archive")}});
  std::string archiveBytes = dir.ReadFile("mok.dat");
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  dir.WriteFile("x.txt", "disk");
  // The first delete finds the name in the archive, so it only hides that entry in memory. The
  // disk file stays and becomes visible, and the archive file keeps its bytes.
  DeleteFileByName("X.TXT");
  EXPECT_EQ(Content("x.txt"), "disk");
  EXPECT_EQ(dir.ReadFile("x.txt"), "disk");
  EXPECT_EQ(dir.ReadFile("mok.dat"), archiveBytes);
  // The archived entry is hidden by now, so the same call reaches the disk file and removes it.
  DeleteFileByName("x.txt");
  EXPECT_FALSE(dir.Exists("x.txt"));
}

TEST_F(DataArchiveTest, WriteTimesComeFromTheDiskOnly) {
  fixtures::WriteArchive("mok.dat", {{"only.txt", std::string("a")}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  // An archive record holds a position and a size but no time, so an entry found only there gives
  // 0.
  EXPECT_EQ(GetFileWriteTime("only.txt"), 0u);
  dir.WriteFile("disk.txt", "d");
  uint64_t first = GetFileWriteTime("DISK.TXT");
  EXPECT_GT(first, 116444736000000000ull) << "after 1970 in 100 ns units since 1601";
  // Leaves the access time alone and sets the modification time to 2000000000 seconds after 1970.
  timespec times[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("disk.txt").c_str(), times, 0), 0);
  // 1601 lies 11644473600 seconds before 1970, and a second has 10000000 units of 100 ns. The
  // lower bound used above is that distance alone.
  EXPECT_EQ(GetFileWriteTime("disk.txt"), (2000000000ull + 11644473600ull) * 10000000ull);
}

TEST_F(DataArchiveTest, StartupMountsPatchesInNameOrder) {
  fixtures::WriteArchive("mok.dat", {{"v.txt", std::string("0")}});
  fixtures::WriteArchive("mok00000002.dat", {{"v.txt", std::string("2")}});
  // Created after patch 2 on purpose, so that mounting in order of creation would leave "1" as the
  // result.
  fixtures::WriteArchive("mok00000001.dat", {{"v.txt", std::string("1")}});
  fixtures::WriteArchive("mokpatch_b.dat", {{"w.txt", std::string("b")}});
  fixtures::WriteArchive("mok.too.long.name.dat", {{"v.txt", std::string("never")}});
  MountStartupArchives("GAME.EXE");
  EXPECT_EQ(Content("v.txt"), "2");
  EXPECT_EQ(Content("w.txt"), "b");
  // The comparison is exact: the main archive gets no line of its own, and the file with the long
  // name is not even tried.
  EXPECT_EQ(dir.ReadFile("mok.log"), "Mounting archive mok00000001.dat\n"
                                     "Mounting archive mok00000002.dat\n"
                                     "Mounting archive mokpatch_b.dat\n");
  EXPECT_EQ(PreferDiskFiles, 0);
}

TEST_F(DataArchiveTest, StartupSwitchesSkipMountingAndPreferTheDisk) {
  // There is no mok.dat in this directory, so the call returning at all shows that mounting was
  // skipped; without the switches a missing main archive ends the program.
  MountStartupArchives("GAME.EXE -I -P");
  EXPECT_TRUE(gDataArchive.View().empty());
  EXPECT_EQ(PreferDiskFiles, 1);
}

TEST_F(DataArchiveTest, StartupSkipsADamagedPatch) {
  fixtures::WriteArchive("mok.dat", {{"v.txt", std::string("0")}});
  // The header promises 7 records at position 9999 in a file of 8 bytes. A patch that cannot be
  // mounted is passed over and the start goes on with the main archive.
  dir.WriteFile("mok1.dat", fixtures::U32(7) + fixtures::U32(9999));
  MountStartupArchives("");
  EXPECT_EQ(Content("v.txt"), "0");
  // The line is written before the mount is tried, so its presence does not mean that the archive
  // was accepted.
  EXPECT_NE(dir.ReadFile("mok.log").find("Mounting archive mok1.dat\n"), std::string::npos);
}

TEST_F(DataArchiveTest, StartupWithoutAUsableMainArchiveIsFatal) {
  EXPECT_EXIT(MountStartupArchives(""), testing::ExitedWithCode(3), "mok.dat load failed");
  std::string log = dir.ReadFile("mok.log");
  const std::string tail = "Error:mok.dat load failed\n";
  ASSERT_GE(log.size(), tail.size());
  // Only the end of the log is compared, because the failed open of mok.dat writes its own message
  // first. The file written by the child process is still there for the parent to read.
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  // These 7 bytes are fewer than the 8 of a header. A damaged main archive ends the program just
  // as a missing one does, unlike a damaged patch.
  dir.WriteFile("mok.dat", "damaged");
  EXPECT_EXIT(MountStartupArchives(""), testing::ExitedWithCode(3), "mok.dat load failed");
}

} // namespace
