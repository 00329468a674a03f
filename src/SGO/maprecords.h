// The building and soldier records of a map's object file made into units while the map is
// loaded: each cell that refers to a record creates its unit with the record's values.
#pragma once

#include <cstdint>

class cUnit;
namespace mapfile {
class MapObjectFile;
}

class MapRecordLoader {
public:
  explicit MapRecordLoader(const mapfile::MapObjectFile& file) : mFile(file) {}

  // The building of the record with the ordinal at the cell; null for a record that is not
  // valid, names no town (other than type 89), a type, town or owner the game does not have,
  // or when no slot is free.
  cUnit* CreateBuilding(uint32_t ordinal, int32_t x, int32_t y);
  // The soldier of the record, skipped like a building record, and also when the record's cell
  // is not the referring cell.
  cUnit* CreateSoldier(uint32_t ordinal, int32_t x, int32_t y);

private:
  // The next name of the name list for a race, after the last one taken during this load; the
  // list is searched one cycle at most. False when no name fits.
  bool NextListedName(int32_t raceId, const char*& name);

  const mapfile::MapObjectFile& mFile;
  int32_t mLastName = -1;
};
