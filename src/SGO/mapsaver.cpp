// Saving the map into its object and terrain files. Each file is written under a temporary
// name and replaces the old one only when every write went through, so a failed save keeps the
// previous map whole.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/mapbytes.h"
#include "SGO/mapfile.h"
#include "SGO/sgo.h"
#include "platform/files.h"
#include "platform/runtimerandom.h"
#include "utils/appservices.h"
#include "utils/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using FileBytes = mapfile::ByteWriter;

// Creates the file (fatal when it cannot be), writes the bytes and closes it; false with the
// old file kept when a write or the close failed.
bool WriteMapFile(const std::string& name, const FileBytes& bytes, const char* createFailure) {
  FILE* file = OpenFileLogged(name.c_str(), "wb");
  if (file == nullptr) {
    char text[600];
    std::snprintf(text, sizeof text, createFailure, name.c_str());
    FatalError(text);
    return false;
  }
  const auto& data = bytes.Bytes();
  const bool written =
      std::fwrite(data.data(), 1, data.size(), file) == data.size() && std::fflush(file) == 0;
  if (!written)
    platform::AbandonFile(file);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    LogPrintf("mok.log", "Zapis mapy %s selhal, puvodni soubor zustava\n", name.c_str());
    return false;
  }
  return true;
}

int32_t SaverRaceId(const cRaceType* race) { return race != nullptr ? race->Id : 0; }

} // namespace

