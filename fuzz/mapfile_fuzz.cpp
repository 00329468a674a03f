// Map files as LoadMap reads them: the input is the object file (".sav"), the separator line
// and the terrain file (".map"). A pair that loads gives a world of the file's size in which
// every thing names a definition with a footprint; saved, it loads again, and saved once more
// it gives the same bytes.
#include "endworld.h"
#include "fuzzsupport.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "ai/globalmapastardata.h"
#include "soldiertables.h"

#include <cstdlib>
#include <string>

namespace mapfile_fuzz {

namespace {

// The definitions the seeds' things name: a tree-like thing, a gate and the two deposits.
void DefineThings() {
  struct Row {
    int id, kind, rows, cells;
  };
  for (const Row& row : {Row{232, 0, 1, 1}, Row{233, 0, 1, 1}, Row{300, 4, 2, 3}, Row{301, 5, 3, 1}}) {
    sObjectDefinition& d = gWorld.objekty.definitions[row.id];
    d.id = row.id;
    d.kind = row.kind;
    d.Size_LT = static_cast<int8_t>(row.rows);
    d.Size_RT = static_cast<int8_t>(row.cells);
  }
  // The person rows of the navigation's two probes, a walker and a sailor standing on one cell,
  // so that the load builds its routes as the game does rather than pair by pair.
  fuzz::MakeSoldierRows(gGame.PersonTypes, gGame.PersonTypeCount, fuzz::kSoldierPersons);
  sObjectDefinition& look = gWorld.objekty.definitions[900];
  look.id = 900;
  look.kind = 3;
  look.Size_LT = look.Size_RT = 1;
  for (int32_t id : {cGlobalMapAStarData::kLandProbeType, cGlobalMapAStarData::kWaterProbeType}) {
    cPersonType& row = *gGame.PersonTypes[id];
    row.Sea_unit = id == cGlobalMapAStarData::kWaterProbeType;
    row.AnimGroups[kAnimStand].defs[0] = &look;
  }
}

bool Load(const char* terrain, const char* object) {
  return !fuzz::RunGuarded([&] { gWorld.mapa.LoadMapFiles(terrain, object, "f.nav", -1); });
}

// The input's pair loaded; a pair that loads is saved, loaded and saved again.
void LoadTwice(const fuzz::InputPair& input) {
  fuzz::WriteFile("f.sav", input.first);
  if (input.hasSecond)
    fuzz::WriteFile("f.map", input.second);
  else
    fuzz::RemoveFile("f.map");
  // Each input's terrain file is newer than the last input's navigation file: without this the
  // loader would ask whether to regenerate it.
  fuzz::RemoveFile("f.nav");
  if (!Load("f.map", "f.sav"))
    return;

  cMapa& map = gWorld.mapa;
  MOK_FUZZ_CHECK(map.W > 0 && map.W <= 512 && map.H > 0 && map.H <= 515);
  MOK_FUZZ_CHECK(gGame.PlayerCount >= 1 && gGame.PlayerCount <= 16 && gGame.ConsolePlayer != nullptr);
  MOK_FUZZ_CHECK(map.depositCount >= 0 && map.depositCount < cMapa::kDeposits);
  for (int32_t x = 0; x < map.W; ++x)
    for (int32_t y = 0; y < map.H; ++y) {
      const int32_t v = std::abs(map.Cell(x, y).contents.thing);
      MOK_FUZZ_CHECK(v == 0 || (v < cObjekty::kDefinitions && gWorld.objekty.definitions[v].id == v));
      MOK_FUZZ_CHECK(map.Cell(x, y).terrainType >= 1 && map.Cell(x, y).terrainType <= 15);
    }

  const int32_t w = map.W, h = map.H;
  MOK_FUZZ_CHECK(map.SaveMapFiles("g.map", "g.sav"));
  MOK_FUZZ_CHECK(Load("g.map", "g.sav"));
  MOK_FUZZ_CHECK(map.W == w && map.H == h);
  MOK_FUZZ_CHECK(map.SaveMapFiles("h.map", "h.sav"));
  MOK_FUZZ_CHECK(fuzz::ReadFile("g.sav") == fuzz::ReadFile("h.sav"));
  MOK_FUZZ_CHECK(fuzz::ReadFile("g.map") == fuzz::ReadFile("h.map"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  RegisterGameTimerCallbacks(gGame.Timers);
  gWorld.mapa.InitMapWorkBuffers();
  DefineThings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  if (!gWorld.mapa.BuildAreaGrid) {
    RegisterGameTimerCallbacks(gGame.Timers);
    gWorld.mapa.InitMapWorkBuffers();
    DefineThings();
  }
  LoadTwice(fuzz::SplitInput(data, size));
  fuzz::EndWorld();
  return 0;
}

}  // namespace mapfile_fuzz
