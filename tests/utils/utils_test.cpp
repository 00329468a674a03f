// Tests of the shared text, number, rectangle and line-walk routines.
#include "utils/utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "utils/allocator.h"

namespace {

// A text in a writable buffer with room to spare, the rest filled with a marker byte so that a
// write past what the routine may touch shows.
struct TextBuffer {
  explicit TextBuffer(const std::string& text, size_t room = 64) : bytes(room, '#') {
    std::memcpy(bytes.data(), text.c_str(), text.size() + 1);
  }
  char* Get() { return bytes.data(); }
  std::string Text() const { return std::string(bytes.data()); }
  std::vector<char> bytes;
};

TEST(UtilsRect, MakeRectStoresInOrder) {
  int rect[4] = {};
  EXPECT_EQ(MakeRect(rect, 1, -2, 3, 4), rect);
  EXPECT_EQ(rect[0], 1);
  EXPECT_EQ(rect[1], -2);
  EXPECT_EQ(rect[2], 3);
  EXPECT_EQ(rect[3], 4);
}

TEST(UtilsRect, PointOnAnEdgeIsOutside) {
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {
      {5, 5, false},  // on the left edge
      {6, 5, true},   // inside
      {6, 10, false}, // on the bottom edge
      {10, 5, false}, // on the right edge
      {6, 0, false},  // on the top edge
      {9, 9, true},   // inside
      {4, 5, false},  // left of it
      {11, 5, false}, // right of it
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointInRect(c.x, c.y, 5, 0, 10, 10), c.inside) << c.x << "," << c.y;
}

TEST(UtilsText, TrimSpaces) {
  const std::pair<std::string, std::string> cases[] = {
      {" abc ", "abc"},   {"\tabc\t", "\tabc\t"}, {"   ", ""},     {"", ""},
      {"  a b  ", "a b"}, {"abc", "abc"},         {" \tx", "\tx"},
  };
  for (const auto& [in, out] : cases) {
    TextBuffer text(in);
    EXPECT_EQ(TrimSpaces(text.Get()), text.Get());
    EXPECT_EQ(text.Text(), out) << "'" << in << "'";
  }
}

TEST(UtilsText, TrimTrailingBlanks) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc  ", "abc"}, {"  abc", "  abc"}, {"   ", ""}, {"", ""}, {"a\t", "a\t"}, {"a b ", "a b"},
  };
  for (const auto& [in, out] : cases) {
    TextBuffer text(in);
    EXPECT_EQ(TrimTrailingBlanks(text.Get()), text.Get());
    EXPECT_EQ(text.Text(), out) << "'" << in << "'";
  }
}

TEST(UtilsText, PadLeftFillsInFrontWithinWidthPlusOne) {
  TextBuffer text("abc");
  EXPECT_EQ(PadLeft(text.Get(), 6, '0'), text.Get());
  EXPECT_EQ(text.Text(), "000abc");
  EXPECT_EQ(text.bytes[7], '#'); // nothing written past width + 1 bytes

  TextBuffer empty("");
  PadLeft(empty.Get(), 3, '*');
  EXPECT_EQ(empty.Text(), "***");
}

TEST(UtilsText, PadLeftLeavesTextOfTheWidthOrLonger) {
  for (int width : {4, 10, 0, -3}) {
    TextBuffer text("0123456789");
    PadLeft(text.Get(), width, '.');
    EXPECT_EQ(text.Text(), "0123456789") << width;
  }
}

TEST(UtilsText, PadLeftGivesItsBufferBack) {
  const uint64_t before = SmallBlockAllocator::HeapBytes();
  TextBuffer text("7");
  PadLeft(text.Get(), 40, ' ');
  EXPECT_EQ(SmallBlockAllocator::HeapBytes(), before);
}

