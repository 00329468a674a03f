// Paths relative to the start directory, case-insensitive look-up, text mode and
// replace-on-close writes.
#include "platform/files.h"

#include "fixtures/tempdir.h"

#include <gtest/gtest.h>

namespace {

// Both slashes separate, a drive prefix and leading slashes are dropped, and ".." removes the name
// before it or, at the root, nothing. "a/../../b" goes from a to empty, stays empty at the second
// "..", and ends as b.
TEST(NormalizeRelativePath, KeepsNamesInsideTheRoot) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Data/./Foo.dbf", "Data/Foo.dbf"},
      {"a\\b\\..\\c", "a/c"},
      {"..\\..\\x", "x"},
      {"a/../../b", "b"},
      {"\\a", "a"},
      {"/etc/passwd", "etc/passwd"},
      {"c:\\captured\\grab1.dds", "captured/grab1.dds"},
      {"a//b\\\\c", "a/b/c"},
      {"", ""},
      {"..", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::NormalizeRelativePath(c.in), c.out) << c.in;
}

// Where NormalizeRelativePath bends a name back under the root, this check refuses it. The depth
// must not fall below zero at any step: "SCRIPT\\sub\\..\\..\\a.scr" runs 1, 2, 1, 0 and passes,
// while "SCRIPT/../../a.scr" reaches -1 and fails even though a name follows.
TEST(StaysInsideRoot, RefusesAbsoluteNamesDrivesAndClimbingAboveTheRoot) {
  struct Case {
    const char* name;
    bool absolute;
    bool inside;
  } cases[] = {
      {"SCRIPT/a.scr", false, true},
      {"SCRIPT/../a.scr", false, true},
      {"SCRIPT\\sub\\..\\..\\a.scr", false, true},
      {"./a/./b", false, true},
      {"a//b", false, true},
      {"", false, true},
      {"1:a", false, true}, // only a letter makes a drive
      {"..", false, false},
      {"SCRIPT/../../a.scr", false, false},
      {"a\\..\\..\\b", false, false},
      {"/etc/passwd", true, false},
      {"\\server\\share", true, false},
      {"c:x.scr", true, false},
      {"Z:\\x.scr", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsAbsoluteName(c.name), c.absolute) << c.name;
    EXPECT_EQ(platform::StaysInsideRoot(c.name), c.inside) << c.name;
  }
}

// The name is normalized before it is appended, so it cannot climb out of the root, and a slash
// that already ends the root is not doubled.
TEST(JoinPath, UsesSingleSeparators) {
  EXPECT_EQ(platform::JoinPath("/", "a\\b//c"), "/a/b/c");
  EXPECT_EQ(platform::JoinPath("/game/", "\\DATA\\x.dbf"), "/game/DATA/x.dbf");
  EXPECT_EQ(platform::JoinPath("/game", "../../x"), "/game/x");
}

