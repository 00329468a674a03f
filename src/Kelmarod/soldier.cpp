// Construction, clearing and the saved form of the soldier part.
#include "Kelmarod/soldier.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "utils/serialarchive.h"

#include <algorithm>

cSoldier::cSoldier() = default;

cSoldier::~cSoldier() { ResetMembers(); }

namespace {

// A rule-table row as its Id + 1, 0 for none; a saved row that the table does not have is damage.
template <typename Row>
void SerializeRow(SerialArchive& archive, Row*& row, const std::unique_ptr<cRefPtr<Row>[]>& rows, int32_t count) {
  uint32_t id = row != nullptr ? static_cast<uint32_t>(row->Id) + 1 : 0;
  archive.SerializeDword(id);
  if (!archive.IsLoading())
    return;
  row = id != 0 ? RowAt(rows, count, static_cast<int32_t>(id - 1)) : nullptr;
  if (id != 0 && row == nullptr)
    throw -10;
}

// An optional text as its byte count with the terminating zero (0 for none), then the bytes.
void SerializeBuffer(SerialArchive& archive, std::unique_ptr<std::string>& text) {
  uint32_t n = text ? static_cast<uint32_t>(text->size()) + 1 : 0;
  archive.SerializeDword(n);
  if (!archive.IsLoading()) {
    if (text)
      archive.SerializeBytes(const_cast<char*>(text->c_str()), static_cast<int32_t>(n));
    return;
  }
  text.reset();
  if (n == 0)
    return;
  if (n > static_cast<uint32_t>(archive.Remaining()))
    throw -1;
  std::string bytes(n, '\0');
  archive.SerializeBytes(bytes.data(), static_cast<int32_t>(n));
  text = std::make_unique<std::string>(bytes.c_str());
}

} // namespace

void SerializeSparseIntArray(SerialArchive& archive, std::unique_ptr<int32_t[]>& array, int32_t& count,
                             int32_t tableCount) {
  if (!archive.IsLoading()) {
    uint32_t k = 0;
    for (int32_t i = 0; array && i < count; ++i)
      k += array[i] != 0 ? 1 : 0;
    archive.SerializeDword(k);
    for (int32_t i = 0; array && i < count; ++i) {
      if (array[i] == 0)
        continue;
      uint32_t index = static_cast<uint32_t>(i);
      archive.SerializeDword(index);
      archive.SerializeDword(array[i]);
    }
    return;
  }
  const int32_t n = std::max(tableCount, 0);
  array = std::make_unique<int32_t[]>(static_cast<size_t>(n));
  count = n;
  uint32_t k = 0;
  archive.SerializeDword(k);
  if (k > static_cast<uint32_t>(archive.Remaining() / 8))
    throw -1;
  for (uint32_t e = 0; e < k; ++e) {
    uint32_t index = 0;
    int32_t value = 0;
    archive.SerializeDword(index);
    archive.SerializeDword(value);
    if (index >= static_cast<uint32_t>(n))
      throw -5;
    array[index] = value;
  }
}

void cSoldier::Serialize(SerialArchive& archive) {
  const bool loading = archive.IsLoading() != 0;
  int32_t version = 1;
  archive.SerializeDword(version);
  if (loading && version < 1)
    throw -10;
  archive.SerializeString(Name);
  archive.SerializeDword(Bodu);
  archive.SerializeDword(Uroven);
  archive.SerializeDword(MaxUroven);
  archive.SerializeDword(Zkusenost);
  archive.SerializeObject(CurrentProps);
  archive.SerializeObject(BaseProps);
  archive.SerializeString(ScriptName);
  SerializeRow(archive, HeroRow, gGame.HeroTypes, gGame.HeroTypeCount);
  archive.SerializeDword(UnitKind);
  archive.SerializeDword(tag);
  SerializeRow(archive, PersonRow, gGame.PersonTypes, gGame.PersonTypeCount);
  archive.SerializeDword(NextManaTime);
  archive.SerializeDword(NextCastTime);

  uint32_t player = OwnerPlayer != nullptr ? static_cast<uint32_t>(OwnerPlayer->ID) + 1 : 0;
  archive.SerializeDword(player);
  uint32_t unit = UnitPtr != nullptr ? UnitPtr->slotIndex + 1 : 0;
  archive.SerializeDword(unit);
  uint32_t town = HomeTown != nullptr ? static_cast<uint32_t>(HomeTown->ID) + 1 : 0;
  archive.SerializeDword(town);
  if (loading) {
    OwnerPlayer = player != 0 ? gGame.PlayerAt(static_cast<int32_t>(player - 1)) : nullptr;
    if (player != 0 && OwnerPlayer == nullptr)
      throw -10;
    if (unit > static_cast<uint32_t>(kUnitTableSlots))
      throw -10;
    UnitPtr = unit != 0 ? &gWorld.objekty.units[unit - 1] : nullptr;
    HomeTown = town != 0 ? RowAt(gGame.Towns, gGame.TownCount, static_cast<int32_t>(town - 1)) : nullptr;
    if (town != 0 && HomeTown == nullptr)
      throw -10;
    HomeTownRef = HomeTown;
  }

  SerializeBuffer(archive, TalkText);
  SerializeBuffer(archive, TalkLine);
  for (uint16_t& part : TalkColour)
    archive.SerializeWord(part);
  archive.SerializePair(TalkOffset[0], TalkOffset[1]);
  archive.SerializePair(ReservedPair[0], ReservedPair[1]);
  for (bool& flag : ReservedFlags)
    archive.SerializeBool(flag);
  archive.SerializeDword(TypAI);
  archive.SerializeObject(Work);
  SerializeSparseIntArray(archive, Perks, PerkCount, gGame.PerkTypeCount);
  int32_t spells = SpellCount;
  SerializeSparseIntArray(archive, SpellActive, spells, gGame.SpellTypeCount);
  spells = SpellCount;
  SerializeSparseIntArray(archive, SpellAvailable, spells, gGame.SpellTypeCount);
  spells = SpellCount;
  SerializeSparseIntArray(archive, SpellSaved, spells, gGame.SpellTypeCount);
  SpellCount = spells;
  archive.SerializeString(Face);
  archive.SerializeDword(FacePos);
  archive.SerializeDword(FaceLen);
  archive.SerializeDword(FaceFps);
  archive.SerializeDword(PendingExperience);
  if (loading) {
    if (version != 1)
      throw -10;
    ResetMembers();
  }
}

cSerializable* cSoldier::CreateInstance() { return CreateScriptInstance<cSoldier>(); }

void cSoldier::ResetMembers() {
  MembersRegistered = false;
  ScriptAutomaticBodkable::ClearMembers();
}

void cSoldier::FreeArrays() {
  Perks.reset();
  SpellActive.reset();
  SpellAvailable.reset();
  SpellSaved.reset();
  PerkCount = SpellCount = 0;
}

void cSoldier::FreeExtraBuffers() {
  TalkText.reset();
  TalkLine.reset();
}

void cSoldier::Clear() {
  HeroRow = nullptr;
  PersonRow = nullptr;
  OwnerPlayer = nullptr;
  UnitPtr = nullptr;
  HomeTown = nullptr;
  HomeTownRef = nullptr;
  FreeExtraBuffers();
  Work.Clear();
  FreeArrays();
}
