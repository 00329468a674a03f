// The serialisation archive: primitive encodings, strings from damaged files, objects by class
// name through prototypes, and the file buffer beneath.
#include "utils/serialarchive.h"

#include "fixtures/filesizelimit.h"
#include "fixtures/tempdir.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

std::string Str(const std::string& text) {
  uint32_t n = static_cast<uint32_t>(text.size());
  return Bytes({int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF), int(n >> 24)}) + text +
         std::string(1, '\0');
}

// A small persistent class with a number and an owned child of its own kind.
class Nest : public cSerializable {
public:
  static int sDestroyed;
  static int sCleared;
  int32_t value = 0;
  cSerializable* child = nullptr;
  int32_t throwAt = 0; // a loaded value equal to this throws -10

  ~Nest() override { delete child; }
  std::string GetTypeName() override { return "Nest"; }
  void Serialize(SerialArchive& ar) override {
    ar.SerializeDword(value);
    if (ar.IsLoading() && throwAt != 0 && value == throwAt)
      throw -10;
    ar.SerializeObjectPtr(child);
  }
  cSerializable* CreateInstance() override {
    auto* made = new Nest;
    made->throwAt = throwAt;
    return made;
  }
  void DestroyInstance(cSerializable* p) override {
    if (p != nullptr) {
      ++sDestroyed;
      delete p;
    }
  }
  void Clear() override { ++sCleared; }
};
int Nest::sDestroyed = 0;
int Nest::sCleared = 0;

class Other : public Nest {
public:
  std::string GetTypeName() override { return "Other"; }
};

// A base class whose prototype makes no instance of itself.
class Abstract : public Nest {
public:
  std::string GetTypeName() override { return "Abstract"; }
  cSerializable* CreateInstance() override { return nullptr; }
};

struct SerialArchiveTest : testing::Test {
  fixtures::TempDirectory dir;

  // Runs the function on a saving archive over the file and returns the file's bytes.
  template <typename F> std::string Save(F pass) {
    cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
    buffer->Release();
    EXPECT_TRUE(buffer->Open("out.bin", 0));
    {
      SerialArchive ar(buffer.Get(), 0, 0);
      pass(ar);
    }
    buffer->Close();
    return dir.ReadFile("out.bin");
  }

  // Runs the function on a loading archive over the given bytes; returns the code thrown, or 1.
  template <typename F> int Load(const std::string& bytes, F pass) {
    dir.WriteFile("in.bin", bytes);
    cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
    buffer->Release();
    EXPECT_TRUE(buffer->Open("in.bin", 1));
    int result = 1;
    {
      SerialArchive ar(buffer.Get(), 1, 0);
      try {
        pass(ar);
      } catch (int code) {
        result = code;
      }
    }
    buffer->Close();
    return result;
  }
};

const std::string kGolden = Bytes({0x01, 0x00, 0x00, 0x00, 0x01, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00,
                                   0x00, 0xC0, 0x3F, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00});

TEST_F(SerialArchiveTest, GoldenPrimitivesBothWays) {
  std::string bytes = Save([](SerialArchive& ar) {
    bool b = true;
    uint16_t w = 513;
    uint32_t d = 258;
    float f = 1.5f;
    std::string s = "abc", e;
    ar.SerializeBool(b).SerializeWord(w).SerializeDword(d).SerializeDword(f);
    ar.SerializeString(s).SerializeString(e);
  });
  EXPECT_EQ(bytes, kGolden);

  bool b = false;
  uint16_t w = 0;
  uint32_t d = 0;
  float f = 0;
  std::string s, e = "x";
  EXPECT_EQ(Load(kGolden,
                 [&](SerialArchive& ar) {
                   ar.SerializeBool(b).SerializeWord(w).SerializeDword(d).SerializeDword(f);
                   ar.SerializeString(s).SerializeString(e);
                 }),
            1);
  EXPECT_TRUE(b);
  EXPECT_EQ(w, 513);
  EXPECT_EQ(d, 258u);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(e, "");
}

