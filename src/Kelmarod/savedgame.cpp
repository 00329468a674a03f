// Saved games: the file around the game object's body, the prototypes a load recreates the
// game's objects from, and the emergency save.
#include "Kelmarod/savedgame.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gamestream.h"
#include "Kelmarod/heroinfo.h"
#include "Kelmarod/house.h"
#include "Kelmarod/notes.h"
#include "Kelmarod/player.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/singleleveldata.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/sproperties.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgraderequest.h"
#include "Kelmarod/userprofile.h"
#include "Kelmarod/work.h"
#include "SGO/efectsctrl.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/personrecords.h"
#include "SGO/reflector.h"
#include "SGO/sgo.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/units.h"
#include "SGO/visualcontroler.h"
#include "ai/globalmapastardata.h"
#include "ai/joincontrol.h"
#include "ai/taccmd.h"
#include "ai/taccmdarea.h"
#include "ai/taccmdform.h"
#include "ai/taccmdmoveto.h"
#include "ai/tacinfo.h"
#include "ai/tacticalgroup.h"
#include "platform/debugoutput.h"
#include "scripting/nativevariable.h"
#include "scripting/prototypes.h"
#include "utils/appservices.h"
#include "utils/serialarchive.h"
#include "utils/shottrajectory.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

template <typename T> std::unique_ptr<cSerializable> Make() { return std::make_unique<T>(); }

// The game library's rows, one list per subsystem, each under the places of the load's order.
// The trigger classes (places 37 to 40, 60 to 64, 85, 86, 89 to 92) come with the natives
// library; the network requests NOC, NSld and NW (73, 74, 80) have no saved form yet.
const SavedGamePrototypeRow kGameStateRows[] = {
    {20, Make<cGameTimer>}, {23, Make<ControlInfo>}, {24, Make<cPlayer>}, {26, Make<sProperties>},
    {52, Make<cTacInfo>},   {84, Make<HeroInfo>},    {87, Make<cNote>},   {88, Make<cNotes>},
    // Profiles and level records that a script keeps in a game value are saved with the game;
    // they load back as copies detached from the profile list.
    {93, Make<cUserProfile>}, {94, Make<SingleLevelData>},
};
const SavedGamePrototypeRow kUnitRows[] = {
    {10, Make<UnitShadowableInfo>}, {11, Make<UCISO>}, {12, Make<UnitMicroOp>}, {13, Make<UnitControlInfo>},
    {14, Make<TimedInfo>},          {15, Make<AICommand>}, {16, Make<cUnit>},   {81, Make<AAOModifA>},
};
const SavedGamePrototypeRow kTownRows[] = {
    {18, Make<cWork>}, {19, Make<cSoldier>}, {21, Make<HouseInfo>},
    {22, Make<cHouse>}, {25, Make<cTown>},   {82, Make<cRestore>},
};
const SavedGamePrototypeRow kShotRows[] = {
    {8, Make<cShot>},
    {9, Make<cPrimyLet>},
    {17, Make<ShotTrajectory>},
    {27, Make<cHoldPositionTrackControler>},
    {28, Make<cNormalTrackControler>},
    {29, Make<cFallDownTrackControler>},
    {30, Make<cBalisticTrackControler>},
    {31, Make<cOrbitingTrackControler>},
    {32, Make<cRandomAirControl>},
    {33, Make<cDirectFly>},
    {34, Make<cDamageArea>},
    {35, Make<cActionControler>},
    {36, Make<cDamageUnit>},
    {46, Make<cCircularReflector>},
    {47, Make<cStaticParametrSource>},
    {48, Make<cTwoFrameParametrSource>},
    {54, Make<cDefaultVC>},
    {55, Make<cDefaultShotVC>},
    {56, Make<cOhnivyDestVC>},
    {57, Make<cArrowVC>},
    {58, Make<cTorpedoVC>},
    {59, Make<cRachejtleVC>},
    {65, Make<cUnitAffector>},
    {66, Make<cAffectorDeployer>},
    {67, Make<cChangeSoldiersStats>},
    {68, Make<cUnitCondition>},
    {69, Make<cInRangeCondition>},
    {70, Make<cConditionalDeployer>},
    {71, Make<cChangeSoldiersProperty>},
    {72, Make<cInRangeConditionEx>},
};
const SavedGamePrototypeRow kComputerPlayerRows[] = {
    {41, Make<cTacCmdNop>},       {42, Make<cTacCmdForm>},       {43, Make<cTacCmdMoveTo>},
    {44, Make<cTacticalGroup>},   {45, Make<cGroupJoinControl>}, {49, Make<cTypedJoinControl>},
    {50, Make<cTacCmdClearArea>}, {51, Make<cTacCmdDefendArea>}, {53, Make<cGlobalMapAStarData>},
};
const SavedGamePrototypeRow kNetworkRequestRows[] = {
    {73, Make<NOC>}, {74, Make<NSld>}, {75, Make<NHL>}, {76, Make<NHV>}, {77, Make<NCH>},
    {78, Make<NHF>}, {79, Make<NU>},   {80, Make<NW>},   {83, Make<NS>},
};