bool cMapa::SaveMapFiles(const std::string& terrainFile, const std::string& objectFile) {
  // Ordinals of the buildings and soldiers in slot order.
  std::vector<int32_t> ordinal(cObjekty::kFirstProbeSlot, 0);
  std::vector<int32_t> buildings, soldiers;
  for (int32_t slot = 0; slot < cObjekty::kFirstProbeSlot; ++slot) {
    const cUnit& unit = gWorld.objekty.units[slot];
    if (!unit.IsAlive())
      continue;
    if (unit.soldier != nullptr) {
      soldiers.push_back(slot);
      ordinal[static_cast<size_t>(slot)] = static_cast<int32_t>(soldiers.size());
    } else if (unit.building != nullptr) {
      buildings.push_back(slot);
      ordinal[static_cast<size_t>(slot)] = static_cast<int32_t>(buildings.size());
    }
  }

  FileBytes objects;
  objects.F64(mapfile::kObjectVersion);
  const int32_t players = std::max(gGame.PlayerCount - 1, 0);
  objects.U32(static_cast<uint32_t>(players)).U32(mapfile::kSavedPlayerSize);
  for (int32_t i = 1; i <= players; ++i) {
    const cPlayer* p = gGame.Players[i].Get();
    objects.U8(p->InUse).Name(p->Name).I32(SaverRaceId(p->Race)).U8(p->Control.flag);
    objects.I32(p->Povaha).I32(p->Penize);
    objects.U8(p->Colour[0]).U8(p->Colour[1]).U8(p->Colour[2]).U8(p->Colour[3]);
  }
  const int32_t towns = std::max(gGame.TownCount - 1, 0);
  objects.U32(static_cast<uint32_t>(towns)).U32(mapfile::kSavedTownSize);
  for (int32_t i = 1; i <= towns; ++i) {
    const cTown* t = gGame.Towns[i].Get();
    const cUnit* hall = t->TownHall.Get();
    const int32_t hallOrdinal =
        hall != nullptr && hall->IsAlive() && hall->building != nullptr ? ordinal[hall->slotIndex] : 0;
    objects.U8(t->Present).Name(t->Name).I32(SaverRaceId(t->RaceRow)).I32(t->OwnerPlayer != nullptr ? t->OwnerPlayer->ID : 0);
    objects.I32(hallOrdinal).I32(t->PocetLidi).I32(t->DuveraLidu).I32(t->ixUsedlost);
  }
  objects.U32(static_cast<uint32_t>(buildings.size())).U32(mapfile::kSavedBuildingSize);
  for (int32_t slot : buildings) {
    const cUnit& unit = gWorld.objekty.units[slot];
    const cHouse& house = *unit.building;
    const cTown* town = house.info[0].town;
    objects.U8(1).I32(house.buildingType != nullptr ? house.buildingType->Id : 0);
    objects.I32(unit.animation != nullptr ? unit.animation->id : 0).I32(town != nullptr ? town->ID : 0);
    objects.I32(unit.cellX).I32(unit.cellY).U8(house.info[0].buildPercent);
  }
  objects.U32(static_cast<uint32_t>(soldiers.size())).U32(mapfile::kSavedSoldierSize);
  for (int32_t slot : soldiers) {
    const cUnit& unit = gWorld.objekty.units[slot];
    const cSoldier& soldier = *unit.soldier;
    const cPersonType* type = soldier.PersonRow;
    const sObjectDefinition* firstAnimation = type != nullptr ? type->AnimGroups[0].defs[0] : nullptr;
    objects.U8(1)
        .I32(type != nullptr ? type->Id : 0)
        .I32(soldier.OwnerPlayer != nullptr ? soldier.OwnerPlayer->ID : 0);
    objects.I32(firstAnimation != nullptr ? firstAnimation->id : 0).I32(unit.cellX).I32(unit.cellY);
    objects.Name(soldier.Name);
    const int32_t* base = soldier.BaseProps.properties;
    // The soldier value of the map record is kept in the soldier's tag.
    objects.I32(base[0]).I32(base[1]).I32(base[2]).I32(soldier.tag);
  }
  if (!WriteMapFile(objectFile, objects, "Nemohu zalozit soubor %s "))
    return false;

  // A deposit's amount goes where the loader reads it: in the reference word of the plain cell
  // before its thing's anchor (a deposit at the map's left edge, or one behind a unit, a thing or
  // a wall, has no such cell and keeps no amount). -1: no deposit's cell.
  std::vector<int32_t> depositAmount(static_cast<size_t>(W) * static_cast<size_t>(H), -1);
  for (int32_t i = 1; i <= depositCount && i < kDeposits; ++i) {
    const sDeposit& deposit = deposits[i];
    if (deposit.x < 1 || deposit.x >= W || deposit.y < 0 || deposit.y >= H)
      continue;
    const int32_t thing = Cell(deposit.x, deposit.y).contents.thing;
    const int32_t amount = thing == mapfile::kMoneyDeposit ? deposit.firstAmount : thing == mapfile::kRawDeposit ? deposit.secondAmount : 0;
    depositAmount[static_cast<size_t>(deposit.y) * static_cast<size_t>(W) + static_cast<size_t>(deposit.x - 1)] =
        std::clamp(amount, 0, 65535);
  }

  FileBytes terrain;
  terrain.F64(mapfile::kTerrainVersion).I32(W).I32(H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const MapCell& cell = Cell(x, y);
      const int32_t random = RuntimeRand() % 8;
      terrain.U16(mapfile::MakeGroundWord(mapfile::TerrainCodeOfType(cell.terrainType), cell.variant,
                                          cell.terrain.height, random));
      const int32_t occupant = cell.contents.occupant;
      const cUnit* unit = occupant != 0 ? &gWorld.objekty.units[std::abs(occupant)] : nullptr;
      uint16_t content = mapfile::kPlain;
      uint16_t reference = 0;
      const bool placedUnit = unit != nullptr && (unit->building != nullptr || unit->soldier != nullptr);
      const bool thing = occupant == 0 && cell.contents.thing != 0;
      // A cell holds one of an anchor, a wall, a part and a plain value. A wall goes before a
      // part, which the loader makes again from its anchor (the part of a unit it ignores).
      if (placedUnit && occupant > 0) {
        content = static_cast<uint16_t>((unit->soldier != nullptr ? 0x4000 : 0x2000) | mapfile::kAnchor);
        reference = static_cast<uint16_t>(ordinal[static_cast<size_t>(occupant)]);
      } else if (thing && cell.contents.thing > 0) {
        content = mapfile::kAnchor;
        reference = static_cast<uint16_t>(cell.contents.thing);
      } else if (cell.wallTexture != 0) {
        content = mapfile::kWall;
        reference = cell.wallTexture;
      } else if (placedUnit) {
        content = static_cast<uint16_t>((unit->soldier != nullptr ? 0x4000 : 0x2000) | mapfile::kPart);
        reference = static_cast<uint16_t>(ordinal[static_cast<size_t>(-occupant)]);
      } else if (thing) {
        content = mapfile::kAnchor;
        reference = static_cast<uint16_t>(cell.contents.thing);
      } else {
        // The cell before a deposit holds its amount; any other plain cell its first two wall
        // lights, as the loader reads them.
        const int32_t amount =
            depositAmount[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)];
        reference = amount >= 0 ? static_cast<uint16_t>(amount)
                                : static_cast<uint16_t>(cell.wallLight[0] | cell.wallLight[1] << 8);
      }
      // The anchor offsets go in whatever the kind, each o / 8 + 8 taken mod 16.
      content = static_cast<uint16_t>(content | ((cell.contents.thingRow / 8 + 8) & 15) << 5 |
                                      ((cell.contents.thingColumn / 8 + 8) & 15) << 9);
      terrain.U16(content).U16(reference);
    }
  const int32_t viewWidth = gWorld.viewRects[0][2] - gWorld.viewRects[0][0];
  const int32_t viewHeight = gWorld.viewRects[0][3] - gWorld.viewRects[0][1];
  terrain.I32(gWorld.viewOrigin[0] - 5 + viewWidth / 2).I32(gWorld.viewOrigin[1] + viewHeight / 2);
  return WriteMapFile(terrainFile, terrain, "Nemohu zalozit mapu %s ");
}