TEST_F(SerialArchiveTest, PairsQuadsAndBytesKeepMemoryOrder) {
  std::string bytes = Save([](SerialArchive& ar) {
    int32_t a = 1, b = -1;
    int32_t quad[4] = {1, 2, 3, 4};
    char raw[3] = {'x', 'y', 'z'};
    ar.SerializePair(a, b).SerializeQuad(quad).SerializeBytes(raw, 3);
  });
  EXPECT_EQ(bytes, Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0,
                          0, 0, 'x', 'y', 'z'}));
}

TEST_F(SerialArchiveTest, AnyNonzeroBoolLoadsAsTrue) {
  bool b = false;
  EXPECT_EQ(Load(Bytes({2, 0, 0, 0}), [&](SerialArchive& ar) { ar.SerializeBool(b); }), 1);
  EXPECT_TRUE(b);
}

TEST_F(SerialArchiveTest, AStringEndsAtItsFirstZeroAndConsumesItsWholeRecord) {
  std::string s;
  uint8_t after = 0;
  EXPECT_EQ(Load(Bytes({5, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 0, 0x77}),
                 [&](SerialArchive& ar) { ar.SerializeString(s).SerializeByte(after); }),
            1);
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(after, 0x77);

  // No zero byte in the record: the text ends after its length.
  EXPECT_EQ(Load(Bytes({2, 0, 0, 0, 'a', 'b', 'c'}), [&](SerialArchive& ar) { ar.SerializeString(s); }), 1);
  EXPECT_EQ(s, "ab");
}

TEST_F(SerialArchiveTest, HugeStringLengthsThrowWithoutReadingPastTheFile) {
  for (uint32_t length : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 4u}) {
    std::string bytes = Bytes({int(length & 0xFF), int((length >> 8) & 0xFF), int((length >> 16) & 0xFF),
                               int(length >> 24), 'a', 'b', 'c'});
    std::string s = "kept";
    EXPECT_EQ(Load(bytes, [&](SerialArchive& ar) { ar.SerializeString(s); }), -1) << length;
    EXPECT_EQ(s, "kept");
  }
}

TEST_F(SerialArchiveTest, AShortFileThrowsMinusOneAfterTheValuesBeforeIt) {
  uint32_t first = 0, second = 0;
  EXPECT_EQ(Load(Bytes({7, 0, 0, 0, 1, 2, 3}),
                 [&](SerialArchive& ar) { ar.SerializeDword(first).SerializeDword(second); }),
            -1);
  EXPECT_EQ(first, 7u);
  EXPECT_EQ(second, 0u);
}

TEST_F(SerialArchiveTest, DwordRowsTakeOneValueOfEachColumnInTurn) {
  int32_t a[3] = {1, 2, 3}, b[3] = {-1, -2, -3};
  int32_t* const columns[] = {a, b};
  const std::string rows = Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,
                                  3, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(Save([&](SerialArchive& ar) { ar.SerializeDwordRows(columns, 3); }), rows);

  int32_t c[3] = {}, d[3] = {};
  int32_t* const into[] = {c, d};
  EXPECT_EQ(Load(rows, [&](SerialArchive& ar) { ar.SerializeDwordRows(into, 3); }), 1);
  EXPECT_TRUE(std::equal(a, a + 3, c) && std::equal(b, b + 3, d));

  // A short file stops where single dwords would: five values read, the sixth left alone.
  int32_t e[3] = {}, f[3] = {7, 7, 7};
  int32_t* const shortInto[] = {e, f};
  EXPECT_EQ(Load(rows.substr(0, 22), [&](SerialArchive& ar) { ar.SerializeDwordRows(shortInto, 3); }), -1);
  EXPECT_EQ(e[2], 3);
  EXPECT_EQ(f[1], -2);
  EXPECT_EQ(f[2], 7);

  // A table larger than the saving block goes out in order through the block's refills.
  std::vector<int32_t> big(100000), other(100000);
  for (size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<int32_t>(i * 2654435761u);
    other[i] = ~big[i];
  }
  int32_t* const bigColumns[] = {big.data(), other.data()};
  const std::string saved = Save([&](SerialArchive& ar) { ar.SerializeDwordRows(bigColumns, big.size()); });
  ASSERT_EQ(saved.size(), 8 * big.size());
  EXPECT_EQ(std::memcmp(saved.data() + 8 * 77777 + 4, &other[77777], 4), 0);
  std::vector<int32_t> back(big.size()), backOther(big.size());
  int32_t* const backColumns[] = {back.data(), backOther.data()};
  EXPECT_EQ(Load(saved, [&](SerialArchive& ar) { ar.SerializeDwordRows(backColumns, back.size()); }), 1);
  EXPECT_TRUE(back == big && backOther == other);
}

