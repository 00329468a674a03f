// The natives library's install.
#include "natives/install.h"

#include "Kelmarod/gamestream.h"
#include "Kelmarod/notes.h"
#include "Kelmarod/savedgame.h"
#include "SGO/littlemap2.h"
#include "SGO/maphooks.h"
#include "SGO/worldframe.h"
#include "SGO/worldservices.h"
#include "natives/reports.h"
#include "natives/searchtriggers.h"
#include "natives/triggerkinds.h"
#include "scripting/nativevariable.h"
#include "utils/serialarchive.h"

namespace {

// A special object of the map: a trigger that calls "ViewSpecObj" of the mission's script once
// a unit of the player comes within sight of the object's cell.
void AddSpecialObjectTrigger(int32_t x, int32_t y, int32_t player) {
  cRefPtr<UnitsPlayerSeePoint> trigger = AdoptRef(new UnitsPlayerSeePoint);
  trigger->player = player;
  trigger->x = x;
  trigger->y = y;
  trigger->id = 0;
  trigger->flags = 0;
  trigger->count = 1;
  trigger->fullCall = false;
  trigger->function = "ViewSpecObj";
  trigger->scriptFile = gScriptFileGlobals.ScriptFile + ".scr";
  gTriggerManager.Add(trigger);
}

// A report of the game; a caller that plays a sound of its own posts it with the sound channel
// off for that one post.
void PostGameReport(int32_t report, int32_t x, int32_t y, bool withSound) {
  const bool hasPosition = x != -1 || y != -1;
  const uint32_t sounds = gGameReports.soundMask;
  if (!withSound)
    gGameReports.soundMask = 0;
  gGameReports.Post(report, hasPosition, x, y, 0, 0, 0);
  gGameReports.soundMask = sounds;
}

} // namespace

void InstallNatives() {
  gMapLoadHooks.addSpecialObjectTrigger = &AddSpecialObjectTrigger;
  gMapUnloadHooks.clearTriggers = [] { gTriggerManager.Clear(); };
  gMapUnloadHooks.clearTriggerQueue = [] { gTriggerManager.ClearCleanupPending(); };
  gNoteServices.findTrigger = [](uint32_t id) { return gTriggerManager.Find(id); };
  gNoteServices.triggerId = [](const Trigger* trigger) { return trigger != nullptr ? trigger->id : 0u; };
  gWorldServices.unitDestroyed = [](cUnit& unit) { gTriggerManager.OnUnitDestroyed(unit); };
  gWorldServices.soldierCreated = [](cUnit& unit) { gTriggerManager.OnSoldierCreated(unit); };
  gWorldServices.postReport = &PostGameReport;
  gWorldFrameHooks.updateReports = [] { gGameReports.Update(); };
  gMinimapServices.drawReportMarks = [](int32_t left, int32_t top, int32_t width, int32_t height) {
    gGameReports.DrawMinimapMarks(left, top, width, height);
  };
  gMapUnloadHooks.clearReports = [] { gGameReports.Clear(); };
  gGameStreamServices.serializeTriggerManager = [](SerialArchive& archive) { archive.SerializeObject(gTriggerManager); };
  gGameStreamServices.serializeTriggerResults = [](SerialArchive& archive) { SerializeSearchResults(archive, gTriggerManager); };
  // A second install finds the places taken and leaves them.
  GameLoadPrototypeTable().Add(TriggerPrototypeRows());
}
