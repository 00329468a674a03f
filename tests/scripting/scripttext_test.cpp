// Shared script texts: copies share one buffer, changes never reach other holders, they read
// and compare like std::string, and long concatenations get room in a few fixed steps.
#include "scripting/scripttext.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

TEST(ScriptTextTest, CopiesShareTheTextAndAssignmentsLeaveOtherHoldersAlone) {
  ScriptText empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.str(), "");
  EXPECT_STREQ(empty.c_str(), "");

  ScriptText original = std::string("shared text");
  ScriptText copy = original;
  EXPECT_EQ(copy.data(), original.data()) << "a copy is the same buffer";
  copy = "other";
  EXPECT_EQ(original, "shared text");
  EXPECT_EQ(copy, "other");
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(original.size(), 11u);

  ScriptText moved = std::move(original);
  EXPECT_EQ(moved, "shared text");
  const ScriptText& alias = moved;
  moved = alias; // assigning a text to itself keeps it
  EXPECT_EQ(moved, std::string("shared text"));
}

TEST(ScriptTextTest, ComparesAndJoinsLikeStdString) {
  const ScriptText a = "ab";
  const ScriptText b = "abc";
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(ScriptText() < a) << "the empty text first";
  EXPECT_TRUE(ScriptText("\xff") > b) << "bytes compare unsigned";
  EXPECT_EQ(a, std::string("ab"));
  EXPECT_NE(a, b);
  EXPECT_EQ(ScriptText("x" + std::string(20, 'y')), "x" + std::string(20, 'y'));
  EXPECT_EQ("<" + a + ">", "<ab>");
  EXPECT_EQ(a + std::string("!"), "ab!");
  const std::string& view = b;
  EXPECT_EQ(view, "abc");
  std::ostringstream out;
  out << b;
  EXPECT_EQ(out.str(), "abc");
}

TEST(ScriptTextTest, LongConcatenationsGetRoomInEightStepsPerDoubling) {
  const std::string shortHead(10, 'a');
  ScriptText joined = ScriptText::Concat(shortHead, "bc", 2);
  EXPECT_EQ(joined, shortHead + "bc");

  // 5000 bytes lie between 4096 and 8192, whose steps are 512 bytes: room for 5120.
  const std::string longHead(4998, 'a');
  joined = ScriptText::Concat(longHead, std::string("zz"));
  EXPECT_EQ(joined.size(), 5000u);
  EXPECT_EQ(joined.str().substr(4996), "aazz");
  EXPECT_GE(joined.str().capacity(), 5120u);
  // Texts growing by a little ask for the same room again and again.
  ScriptText next = ScriptText::Concat(joined, std::string(100, 'q'));
  EXPECT_EQ(next.str().capacity(), joined.str().capacity());
  EXPECT_EQ(joined.size(), 5000u) << "the head is not changed";
}

} // namespace