TEST_F(SerialArchiveTest, WhatRemainsCountsEveryValueRead) {
  // A reader checks the counts of a file against what remains: plain values, strings and
  // skipped records all come off it.
  const std::string bytes = Bytes({1, 0, 0, 0, 2, 0}) + Str("abc") + Str("skipped") + Bytes({9, 9, 9});
  std::vector<int32_t> remaining;
  EXPECT_EQ(Load(bytes,
                 [&](SerialArchive& ar) {
                   uint32_t d = 0;
                   uint16_t w = 0;
                   std::string s;
                   remaining.push_back(ar.Remaining());
                   ar.SerializeDword(d).SerializeWord(w);
                   remaining.push_back(ar.Remaining());
                   ar.SerializeString(s).SerializeStringOut(s);
                   remaining.push_back(ar.Remaining());
                 }),
            1);
  const int32_t total = static_cast<int32_t>(bytes.size());
  EXPECT_EQ(remaining, (std::vector<int32_t>{total, total - 6, 3}));
}

TEST_F(SerialArchiveTest, WriteOnlyValuesAreSkippedWhenLoading) {
  uint32_t out = 5;
  std::string text = "unchanged";
  uint8_t tail = 0;
  EXPECT_EQ(Load(Bytes({9, 9, 9, 9}) + Str("other") + Bytes({0x42}),
                 [&](SerialArchive& ar) { ar.SerializeDwordOut(out).SerializeStringOut(text).SerializeByte(tail); }),
            1);
  EXPECT_EQ(out, 5u);
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(tail, 0x42);
}

TEST_F(SerialArchiveTest, ObjectPointersRoundTripThroughPrototypes) {
  std::string bytes = Save([](SerialArchive& ar) {
    Nest root;
    root.value = 1;
    auto* child = new Nest;
    child->value = 2;
    root.child = child;
    cSerializable* p = &root;
    cSerializable* none = nullptr;
    ar.SerializeObjectPtr(p).SerializeObjectPtr(none);
  });
  EXPECT_EQ(bytes, Str("Nest") + Bytes({1, 0, 0, 0}) + Str("Nest") + Bytes({2, 0, 0, 0}) + Str("") + Str(""));

  Nest prototype;
  cSerializable* loaded = nullptr;
  cSerializable* none = &prototype;
  EXPECT_EQ(Load(bytes,
                 [&](SerialArchive& ar) {
                   ar.RegisterPrototype(&prototype);
                   ar.SerializeObjectPtr(loaded).SerializeObjectPtr(none);
                 }),
            1);
  ASSERT_NE(loaded, nullptr);
  auto* root = dynamic_cast<Nest*>(loaded);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->value, 1);
  ASSERT_NE(root->child, nullptr);
  EXPECT_EQ(static_cast<Nest*>(root->child)->value, 2);
  EXPECT_EQ(none, nullptr);
  delete loaded;
}