TEST(UtilsText, PadRightAppendsOrCuts) {
  struct Case {
    std::string in;
    int width;
    std::string out;
  } cases[] = {
      {"0123456789", 4, "0123"}, {"ab", 5, "ab..."}, {"abc", 3, "abc"}, {"abc", 0, ""}, {"", 2, ".."},
  };
  for (const Case& c : cases) {
    TextBuffer text(c.in);
    EXPECT_EQ(PadRight(text.Get(), c.width, '.'), text.Get());
    EXPECT_EQ(text.Text(), c.out) << c.in << " " << c.width;
    EXPECT_EQ(text.bytes[c.width], 0);
  }
  TextBuffer text("abc");
  PadRight(text.Get(), -1, '.');
  EXPECT_EQ(text.Text(), "abc");
}

TEST(UtilsText, ReplaceChar) {
  struct Case {
    std::string in;
    char from, to;
    std::string out;
  } cases[] = {
      {"a-b-c", '-', '+', "a+b+c"},
      {"xx", 'x', 0, ""},
      {"axxbxc", 'x', 0, "abc"},
      {"abc", 'z', 0, "abc"},
      {"", 'a', 'b', ""},
      {"\x8A"
       "a\x8A",
       '\x8A', 'S', "SaS"}, // code page 1250 bytes above 0x7F
      {"\\dir\\file", '\\', '/', "/dir/file"},
  };
  for (const Case& c : cases) {
    TextBuffer text(c.in);
    EXPECT_EQ(ReplaceChar(text.Get(), c.from, c.to), text.Get());
    EXPECT_EQ(text.Text(), c.out) << c.in;
  }
}

TEST(UtilsNumber, GetNthNumber) {
  const std::string longRun(50, '9');
  struct Case {
    std::string text;
    int n;
    int expected;
  } cases[] = {
      {"12a-7", 1, 12},
      {"12a-7", 2, -7},
      {"12a-7", 3, 99}, // two runs only
      {"12 34", 2, 34},
      {"", 1, 99},
      {"abc", 1, 99},
      {"-5", 1, -5},
      {"x--3", 1, -3},
      {"a- 3", 1, 3}, // the minus must stand right before the run
      {"007", 1, 7},
      {"1 2", 0, 99},
      {"1 2", -1, 99},
      {"\xD8\xF8"
       "12\x8A"
       "3",
       2, 3}, // letters of code page 1250 separate runs
      {"2147483647", 1, INT_MAX},
      {"2147483648", 1, INT_MAX},
      {"-2147483648", 1, INT_MIN},
      {"-99999999999", 1, INT_MIN},
      {longRun, 1, INT_MAX},
      {"-" + longRun, 1, INT_MIN},
      {longRun + "x5", 2, 5}, // a long run is passed whole before the next one counts
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetNthNumber(c.text.c_str(), c.n, 99), c.expected) << c.text << " n=" << c.n;
  EXPECT_EQ(GetNthNumber(nullptr, 1, -4), -4);
}

TEST(UtilsLetters, IsUpperLetterKnowsTheCzechCapitals) {
  const unsigned char czech[] = {0xC1, 0xC8, 0xCF, 0xCC, 0xC9, 0xCD, 0xD2, 0xD3,
                                 0xD8, 0x8A, 0x8D, 0xDA, 0xD9, 0xDD, 0x8E};
  for (unsigned char c : czech)
    EXPECT_TRUE(IsUpperLetter(static_cast<char>(c))) << int(c);
  for (char c = 'A'; c <= 'Z'; ++c)
    EXPECT_TRUE(IsUpperLetter(c)) << c;
  EXPECT_FALSE(IsUpperLetter(static_cast<char>(0xF8))); // small r with caron
  EXPECT_FALSE(IsUpperLetter(static_cast<char>(0x9A))); // small s with caron
  EXPECT_FALSE(IsUpperLetter('a'));
  for (char c = '0'; c <= '9'; ++c)
    EXPECT_FALSE(IsUpperLetter(c));

  int count = 0;
  for (int byte = 0; byte < 256; ++byte)
    count += IsUpperLetter(static_cast<char>(byte));
  EXPECT_EQ(count, 41);
}

