// The language text tables: key/text pairs loaded from a language file (keys also bound in the
// global script scope as their slot numbers), and the personal names of units from names.dbf.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

// One personal name and the races it fits: bit r - 1 of the mask stands for race r (1 to 4).
struct sNameEntry {
  char name[32];
  int32_t raceMask;
};

class cLang {
public:
  static constexpr int32_t kSlotCount = 2048;
  // Bytes kept of the part of a line before its first '=' and of a text; the rest of a longer
  // part is dropped.
  static constexpr int32_t kMaxKeyBytes = 255;
  static constexpr int32_t kMaxTextBytes = 2047;

  struct Pair {
    char* key = nullptr;
    char* text = nullptr;
  };

  cLang() = default;
  ~cLang() { Free(); }
  cLang(const cLang&) = delete;
  cLang& operator=(const cLang&) = delete;

  // Adds the pairs of a language file after the filled slots; in fill-in mode only keys not yet
  // in the table, each reported on the debugger output. Then resolves "*key" aliases and
  // rebuilds the name list from DATA/names.dbf. A missing file or a full table is fatal.
  void Load(const char* fileName, bool fillIn);

  // The text of the first slot with the key (byte for byte); null for an unknown key, or
  // "Missing string" when every slot is filled. The first miss of each key is written to
  // mok.log as a line "Missing text:\"key\"", so that a pack's missing texts can be found.
  const char* GetText(const char* key) const;
  // GetText without the report of a miss: for a look-up whose text may be absent by design (an
  // optional prompt, a name that is no key).
  const char* Find(const char* key) const;
  // GetText, but the key itself where GetText gives null.
  const char* GetTextOrKey(const char* key) const;

  // Frees every key and text and the name list.
  void Free();

  // The number of filled slots (they run from slot 0 without gaps).
  int32_t Count() const;
  const Pair& Slot(int32_t index) const { return mPairs[index]; }

  const sNameEntry* Names() const { return mNames; }
  int32_t NameCount() const { return mNameCount; }

private:
  // Stores one pair in the next free slot and binds its key in the global script scope.
  void AddPair(int32_t slot, const char* key, int32_t keyLength, const char* text, int32_t textLength);
  void ResolveAliases();
  void LoadNames();
  void FreeNames();

  Pair mPairs[kSlotCount];
  // The keys whose miss was reported, made at the first miss: without a set to construct, the
  // table is constant-initialised and its 32 KiB of empty slots stay untouched zero pages
  // until a language file fills them.
  mutable std::unique_ptr<std::unordered_set<std::string>> mReportedMisses;
  sNameEntry* mNames = nullptr;
  int32_t mNameCount = 0;
};

// The program's text table.
extern cLang gLang;
