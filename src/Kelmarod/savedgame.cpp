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

#include <memory>
#include <vector>

namespace {

template <typename T> std::unique_ptr<cSerializable> Make() { return std::make_unique<T>(); }

using Factory = std::unique_ptr<cSerializable> (*)();

// The default objects of a game load, in registration order. The trigger classes and the
// network requests NOC, NSld, NHL, NHV and NW have no persistent form yet and are not here.
const Factory kPrototypeFactories[] = {
    Make<cShot>,
    Make<cPrimyLet>,
    Make<UnitShadowableInfo>,
    Make<UCISO>,
    Make<UnitMicroOp>,
    Make<UnitControlInfo>,
    Make<TimedInfo>,
    Make<AICommand>,
    Make<cUnit>,
    Make<ShotTrajectory>,
    Make<cWork>,
    Make<cSoldier>,
    Make<cGameTimer>,
    Make<HouseInfo>,
    Make<cHouse>,
    Make<ControlInfo>,
    Make<cPlayer>,
    Make<cTown>,
    Make<sProperties>,
    Make<cHoldPositionTrackControler>,
    Make<cNormalTrackControler>,
    Make<cFallDownTrackControler>,
    Make<cBalisticTrackControler>,
    Make<cOrbitingTrackControler>,
    Make<cRandomAirControl>,
    Make<cDirectFly>,
    Make<cDamageArea>,
    Make<cActionControler>,
    Make<cDamageUnit>,
    Make<cTacCmdNop>,
    Make<cTacCmdForm>,
    Make<cTacCmdMoveTo>,
    Make<cTacticalGroup>,
    Make<cGroupJoinControl>,
    Make<cCircularReflector>,
    Make<cStaticParametrSource>,
    Make<cTwoFrameParametrSource>,
    Make<cTypedJoinControl>,
    Make<cTacCmdClearArea>,
    Make<cTacCmdDefendArea>,
    Make<cTacInfo>,
    Make<cGlobalMapAStarData>,
    Make<cDefaultVC>,
    Make<cDefaultShotVC>,
    Make<cOhnivyDestVC>,
    Make<cArrowVC>,
    Make<cTorpedoVC>,
    Make<cRachejtleVC>,
    Make<cUnitAffector>,
    Make<cAffectorDeployer>,
    Make<cChangeSoldiersStats>,
    Make<cUnitCondition>,
    Make<cInRangeCondition>,
    Make<cConditionalDeployer>,
    Make<cChangeSoldiersProperty>,
    Make<cInRangeConditionEx>,
    Make<NCH>,
    Make<NHF>,
    Make<NU>,
    Make<AAOModifA>,
    Make<cRestore>,
    Make<NS>,
    Make<HeroInfo>,
    Make<cNote>,
    Make<cNotes>,
    // Profiles and level records that a script keeps in a game value are saved with the game;
    // they load back as copies detached from the profile list.
    Make<cUserProfile>,
    Make<SingleLevelData>,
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

struct SavedGamePrototypes::Rows {
  std::vector<std::unique_ptr<cSerializable>> objects;
};

SavedGamePrototypes::SavedGamePrototypes() : mRows(new Rows) {
  for (Factory make : kPrototypeFactories)
    mRows->objects.push_back(make());
}

SavedGamePrototypes::~SavedGamePrototypes() {
  // Reverse order of construction.
  while (!mRows->objects.empty())
    mRows->objects.pop_back();
  delete mRows;
}

void SavedGamePrototypes::Register(SerialArchive& archive) const {
  archive.RegisterPrototype(&gGame);
  archive.RegisterPrototype(&gGame.Timers);
  archive.RegisterPrototype(&gWorld.mapa);
  archive.RegisterPrototype(&gWorld.zoom);
  archive.RegisterPrototype(&gGame.Overlay);
  archive.RegisterPrototype(&gGame.Groups[0]);
  archive.RegisterPrototype(&gWorld.shots);
  for (const std::unique_ptr<cSerializable>& object : mRows->objects)
    archive.RegisterPrototype(object.get());
  RegisterScriptPrototypes(archive);
}

bool WriteSavedGame(const std::string& path) {
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  if (!buffer->Open(path, 0)) {
    buffer->Close();
    return false;
  }
  bool written = false;
  {
    SerialArchive archive(buffer.Get(), 0, 0);
    try {
      archive.SerializeObject(gGame);
      written = true;
    } catch (int) {
      // The temporary file is dropped; the previous save stays whole.
      buffer->MarkFailed();
    }
  }
  if (!buffer->Close() || !written) {
    ReportFailure("Map save failed\n");
    return false;
  }
  return true;
}

bool ReadSavedGame(const std::string& path) {
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  if (!buffer->Open(path, 1)) {
    buffer->Close();
    return false;
  }
  bool read = false;
  {
    SerialArchive archive(buffer.Get(), 1, 0);
    std::unique_ptr<SavedGamePrototypes> prototypes = std::make_unique<SavedGamePrototypes>();
    prototypes->Register(archive);
    try {
      // The root is read into the live game object in place. The name is compared here rather
      // than through the archive's embedded-object read, whose failure path would clear the game
      // even when the file was refused before the body began.
      std::string root;
      archive.SerializeString(root);
      if (root != gGame.GetTypeName())
        throw -2;
      gGame.Serialize(archive);
      read = true;
    } catch (int) {
      if (GameLoadReplacedWorld())
        LeaveEmptyWorld();
    }
  }
  buffer->Close();
  if (!read) {
    ReportFailure("Map load failed\n");
    return false;
  }
  // The draw list sees a changed view and rebuilds its cells on the next frame.
  gWorld.cachedViewPosition[0] -= 9999;
  return true;
}

void InstallEmergencySaver() {
  SetEmergencySaver({[] { return gGame.GameRunning; },
                     [](const char* fileName) {
                       if (auto* profile = dynamic_cast<cUserProfile*>(gScriptFileGlobals.Profil.Get()))
                         profile->SaveGame(fileName);
                     }});
}