TEST(UtilsNumber, MakeInt64) {
  EXPECT_EQ(MakeInt64(0xDEADBEEFu, 0x12345678u), 0x12345678DEADBEEFull);
  EXPECT_EQ(MakeInt64(0xFFFFFFFFu, 0), 0xFFFFFFFFull);
  EXPECT_EQ(MakeInt64(0, 1), 0x100000000ull);
}

// The cells a walk passes through, one Step (1) each, until it reports the end.
std::vector<std::pair<int, int>> Walk(int x0, int y0, int x1, int y1) {
  cLineStepper line;
  line.Init(x0, y0, x1, y1);
  std::vector<std::pair<int, int>> cells;
  for (int guard = 0; guard < 100 && line.Step(1) == 1; ++guard)
    cells.emplace_back(static_cast<int>(line.currentX), static_cast<int>(line.currentY));
  EXPECT_EQ(line.active, 0);
  EXPECT_EQ(line.currentX, static_cast<float>(x1));
  EXPECT_EQ(line.currentY, static_cast<float>(y1));
  return cells;
}

using Cells = std::vector<std::pair<int, int>>;

TEST(UtilsLineStepper, InitSetsTheDecisionValues) {
  cLineStepper line;
  line.Init(0, 0, 3, 1);
  EXPECT_EQ(line.active, 1);
  EXPECT_EQ(line.distanceX, 3);
  EXPECT_EQ(line.distanceY, 1);
  EXPECT_EQ(line.straightIncrement, 2);
  EXPECT_EQ(line.diagonalIncrement, -4);
  EXPECT_EQ(line.error, -1);
  EXPECT_EQ(line.startX, 0.0f);
  EXPECT_EQ(line.endX, 3.0f);
  EXPECT_EQ(line.endY, 1.0f);
}