// The failure message of a save or a load, on the debugger output only.
void ReportFailure(const char* text) { platform::DebugOutput(text); }

// After a load failed part way the world is half read: the empty world instead, as after an
// unload, with no players or towns and the game not running.
void LeaveEmptyWorld() {
  gWorld.mapa.UnloadMap();
  gGame.ConsolePlayer = nullptr;
  gGame.Towns.reset();
  gGame.TownCount = 0;
  gGame.Players.reset();
  gGame.PlayerCount = 0;
  gGame.TrackedShot = nullptr;
  gGame.Overlay.Clear();
  gGame.Pause();
  gGame.GameRunning = false;
}

} // namespace

bool SavedGamePrototypeTable::Add(std::span<const SavedGamePrototypeRow> rows) {
  bool all = true;
  for (const SavedGamePrototypeRow& row : rows) {
    auto at = std::lower_bound(mRows.begin(), mRows.end(), row.place,
                               [](const SavedGamePrototypeRow& r, int32_t place) { return r.place < place; });
    if (row.make == nullptr || (at != mRows.end() && at->place == row.place)) {
      all = false;
      continue;
    }
    mRows.insert(at, row);
  }
  return all;
}

SavedGamePrototypeTable& GameLoadPrototypeTable() {
  static SavedGamePrototypeTable table = [] {
    SavedGamePrototypeTable rows;
    for (std::span<const SavedGamePrototypeRow> subsystem :
         {std::span<const SavedGamePrototypeRow>(kGameStateRows), std::span<const SavedGamePrototypeRow>(kUnitRows),
          std::span<const SavedGamePrototypeRow>(kTownRows), std::span<const SavedGamePrototypeRow>(kShotRows),
          std::span<const SavedGamePrototypeRow>(kComputerPlayerRows),
          std::span<const SavedGamePrototypeRow>(kNetworkRequestRows)})
      rows.Add(subsystem);
    return rows;
  }();
  return table;
}

SavedGamePrototypes::SavedGamePrototypes() {
  for (const SavedGamePrototypeRow& row : GameLoadPrototypeTable().Rows())
    mObjects.push_back(row.make());
}

SavedGamePrototypes::~SavedGamePrototypes() {
  // Reverse order of construction.
  while (!mObjects.empty())
    mObjects.pop_back();
}

const SavedGamePrototypes& SavedGamePrototypes::ForLoads() {
  // Kept to the end of the process and not destroyed at its exit, where the statics that the
  // objects' destructors may reach could already be gone.
  static SavedGamePrototypes* kept = nullptr;
  static size_t keptRows = 0;
  const size_t rows = GameLoadPrototypeTable().Rows().size();
  if (kept == nullptr || keptRows != rows) {
    delete kept;
    kept = new SavedGamePrototypes;
    keptRows = rows;
  }
  return *kept;
}

void SavedGamePrototypes::Register(SerialArchive& archive) const {
  archive.RegisterPrototype(&gGame);
  archive.RegisterPrototype(&gGame.Timers);
  archive.RegisterPrototype(&gWorld.mapa);
  archive.RegisterPrototype(&gWorld.zoom);
  archive.RegisterPrototype(&gGame.Overlay);
  archive.RegisterPrototype(&gGame.Groups[0]);
  archive.RegisterPrototype(&gWorld.shots);
  for (const std::unique_ptr<cSerializable>& object : mObjects)
    archive.RegisterPrototype(object.get());
  RegisterScriptPrototypes(archive);
}

namespace {

// Writes the running game through the opened buffer; false when a value failed.
bool SaveGameInto(SerialFileBuffer& buffer) {
  SerialArchive archive(&buffer, 0, 0);
  try {
    archive.SerializeObject(gGame);
    return true;
  } catch (int) {
    // A file buffer then drops its temporary file; the previous save stays whole.
    buffer.MarkFailed();
    return false;
  }
}

} // namespace

