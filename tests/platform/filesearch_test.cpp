// Directory searches: the pattern rules and the entries a search hands out.
#include "platform/filesearch.h"

#include "fixtures/tempdir.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The rows pin what plain globbing would not give: "*.*" also takes "readme", which has no dot,
// and "save.*" takes "save" but not "saves", so a trailing ".*" may match nothing at all. Letter
// case is ignored, and an empty pattern does not match "a".
TEST(FileSearchTest, PatternRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*", "a.txt", true},       {"*.*", "readme", true},    {"*.*", ".", true},
      {"*.txt", "A.TXT", true},   {"*.txt", "a.txt.bak", false}, {"*.t*", "a.txt.bak", true},
      {"?.dat", "c.dat", true},   {"?.dat", "cc.dat", false}, {"save.*", "save", true},
      {"save.*", "saves", false}, {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false},
      {"exact", "EXACT", true},   {"exact", "exactly", false}, {"", "a", false},
      {"**", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::MatchesSearchPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(FileSearchTest, EntriesOfOneFolder) {
  fixtures::TempDirectory dir;
  dir.WriteFile("Saves/one.sav", "1");
  dir.WriteFile("Saves/two.SAV", "2");
  dir.WriteFile("Saves/notes.txt", "3");
  dir.MakeDirectory("Saves/old.sav");

  platform::FileSearch search;
  // The folder was made as "Saves", yet "saves" with a backslash finds it: both the case and the
  // separator of the path are forgiving.
  ASSERT_TRUE(search.Open(StartDirectory, "saves\\*.sav"));
  std::vector<std::string> names;
  for (std::string name; search.Next(name);)
    names.push_back(name);
  // The order in which a directory yields its entries is not fixed, so the names are sorted before
  // the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"old.sav", "one.sav", "two.SAV"})) << "folders are entries too";
  std::string more;
  EXPECT_FALSE(search.Next(more));
  EXPECT_TRUE(search.IsOpen()) << "open until closed";
  search.Close();
  EXPECT_FALSE(search.IsOpen());

  ASSERT_TRUE(search.Open(StartDirectory, "saves/*"));
  int count = 0;
  for (std::string name; search.Next(name);)
    count += name == "." || name == ".." ? 10 : 1;
  // The weights keep the two groups apart in one number: 2 × 10 for the dot entries plus 4 × 1 for
  // the rest makes 24.
  EXPECT_EQ(count, 24) << "'.' and '..' once each, and the four entries";

  // The search from the step before is still open here. An Open that matches nothing fails and
  // also leaves the object closed, so the old search does not survive it.
  EXPECT_FALSE(search.Open(StartDirectory, "saves/*.none"));
  EXPECT_FALSE(search.IsOpen());
  EXPECT_FALSE(search.Open(StartDirectory, "missing/*"));
  EXPECT_FALSE(search.Open(StartDirectory, "saves/"));
}

} // namespace