TEST_F(SerialArchiveTest, ANullPointerNeedsNoRegistry) {
  cSerializable* p = reinterpret_cast<cSerializable*>(this);
  EXPECT_EQ(Load(Str(""), [&](SerialArchive& ar) { ar.SerializeObjectPtr(p); }), 1);
  EXPECT_EQ(p, nullptr);
}

TEST_F(SerialArchiveTest, AnUnregisteredClassThrowsMinusTwoAndLeavesThePointer) {
  Nest prototype;
  cSerializable* p = &prototype;
  EXPECT_EQ(Load(Str("Unknown") + Bytes({1, 0, 0, 0}), [&](SerialArchive& ar) { ar.SerializeObjectPtr(p); }), -2);
  EXPECT_EQ(p, &prototype);
}

TEST_F(SerialArchiveTest, APrototypeThatMakesNoInstanceThrowsMinusTwo) {
  Abstract prototype;
  cSerializable* p = &prototype;
  EXPECT_EQ(Load(Str("Abstract") + Bytes({1, 0, 0, 0}) + Str(""),
                 [&](SerialArchive& ar) {
                   ar.RegisterPrototype(&prototype);
                   ar.SerializeObjectPtr(p);
                 }),
            -2);
  EXPECT_EQ(p, nullptr) << "no object was made";
}

TEST_F(SerialArchiveTest, AnEmbeddedObjectOfAnotherClassIsNotTouched) {
  Nest target;
  target.value = 99;
  Nest::sCleared = 0;
  EXPECT_EQ(Load(Str("Other") + Bytes({1, 0, 0, 0}) + Str(""), [&](SerialArchive& ar) { ar.SerializeObject(target); }),
            -2);
  EXPECT_EQ(target.value, 99);
  EXPECT_EQ(Nest::sCleared, 0);

  EXPECT_EQ(Load(Str("Nest") + Bytes({5, 0, 0, 0}) + Str(""), [&](SerialArchive& ar) { ar.SerializeObject(target); }),
            1);
  EXPECT_EQ(target.value, 5);
}

TEST_F(SerialArchiveTest, AFailedRecordDestroysTheNewObjectAndPassesTheCodeOn) {
  Nest prototype;
  prototype.throwAt = 13;
  cSerializable* p = nullptr;
  Nest::sDestroyed = 0;
  Nest::sCleared = 0;
  EXPECT_EQ(Load(Str("Nest") + Bytes({13, 0, 0, 0}) + Str(""),
                 [&](SerialArchive& ar) {
                   ar.RegisterPrototype(&prototype);
                   ar.SerializeObjectPtr(p);
                 }),
            -10);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Nest::sDestroyed, 1);
  EXPECT_EQ(Nest::sCleared, 1);
}

TEST_F(SerialArchiveTest, TheFirstPrototypeOfANameStays) {
  Nest first, second;
  SerialFileBuffer* buffer = new SerialFileBuffer;
  {
    SerialArchive ar(buffer, 1, 0);
    ar.RegisterPrototype(&first);
    ar.RegisterPrototype(&second);
    EXPECT_EQ(ar.FindPrototype("Nest"), &first);
    EXPECT_EQ(ar.FindPrototype("nest"), nullptr) << "names match exactly";
  }
  buffer->Release();
}

TEST_F(SerialArchiveTest, DeepNestingIsRejectedAsDamage) {
  auto nested = [](int depth) {
    std::string bytes;
    for (int i = 0; i < depth; ++i)
      bytes += Str("Nest") + Bytes({1, 0, 0, 0});
    return bytes + Str("");
  };
  Nest prototype;
  cSerializable* p = nullptr;
  auto pass = [&](SerialArchive& ar) {
    ar.RegisterPrototype(&prototype);
    ar.SerializeObjectPtr(p);
  };
  EXPECT_EQ(Load(nested(100), pass), 1);
  delete p;
  p = nullptr;
  EXPECT_EQ(Load(nested(SerialArchive::kMaxObjectNesting + 1), pass), -1);
  EXPECT_EQ(p, nullptr);
}