TEST(OpenFile, FindsNamesWithoutRegardToCase) {
  fixtures::TempDirectory dir;
  dir.WriteFile("data/Foo.DBF", "abc");
  FILE* file = platform::OpenFile(dir.Path(), "DATA\\foo.dbf", "rb");
  ASSERT_NE(file, nullptr);
  // One byte more than is read, and zeroed, so the text stays terminated for EXPECT_STREQ.
  char buffer[4] = {};
  EXPECT_EQ(std::fread(buffer, 1, 3, file), 3u);
  EXPECT_STREQ(buffer, "abc");
  std::fclose(file);

  // An exact match wins over a folded one.
  dir.WriteFile("data/foo.dbf", "xyz");
  file = platform::OpenFile(dir.Path(), "data/foo.dbf", "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fread(buffer, 1, 3, file), 3u);
  EXPECT_STREQ(buffer, "xyz");
  std::fclose(file);

  EXPECT_EQ(platform::OpenFile(dir.Path(), "data/missing.dbf", "rb"), nullptr);
  // A missing file must be told apart from other failures through errno, which is read before
  // another call can change it.
  EXPECT_EQ(errno, ENOENT);
}

// The folded look-up reads a directory in blocks of entries: every name of a directory that
// takes several blocks is found under another case, and a name it lacks is not.
TEST(OpenFile, FindsFoldedNamesInLargeDirectories) {
  fixtures::TempDirectory dir;
  constexpr int kEntries = 300;
  const auto name = [](int i) { return "Entry_With_A_Rather_Long_Name_" + std::to_string(i) + ".Bin"; };
  for (int i = 0; i < kEntries; ++i)
    dir.WriteFile("Many/" + name(i), std::to_string(i));
  for (int i = 0; i < kEntries; ++i) {
    std::string folded = "mANY\\" + name(i);
    // Turns the whole path, directory included, into ASCII capitals, so neither part matches the
    // disk by exact spelling.
    for (char& c : folded)
      c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    FILE* file = platform::OpenFile(dir.Path(), folded, "rb");
    ASSERT_NE(file, nullptr) << folded;
    char buffer[8] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    // Each file holds its own number, so opening a wrong but similar entry would show here.
    EXPECT_EQ(std::string(buffer, n), std::to_string(i));
  }
  // The entries end at 299, so this name differs from existing ones only in its number.
  EXPECT_EQ(platform::OpenFile(dir.Path(), "many/entry_with_a_rather_long_name_300.bin", "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(OpenFile, CreatesNewFilesInExistingDirectoriesOfAnyCase) {
  fixtures::TempDirectory dir;
  dir.MakeDirectory("Data");
  // The directory is matched by folding and keeps its name on disk, while the new file takes the
  // spelling it was given.
  FILE* file = platform::OpenFile(dir.Path(), "DATA/New.txt", "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("hi", file);
  ASSERT_EQ(std::fclose(file), 0);
  EXPECT_EQ(dir.ReadFile("Data/New.txt"), "hi");
}

TEST(OpenFile, NeverClimbsAboveTheRoot) {
  fixtures::TempDirectory outer;
  outer.WriteFile("secret.txt", "outside");
  outer.MakeDirectory("game");
  std::string root = outer.File("game");
  // The climb is cut off at the root, so this looks for game/secret.txt, which does not exist, and
  // not for the file outside.
  EXPECT_EQ(platform::OpenFile(root, "../secret.txt", "rb"), nullptr);
  FILE* file = platform::OpenFile(root, "..\\..\\escape.txt", "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(outer.Exists("game/escape.txt"));
  EXPECT_FALSE(outer.Exists("escape.txt"));
}

TEST(OpenFile, TextModeReadDropsCrBeforeLfAndStopsAtEof) {
  fixtures::TempDirectory dir;
  // The literal is split because \x1A would otherwise take the following "a" as another hex digit.
  // The length of 11 ends the content after "af", two bytes past the end-of-file mark.
  dir.WriteFile("t.txt", std::string("a\r\nb\rc\r\n\x1A" "after", 11));
  FILE* file = platform::OpenFile(dir.Path(), "t.txt", "rt");
  ASSERT_NE(file, nullptr);
  char buffer[32] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer, file);
  // CR is dropped only before LF, so the one between b and c stays, and reading ends at the 0x1A
  // byte.
  EXPECT_EQ(std::string(buffer, n), "a\nb\rc\n");
  EXPECT_TRUE(std::feof(file));
  // Offsets count the translated text: position 2 is the b after "a\n", whereas in the raw bytes
  // it would be the LF.
  ASSERT_EQ(std::fseek(file, 2, SEEK_SET), 0);
  EXPECT_EQ(std::fgetc(file), 'b');
  std::fclose(file);
}

TEST(OpenFile, TextModeWriteWritesLf) {
  fixtures::TempDirectory dir;
  FILE* file = platform::OpenFile(dir.Path(), "out.txt", "wt");
  ASSERT_NE(file, nullptr);
  std::fputs("one\ntwo\n", file);
  ASSERT_EQ(std::fclose(file), 0);
  EXPECT_EQ(dir.ReadFile("out.txt"), "one\ntwo\n");
}

TEST(OpenFile, WriteReplacesTheTargetOnlyWhenClosedCleanly) {
  fixtures::TempDirectory dir;
  dir.WriteFile("save.sav", "old");

  FILE* file = platform::OpenFile(dir.Path(), "save.sav", "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("new content", file);
  // The flush rules out that the target looks untouched only because the text is still in the
  // stdio buffer.
  std::fflush(file);
  EXPECT_EQ(dir.ReadFile("save.sav"), "old") << "the target is untouched while writing";
  // An abandoned stream must still be closed; fclose then reports failure and the new content is
  // dropped.
  platform::AbandonFile(file);
  EXPECT_NE(std::fclose(file), 0);
  EXPECT_EQ(dir.ReadFile("save.sav"), "old");

  file = platform::OpenFile(dir.Path(), "save.sav", "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("new content", file);
  ASSERT_EQ(std::fclose(file), 0);
  EXPECT_EQ(dir.ReadFile("save.sav"), "new content");

  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(dir.Path(), "", names));
  EXPECT_EQ(names, std::vector<std::string>{"save.sav"}) << "no temporary file is left behind";
}

TEST(OpenFile, AppendModeKeepsWhatIsThere) {
  fixtures::TempDirectory dir;
  dir.WriteFile("log.txt", "first\n");
  // Besides the folded name, this checks that the extra mode letters t and c are accepted together
  // with a+.
  FILE* file = platform::OpenFile(dir.Path(), "LOG.TXT", "a+tc");
  ASSERT_NE(file, nullptr);
  std::fputs("second\n", file);
  std::fclose(file);
  EXPECT_EQ(dir.ReadFile("log.txt"), "first\nsecond\n");
}

TEST(OpenFile, ADirectoryOpensInNoMode) {
  fixtures::TempDirectory dir;
  dir.WriteFile("Data/Sub/keep.txt", "k");
  for (const char* name : {"Data", "data/sub", "DATA\\SUB\\", "", "./data/."}) {
    for (const char* mode : {"rb", "rt", "r+b", "wb", "wt", "a+tc"}) {
      // Cleared so that the EISDIR below must come from this call.
      errno = 0;
      // The write modes have to fail here, at the open. Failing only when the finished file
      // replaces its target would let the caller write everything first.
      FILE* file = platform::OpenFile(dir.Path(), name, mode);
      EXPECT_EQ(file, nullptr) << '"' << name << "\" " << mode;
      // Only reached when the check above has failed; it keeps a wrongly opened stream from
      // leaking into the next cases.
      if (file != nullptr)
        std::fclose(file);
      EXPECT_EQ(errno, EISDIR) << '"' << name << "\" " << mode;
    }
    EXPECT_EQ(platform::FileWriteTime(dir.Path(), name), 0u) << '"' << name << '"';
    EXPECT_FALSE(platform::FileExistsOnDisk(dir.Path(), name)) << '"' << name << '"';
  }
  EXPECT_EQ(dir.ReadFile("Data/Sub/keep.txt"), "k");
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(dir.Path(), "data", names));
  EXPECT_EQ(names, std::vector<std::string>{"Sub"}) << "no temporary file is left behind";
}

TEST(DeleteFile, RemovesByFoldedName) {
  fixtures::TempDirectory dir;
  dir.WriteFile("Gone.txt", "x");
  EXPECT_TRUE(platform::FileExistsOnDisk(dir.Path(), "gone.TXT"));
  EXPECT_TRUE(platform::DeleteFile(dir.Path(), "GONE.txt"));
  EXPECT_FALSE(dir.Exists("Gone.txt"));
  // The name is gone after the first call, so deleting it again reports false.
  EXPECT_FALSE(platform::DeleteFile(dir.Path(), "gone.txt"));
}

TEST(DuplicateFile, GivesTheContentASecondNameAndLeavesTheOriginal) {
  fixtures::TempDirectory dir;
  dir.WriteFile("Prof/config.pro", "profile");
  EXPECT_TRUE(platform::DuplicateFile(dir.Path(), "prof\\CONFIG.PRO", "prof/config.bak"));
  EXPECT_EQ(dir.ReadFile("Prof/config.bak"), "profile");
  EXPECT_EQ(dir.ReadFile("Prof/config.pro"), "profile");
  // Replacing the original later leaves the second name with the old content.
  FILE* file = platform::OpenFile(dir.Path(), "Prof/config.pro", "wb");
  // A "wb" stream puts a new file in place of the name when it closes and does not rewrite the old
  // content, so the copy keeps "profile".
  ASSERT_NE(file, nullptr);
  std::fputs("new", file);
  ASSERT_EQ(std::fclose(file), 0);
  EXPECT_EQ(dir.ReadFile("Prof/config.bak"), "profile");
  EXPECT_FALSE(platform::DuplicateFile(dir.Path(), "Prof/config.pro", "Prof/config.bak"))
      << "the name is taken";
  // A missing source and a directory as source are both refused.
  EXPECT_FALSE(platform::DuplicateFile(dir.Path(), "Prof/missing", "Prof/other"));
  EXPECT_FALSE(platform::DuplicateFile(dir.Path(), "Prof", "Prof2"));
}

TEST(MakeDirectory, MakesOneLevelAndRemoveDirectoryOnlyEmptyOnes) {
  fixtures::TempDirectory dir;
  EXPECT_FALSE(platform::MakeDirectory(dir.Path(), "PROFILES/Anna")) << "the parent must exist";
  EXPECT_FALSE(dir.Exists("PROFILES"));
  // The parent now exists in another case, and the next call has to find it by folding.
  dir.MakeDirectory("Profiles");
  EXPECT_TRUE(platform::MakeDirectory(dir.Path(), "PROFILES\\Anna"));
  EXPECT_TRUE(dir.Exists("Profiles/Anna"));
  EXPECT_FALSE(platform::MakeDirectory(dir.Path(), "profiles/anna")) << "it exists already";
  dir.WriteFile("Profiles/Anna/x", "x");
  // A directory with a file in it is refused; once the file is deleted the same call succeeds.
  EXPECT_FALSE(platform::RemoveDirectory(dir.Path(), "profiles/anna"));
  EXPECT_TRUE(platform::DeleteFile(dir.Path(), "profiles/anna/x"));
  EXPECT_TRUE(platform::RemoveDirectory(dir.Path(), "profiles/anna"));
  EXPECT_FALSE(dir.Exists("Profiles/Anna"));
  EXPECT_FALSE(platform::RemoveDirectory(dir.Path(), "")) << "never the root itself";
}

// Writes a file through a replacing writer; true when it replaced the target.
bool Replace(const fixtures::TempDirectory& dir, const std::string& text) {
  // A fault can strike at the open (creating the file) or at the close (write, sync or rename),
  // and both come back as false. The result of fputs is not needed, because a short text waits in
  // the stdio buffer until fclose.
  FILE* file = platform::OpenFile(dir.Path(), "save.sav", "wb");
  if (file == nullptr)
    return false;
  std::fputs(text.c_str(), file);
  return std::fclose(file) == 0;
}

TEST(InjectFileFault, FailsTheNumberedChangeOrEveryChangeFromItOn) {
  using platform::FileFaultMode;
  fixtures::TempDirectory dir;
  dir.WriteFile("save.sav", "old");
  // A small write: create, write, sync, rename.
  platform::InjectFileFault(FileFaultMode::kNone, 0);
  EXPECT_TRUE(Replace(dir, "1"));
  // InjectFileFault starts the count again, so this is the cost of one Replace. The changes are
  // numbered from 0: create 0, write 1, sync 2, rename 3.
  EXPECT_EQ(platform::FileChangesCounted(), 4);
  for (int64_t change = 0; change < 4; ++change) {
    platform::InjectFileFault(FileFaultMode::kFailOne, change);
    EXPECT_FALSE(Replace(dir, "2")) << change;
    // Whichever step fails, the target keeps its earlier content, because the rename is the only
    // change that touches it.
    EXPECT_EQ(dir.ReadFile("save.sav"), "1") << change;
  }
  // Number 4 lies past the last change of a single write, so the fault is not reached and the
  // write succeeds.
  platform::InjectFileFault(FileFaultMode::kFailOne, 4);
  EXPECT_TRUE(Replace(dir, "3"));
  EXPECT_EQ(dir.ReadFile("save.sav"), "3");

  // A crash at the sync leaves the temporary file behind, never a broken target.
  platform::InjectFileFault(FileFaultMode::kFailFromThenOn, 2);
  EXPECT_FALSE(Replace(dir, "4"));
  // Deleting is a counted change as well, so after the simulated crash it fails too. For the same
  // reason the failed writer could not remove its temporary file.
  EXPECT_FALSE(platform::DeleteFile(dir.Path(), "save.sav"));
  EXPECT_EQ(errno, EIO);
  // The fault setting is global; it is switched off before the disk is inspected and so that later
  // tests run without it.
  platform::InjectFileFault(FileFaultMode::kNone, 0);
  EXPECT_EQ(dir.ReadFile("save.sav"), "3");
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(dir.Path(), "", names));
  // The target and the temporary file that was left behind.
  EXPECT_EQ(names.size(), 2u);
}

} // namespace
