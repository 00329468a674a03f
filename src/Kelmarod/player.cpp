// The player record: its construction and release, and the saved forms of the control info and
// the building position generator that it embeds.
#include "Kelmarod/player.h"

#include "Kelmarod/game.h"
#include "Kelmarod/town.h"
#include "utils/serialarchive.h"

void ControlInfo::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version >= 1) {
    bool computer = flag != 0;
    archive.SerializeBool(computer);
    flag = computer ? 1 : 0;
    word = 0;
  }
  if (version != 1)
    throw -10;
}

namespace {

// Index + 1 of an entry of one of the game's arrays, 0 for none.
int32_t PlayerNumber(const cPlayer* player) { return player != nullptr ? player->ID + 1 : 0; }
int32_t TownNumber(const cTown* town) { return town != nullptr ? town->ID + 1 : 0; }

// The entry that a saved number names; a number outside the array marks a damaged file.
cPlayer* PlayerOfNumber(int32_t number) {
  if (number == 0)
    return nullptr;
  if (number < 1 || number > cGame::kPlayerSlots)
    throw -1;
  return gGame.PlayerAt(number - 1);
}
cTown* TownOfNumber(int32_t number) {
  if (number == 0)
    return nullptr;
  if (!gGame.Towns || number < 1 || number > gGame.TownCount)
    throw -1;
  return gGame.Towns[number - 1].Get();
}

} // namespace

void BuildingPositionGenerator::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
  archive.SerializeDword(type);
  archive.SerializePair(centre.x, centre.y);
  archive.SerializeDword(ringSize);
  archive.SerializePair(ringStart.x, ringStart.y);
  archive.SerializePair(foundSite.x, foundSite.y);
  int32_t playerNumber = PlayerNumber(player);
  int32_t townNumber = TownNumber(town);
  archive.SerializeDword(playerNumber);
  archive.SerializeDword(townNumber);
  if (archive.IsLoading()) {
    player = PlayerOfNumber(playerNumber);
    town = TownOfNumber(townNumber);
  }
  archive.SerializeDword(startSide);
  archive.SerializeBool(turning);
}

void ComputerPlayerState::Reset() {
  std::string kept[3] = {std::move(texts[0]), std::move(texts[1]), std::move(texts[2])};
  *this = ComputerPlayerState();
  for (int i = 0; i < 3; ++i)
    texts[i] = std::move(kept[i]);
}

void ResearchStateArray::Allocate(int32_t rows) {
  count = rows > 0 ? rows : 0;
  states = std::make_unique<int8_t[]>(static_cast<size_t>(count));
}

cPlayer::cPlayer() {
  // The setup's own starting values are 1 and 10; until it runs these two are 0.
  AIEnabled = 0;
  BuildingDefence = 0;
  SetupTables();
  // The grids are clear from their initialisers; the setup clears them again.
  MaxUnitsCount = 200;
  MaxWorkersCount = 40;
  MaxHousesCount = 50;
  MaskaRasyVerbovanychHrdinu = 65535;
  TuningInt = 0;
  // The map the setup made is not kept: a new player has no stored heroes.
  StoredHeroes.reset();
  LimitA = 15;
  LimitB = 0;
  CounterPair[0] = CounterPair[1] = 16383;
}

cPlayer::~cPlayer() = default;

cSerializable* cPlayer::CreateInstance() { return CreateScriptInstance<cPlayer>(); }

void cPlayer::FreeTables() {
  BuildStates.Free();
  PersonStates.Free();
  ItemStates.Free();
  SpellStates.Free();
  UpgradeStates.Free();
  PersonTypeRecords.reset();
  PersonTypeRecordCount = 0;
  PersonRanking.clear();
  StoredHeroes.reset();
}