// The save stops where the load would: an object that holds itself fails with -1 instead of
// recursing until the stack runs out, and the deepest nesting a load accepts still saves.
TEST_F(SerialArchiveTest, SavingNestsNoDeeperThanLoading) {
  Nest loop;
  loop.child = &loop;
  int code = 1;
  Save([&](SerialArchive& ar) {
    cSerializable* p = &loop;
    try {
      ar.SerializeObjectPtr(p);
    } catch (int thrown) {
      code = thrown;
    }
  });
  loop.child = nullptr;
  EXPECT_EQ(code, -1);

  Nest root;
  Nest* last = &root;
  for (int i = 1; i < SerialArchive::kMaxObjectNesting; ++i) {
    last->child = new Nest;
    last = static_cast<Nest*>(last->child);
  }
  const std::string bytes = Save([&](SerialArchive& ar) {
    cSerializable* p = &root;
    ar.SerializeObjectPtr(p);
  });
  Nest prototype;
  cSerializable* loaded = nullptr;
  auto load = [&](SerialArchive& ar) {
    ar.RegisterPrototype(&prototype);
    ar.SerializeObjectPtr(loaded);
  };
  EXPECT_EQ(Load(bytes, load), 1);
  EXPECT_NE(loaded, nullptr);
  delete loaded;
}

TEST_F(SerialArchiveTest, AFailedSaveKeepsThePreviousFile) {
  dir.WriteFile("game.sav", "previous");
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  ASSERT_TRUE(buffer->Open("game.sav", 0));
  {
    SerialArchive ar(buffer.Get(), 0, 0);
    uint32_t v = 1;
    ar.SerializeDword(v);
  }
  buffer->MarkFailed();
  EXPECT_FALSE(buffer->Close());
  EXPECT_EQ(dir.ReadFile("game.sav"), "previous");

  // The file takes every value but cannot replace the old one as it closes: the save is not
  // whole, and Close says so.
  ASSERT_TRUE(buffer->Open("game.sav", 0));
  {
    SerialArchive ar(buffer.Get(), 0, 0);
    uint32_t v = 1;
    ar.SerializeDword(v);
  }
  platform::InjectFileFault(platform::FileFaultMode::kFailFromThenOn, 0);
  EXPECT_FALSE(buffer->Close());
  platform::InjectFileFault(platform::FileFaultMode::kNone, 0);
  EXPECT_EQ(dir.ReadFile("game.sav"), "previous");

  ASSERT_TRUE(buffer->Open("game.sav", 0));
  {
    SerialArchive ar(buffer.Get(), 0, 0);
    uint32_t v = 1;
    ar.SerializeDword(v);
  }
  EXPECT_TRUE(buffer->Close());
  EXPECT_EQ(dir.ReadFile("game.sav"), Bytes({1, 0, 0, 0}));
  EXPECT_TRUE(buffer->Close()) << "a buffer that is not open";
}

TEST_F(SerialArchiveTest, ASaveStopsAtItsLimitAndKeepsThePreviousFile) {
  dir.WriteFile("game.sav", "previous");
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  // Writes as many dwords under the limit; answers the code thrown, or 1, and checks that a
  // failed save wrote every dword before the one that did not fit.
  auto save = [&](int64_t limit, int32_t dwords) {
    EXPECT_TRUE(buffer->Open("game.sav", 0));
    buffer->SetSaveLimit(limit);
    int code = 1;
    {
      SerialArchive ar(buffer.Get(), 0, 0);
      uint32_t v = 2;
      try {
        for (int32_t i = 0; i < dwords; ++i)
          ar.SerializeDword(v);
      } catch (int thrown) {
        code = thrown;
      }
    }
    EXPECT_EQ(buffer->Written(), code == 1 ? 4 * dwords : limit / 4 * 4) << limit;
    buffer->Close();
    return code;
  };
  // One byte short: -1 after the first dword, and the old file stays.
  EXPECT_EQ(save(7, 2), -1);
  EXPECT_EQ(dir.ReadFile("game.sav"), "previous");
  // The limit well inside the block, where the values go in without a reservation each.
  EXPECT_EQ(save(1002, 300), -1);
  EXPECT_EQ(dir.ReadFile("game.sav"), "previous");
  // Exactly the size: the save goes through.
  EXPECT_EQ(save(8, 2), 1);
  EXPECT_EQ(dir.ReadFile("game.sav"), Bytes({2, 0, 0, 0, 2, 0, 0, 0}));
}