TEST(UtilsLineStepper, WalksTheCellsAndReportsTheEndOnTheNextStep) {
  EXPECT_EQ(Walk(0, 0, 3, 1), (Cells{{1, 0}, {2, 1}, {3, 1}}));
  EXPECT_EQ(Walk(3, 1, 0, 0), (Cells{{2, 1}, {1, 0}, {0, 0}}));
  EXPECT_EQ(Walk(0, 0, 1, 3), (Cells{{0, 1}, {1, 2}, {1, 3}}));
  EXPECT_EQ(Walk(0, 0, 2, 2), (Cells{{1, 1}, {2, 2}})); // a tie moves both axes
  EXPECT_EQ(Walk(0, 0, 3, 0), (Cells{{1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(Walk(5, 5, 5, 2), (Cells{{5, 4}, {5, 3}, {5, 2}}));
  EXPECT_EQ(Walk(4, 4, 4, 4), Cells{}); // start = end: the first step reports the end
}

TEST(UtilsLineStepper, StepOfSeveralCells) {
  cLineStepper line;
  line.Init(0, 0, 3, 1);
  EXPECT_EQ(line.Step(3), 1);
  EXPECT_EQ(line.currentX, 3.0f);
  EXPECT_EQ(line.currentY, 1.0f);
  EXPECT_EQ(line.active, 1);

  line.Init(0, 0, 2, 0);
  EXPECT_EQ(line.Step(5), 0); // stops at the end within the count
  EXPECT_EQ(line.currentX, 2.0f);
  EXPECT_EQ(line.active, 0);
}

// A counted walk is the walk of single steps: the same counts chunk by chunk, the same cells
// and decision values after each chunk, the end reported by the chunk after the arrival, and a
// walk whose active mark was cleared moves one step and counts none.
TEST(UtilsLineStepper, CountedStepsAreSingleStepsCounted) {
  struct Line {
    int x0, y0, x1, y1, chunk;
  };
  const Line lines[] = {{0, 0, 3, 1, 1},        {3, 1, 0, 0, 2},      {64, 64, 1344, 320, 23},
                        {100, 7, -1180, 1300, 40}, {5, 5, 5, 2, 3},    {4, 4, 4, 4, 7},
                        {0, 0, 2, 2, 2},           {17, 90, 1297, 90, 128},
                        // Near and beyond the whole numbers a float holds (2^24: steps there
                        // are lost and the walk never arrives).
                        {8388600, 3, 8388620, 9, 4}, {16777000, 0, 16777300, 5, 16}};
  for (const Line& l : lines) {
    cLineStepper counted, single;
    counted.Init(l.x0, l.y0, l.x1, l.y1);
    single.Init(l.x0, l.y0, l.x1, l.y1);
    for (int chunk = 0; chunk < 10000 && single.active != 0; ++chunk) {
      int taken = 0;
      while (taken < l.chunk && single.Step(1) != 0)
        ++taken;
      ASSERT_EQ(counted.StepCounted(l.chunk), taken) << l.x1 << "," << l.y1 << " chunk " << chunk;
      ASSERT_EQ(counted.currentX, single.currentX);
      ASSERT_EQ(counted.currentY, single.currentY);
      ASSERT_EQ(counted.error, single.error);
      ASSERT_EQ(counted.active, single.active);
    }
    EXPECT_EQ(single.active, l.x1 < 16777216 ? 0 : 1) << l.x1 << "," << l.y1;
  }
  cLineStepper line;
  line.Init(0, 0, 6, 2);
  line.active = 0;
  EXPECT_EQ(line.StepCounted(4), 0);
  EXPECT_EQ(line.currentX, 1.0f);
  EXPECT_EQ(line.StepCounted(0), 0);
  EXPECT_EQ(line.currentX, 1.0f);
}

// The counted walk takes the plain stretch of a line at once; a stepper whose state another
// walk, a hit or a saved game left off its line walks as its single steps do: a decision value
// outside its range or one that wraps, increments of the wrong sign (the straight flight keeps
// its vertical direction in one), the minor coordinate at its end before the major one (it
// stops there) and the major one before the minor one (it turns and comes back).
TEST(UtilsLineStepper, CountedStepsFollowSingleStepsOffTheLine) {
  struct State {
    int x0, y0, x1, y1; // Init
    float cx, cy;       // then the current point
    int error, straight, diagonal;
  };
  constexpr int kKeep = INT_MIN; // the value Init gave
  const State states[] = {
      {64, 64, 704, 704, 64, 64, kKeep, kKeep, kKeep},      // a diagonal
      {64, 64, 1344, 320, 64, 64, kKeep, kKeep, kKeep},     // x major
      {30, 64, -20, 1300, 30, 64, kKeep, kKeep, kKeep},     // y major, x falling
      {64, 64, 704, 704, 100, 64, kKeep, kKeep, kKeep},     // put off the line, as a hit puts it
      {64, 64, 704, 320, 650, 318, kKeep, kKeep, kKeep},    // the minor end reached first
      {64, 64, 704, 320, 690, 100, kKeep, kKeep, kKeep},    // the major end reached first
      {0, 0, 50, 20, 0, 0, 5000, kKeep, kKeep},             // decision value above its range
      {0, 0, 50, 20, 0, 0, -5000, kKeep, kKeep},            // below it
      {0, 0, 50, 20, 0, 0, kKeep, -7, kKeep},               // a negative straight increment
      {0, 0, 50, 20, 0, 0, kKeep, kKeep, 9},                // a positive diagonal one
      {0, 0, 50, 20, 0, 0, kKeep, 40, 40},                  // no span between them
      {0, 0, 50, 20, 0, 0, 2147483000, 2147483600, -3},     // decision values that wrap
      {0, 0, 3000, 1000, 0, 0, kKeep, 1 << 30, -(1 << 30)}, // increments at the limit
  };
  std::vector<State> all(std::begin(states), std::end(states));
  // And every line from a point to the points of a box around it, each walked from its start.
  for (int x1 = -24; x1 <= 24; ++x1)
    for (int y1 = -24; y1 <= 24; ++y1)
      all.push_back({3, -2, 3 + x1, -2 + y1, 3, -2, kKeep, kKeep, kKeep});
  for (const int chunk : {1, 3, 4, 16, 1000}) {
    for (const State& st : all) {
      cLineStepper counted, single;
      for (cLineStepper* line : {&counted, &single}) {
        line->Init(st.x0, st.y0, st.x1, st.y1);
        line->currentX = st.cx;
        line->currentY = st.cy;
        if (st.error != kKeep)
          line->error = st.error;
        if (st.straight != kKeep)
          line->straightIncrement = st.straight;
        if (st.diagonal != kKeep)
          line->diagonalIncrement = st.diagonal;
      }
      for (int n = 0; n < 3000 && single.active != 0; ++n) {
        int taken = 0;
        while (taken < chunk && single.Step(1) != 0)
          ++taken;
        ASSERT_EQ(counted.StepCounted(chunk), taken)
            << st.x1 << "," << st.y1 << " chunk " << chunk << " at " << n;
        ASSERT_EQ(counted.currentX, single.currentX)
            << st.x1 << "," << st.y1 << " chunk " << chunk << " at " << n;
        ASSERT_EQ(counted.currentY, single.currentY)
            << st.x1 << "," << st.y1 << " chunk " << chunk << " at " << n;
        ASSERT_EQ(counted.error, single.error) << st.x1 << "," << st.y1 << " chunk " << chunk << " at " << n;
        ASSERT_EQ(counted.active, single.active);
      }
    }
  }
}

TEST(UtilsLineStepper, StepBackRetracesAndWalksForwardAgain) {
  cLineStepper line;
  line.Init(0, 0, 2, 2);
  line.Step(2);
  EXPECT_EQ(line.StepBack(1), 1);
  EXPECT_EQ(line.currentX, 1.0f);
  EXPECT_EQ(line.currentY, 1.0f);
  EXPECT_EQ(line.StepBack(1), 1);
  EXPECT_EQ(line.currentX, 0.0f);
  EXPECT_EQ(line.currentY, 0.0f);

  line.Init(0, 0, 3, 1);
  line.Step(3);
  EXPECT_EQ(line.StepBack(1), 1); // error -1 < 0: only the major axis moves back
  EXPECT_EQ(line.currentX, 2.0f);
  EXPECT_EQ(line.currentY, 1.0f);
  EXPECT_EQ(line.error, -3);
  EXPECT_EQ(line.Step(1), 1);
  EXPECT_EQ(line.currentX, 3.0f);
  EXPECT_EQ(line.currentY, 1.0f);
  EXPECT_EQ(line.Step(1), 0);

  line.Init(4, 0, 0, 4); // backwards runs against a descending major and ascending minor
  line.Step(2);
  line.StepBack(1);
  EXPECT_EQ(line.currentX, 3.0f);
  EXPECT_EQ(line.currentY, 1.0f);
}

TEST(UtilsLineStepper, StepBackDoesNothingOnceTheWalkEnded) {
  cLineStepper line;
  line.Init(0, 0, 1, 0);
  line.Step(2);
  ASSERT_EQ(line.active, 0);
  EXPECT_EQ(line.StepBack(3), 0);
  EXPECT_EQ(line.currentX, 1.0f);
}

} // namespace

TEST(UtilsLineStepper, StepOpenWalksOnPastTheEndInTheLinesDirection) {
  cLineStepper line;
  line.Init(0, 0, 0, 2);
  EXPECT_EQ(line.Step(2), 1);
  EXPECT_EQ(line.StepOpen(2), 1);
  EXPECT_EQ(line.currentY, 4.0f);
  line.active = 0;
  EXPECT_EQ(line.StepOpen(1), 0);
  EXPECT_EQ(line.currentY, 4.0f);
}