bool WriteSavedGame(const std::string& path) {
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  if (!buffer->Open(path, 0)) {
    buffer->Close();
    return false;
  }
  const bool written = SaveGameInto(*buffer);
  if (!buffer->Close() || !written) {
    ReportFailure("Map save failed\n");
    return false;
  }
  return true;
}

namespace {

// The running game kept in memory, as its saved bytes, while a load reads another over it:
// made once the file's root has been accepted, read back when the file breaks off part way.
class RunningGameKeeper {
public:
  // Room for about expectedBytes is made at once: the file being read is about the size of
  // the game it replaces.
  explicit RunningGameKeeper(size_t expectedBytes) : mBuffer(AdoptRef(new SerialFileBuffer)) {
    if (!gGame.GameRunning)
      return;
    mBuffer->OpenMemorySave(expectedBytes);
    mKept = SaveGameInto(*mBuffer);
  }
  RunningGameKeeper(const RunningGameKeeper&) = delete;
  RunningGameKeeper& operator=(const RunningGameKeeper&) = delete;
  // Brings the kept game back, once; false when there was none or it does not read.
  bool Restore();

private:
  cRefPtr<SerialFileBuffer> mBuffer;
  bool mKept = false;
};

// How a read of a game file ended.
enum class GameFileRead { kRead, kFailed };

// Reads the opened buffer into the game. With a keeper to fill, the running game is kept once
// the root is accepted, before the body replaces it; replaced tells whether a failure came after
// the world was replaced.
GameFileRead ReadGameFrom(SerialFileBuffer& buffer, std::optional<RunningGameKeeper>* keeper, bool* replaced);

bool RunningGameKeeper::Restore() {
  const bool kept = mKept && mBuffer->LoadSavedBytes();
  mKept = false;
  return kept && ReadGameFrom(*mBuffer, nullptr, nullptr) == GameFileRead::kRead;
}

} // namespace

bool ReadSavedGame(const std::string& path) {
  // A file that breaks off after the game's body began has replaced the world: the running
  // game, kept before, comes back, so that a refused file changes nothing.
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  if (!buffer->Open(path, 1)) {
    buffer->Close();
    return false;
  }
  std::optional<RunningGameKeeper> keeper;
  bool replaced = false;
  const GameFileRead read = ReadGameFrom(*buffer, &keeper, &replaced);
  if (read != GameFileRead::kFailed)
    return read == GameFileRead::kRead;
  ReportFailure("Map load failed\n");
  if (replaced && keeper && keeper->Restore())
    gWorld.cachedViewPosition[0] -= 9999;
  return false;
}

namespace {

GameFileRead ReadGameFrom(SerialFileBuffer& buffer, std::optional<RunningGameKeeper>* keeper, bool* replaced) {
  const size_t bytes = static_cast<size_t>(std::max(buffer.Remaining(), 0));
  bool read = false;
  // Whether this load reached the game's body: only then can a failure have replaced the world.
  bool enteredBody = false;
  {
    SerialArchive archive(&buffer, 1, 0);
    SavedGamePrototypes::ForLoads().Register(archive);
    try {
      // The root is read into the live game object in place. The name is compared here rather
      // than through the archive's embedded-object read, whose failure path would clear the game
      // even when the file was refused before the body began.
      std::string root;
      archive.SerializeString(root);
      if (root != gGame.GetTypeName())
        throw -2;
      if (keeper != nullptr)
        keeper->emplace(bytes);
      enteredBody = true;
      gGame.Serialize(archive);
      read = true;
    } catch (int) {
      if (enteredBody && GameLoadReplacedWorld()) {
        LeaveEmptyWorld();
        if (replaced != nullptr)
          *replaced = true;
      }
    }
  }
  buffer.Close();
  if (!read)
    return GameFileRead::kFailed;
  // The draw list sees a changed view and rebuilds its cells on the next frame.
  gWorld.cachedViewPosition[0] -= 9999;
  return GameFileRead::kRead;
}

} // namespace

void InstallEmergencySaver() {
  SetEmergencySaver({[] { return gGame.GameRunning; },
                     [](const char* fileName) {
                       if (auto* profile = dynamic_cast<cUserProfile*>(gScriptFileGlobals.Profil.Get()))
                         profile->SaveGame(fileName);
                     }});
}