// Values of a save that spans several blocks of the buffer: strings of 1 to 40,000 characters
// between dwords, about 700 KB in all, and the bytes the file must hold.
std::string SaveManyBlocks(SerialArchive& ar) {
  std::string expected;
  for (uint32_t i = 0; expected.size() < 700000; ++i) {
    uint32_t v = i * 2654435761u;
    ar.SerializeDword(v);
    expected += Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
    std::string text(1 + (i * 7919) % 40000, static_cast<char>('a' + i % 26));
    ar.SerializeString(text);
    expected += Str(text);
  }
  return expected;
}

TEST_F(SerialArchiveTest, ASaveOfManyBlocksWritesEveryByteInOrder) {
  std::string expected;
  const std::string saved = Save([&](SerialArchive& ar) { expected = SaveManyBlocks(ar); });
  ASSERT_GT(expected.size(), 2u * SerialFileBuffer::kSaveBlock);
  EXPECT_TRUE(saved == expected);
}

TEST_F(SerialArchiveTest, AShortWriteOfABlockOrOfTheLastBytesFailsTheSaveAndKeepsThePreviousFile) {
  enum Values { kManyBlocks, kPastOneBlock, kOneString, kSmallValues };
  struct Case {
    rlim_t fileLimit;
    Values values;
    size_t size; // of the one string, or of all small values
    int code;    // thrown by the save, or 1
  };
  const Case cases[] = {
      // The second block's write is short: the call that writes it throws.
      {300000, kManyBlocks, 0, -1},
      // Only the bytes that the closing writes pass the limit: the closing fails.
      {SerialFileBuffer::kSaveBlock + 100, kPastOneBlock, 0, 1},
      // Under 4 KiB: a 64 KiB value waits in the block for the closing; a 300 KiB value is written
      // by the call that makes it; many small values by the one that fills the first block.
      {4096, kOneString, 64 * 1024, 1},
      {4096, kOneString, 300 * 1024, -1},
      {4096, kSmallValues, 600 * 1024, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fileLimit << " " << c.values << " " << c.size);
    dir.WriteFile("game.sav", "previous");
    cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
    buffer->Release();
    bool closed = true;
    int code = 1;
    {
      fixtures::FileSizeLimit limit(c.fileLimit);
      ASSERT_TRUE(buffer->Open("game.sav", 0));
      {
        SerialArchive ar(buffer.Get(), 0, 0);
        try {
          if (c.values == kManyBlocks) {
            SaveManyBlocks(ar);
          } else if (c.values == kPastOneBlock) {
            for (uint32_t v = 0; v < (SerialFileBuffer::kSaveBlock + 5000) / 4; ++v)
              ar.SerializeDword(v);
          } else if (c.values == kOneString) {
            std::string value(c.size, 'x');
            ar.SerializeString(value);
          } else {
            for (uint32_t v = 0; v < c.size / 4; ++v)
              ar.SerializeDword(v);
          }
        } catch (int thrown) {
          code = thrown;
        }
      }
      closed = buffer->Close();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(closed);
    EXPECT_EQ(dir.ReadFile("game.sav"), "previous");
  }
}

// A save into memory, read back from its start by the same buffer: every byte in order and
// the end where the save ended, whether the block grew or the save filled it exactly; a save
// that failed, and a buffer that holds no save into memory, give nothing to read.
TEST_F(SerialArchiveTest, ASaveIntoMemoryReadsBackAsItsBytes) {
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  const auto readBack = [&](const std::string& expected) {
    ASSERT_TRUE(buffer->LoadSavedBytes());
    ASSERT_EQ(buffer->Remaining(), static_cast<int32_t>(expected.size()));
    std::string bytes(expected.size(), '\0');
    SerialArchive ar(buffer.Get(), 1, 0);
    ar.SerializeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(bytes == expected);
    uint8_t past = 0;
    EXPECT_THROW(ar.SerializeByte(past), int);
    buffer->Close();
  };
  // Room made for a tenth of the bytes: the block grows several times.
  buffer->OpenMemorySave(70000);
  std::string expected;
  {
    SerialArchive ar(buffer.Get(), 0, 0);
    expected = SaveManyBlocks(ar);
  }
  EXPECT_EQ(buffer->Written(), static_cast<int64_t>(expected.size()));
  readBack(expected);
  EXPECT_TRUE(dir.ReadFile("out.bin").empty()) << "no file is written";

  // Exactly the room made: the block is full when it turns into the load's data.
  buffer->OpenMemorySave(SerialFileBuffer::kSaveBlock);
  expected.clear();
  {
    SerialArchive ar(buffer.Get(), 0, 0);
    for (uint32_t i = 0; i < SerialFileBuffer::kSaveBlock / 4; ++i) {
      uint32_t v = i * 40503u;
      ar.SerializeDword(v);
      expected += Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
    }
  }
  readBack(expected);
  // Given back for the next load, that block (grown by one, perhaps moved) counts as the bytes it
  // has, never as more: a larger file gets a block of its own.
  const std::string larger(4 * SerialFileBuffer::kSaveBlock, '\x33');
  dir.WriteFile("larger.bin", larger);
  ASSERT_TRUE(buffer->Open("larger.bin", 1));
  std::string read(larger.size(), '\0');
  {
    SerialArchive ar(buffer.Get(), 1, 0);
    ar.SerializeBytes(read.data(), static_cast<int32_t>(read.size()));
  }
  EXPECT_TRUE(read == larger);
  buffer->Close();

  buffer->OpenMemorySave(0);
  buffer->SetSaveLimit(6);
  {
    SerialArchive ar(buffer.Get(), 0, 0);
    uint32_t v = 1;
    ar.SerializeDword(v);
    EXPECT_THROW(ar.SerializeDword(v), int);
  }
  EXPECT_FALSE(buffer->LoadSavedBytes()) << "a failed save";
  dir.WriteFile("in.bin", "bytes");
  ASSERT_TRUE(buffer->Open("in.bin", 1));
  EXPECT_FALSE(buffer->LoadSavedBytes()) << "a file's load";
}

TEST_F(SerialArchiveTest, ALoadAfterALargerOneSeesOnlyItsOwnFile) {
  // The second and third loads may reuse the block of the first: each reads its own bytes and
  // ends where its file ends.
  const std::string large(300000, '\x55');
  std::string text;
  EXPECT_EQ(Load(Str(large), [&](SerialArchive& ar) { ar.SerializeString(text); }), 1);
  EXPECT_EQ(text, large);
  uint32_t value = 0, after = 9;
  EXPECT_EQ(Load(Bytes({4, 3, 2, 1, 7}), [&](SerialArchive& ar) { ar.SerializeDword(value).SerializeDword(after); }),
            -1);
  EXPECT_EQ(value, 0x01020304u);
  EXPECT_EQ(after, 9u);
  // A string record that claims more than the file holds is refused, not filled from the block.
  EXPECT_EQ(Load(Bytes({100, 0, 0, 0, 'a', 'b'}), [&](SerialArchive& ar) { ar.SerializeString(text); }), -1);
  EXPECT_EQ(text, large);
}

TEST_F(SerialArchiveTest, OpeningAMissingFileFails) {
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  EXPECT_FALSE(buffer->Open("missing.sav", 1));
}

} // namespace
