// The natives library's install.
#include "natives/install.h"

#include "Kelmarod/gamestream.h"
#include "Kelmarod/notes.h"
#include "Kelmarod/savedgame.h"
#include "SGO/maphooks.h"
#include "SGO/worldservices.h"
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

} // namespace

void InstallNatives() {
  gMapLoadHooks.addSpecialObjectTrigger = &AddSpecialObjectTrigger;
  gMapUnloadHooks.clearTriggers = [] { gTriggerManager.Clear(); };
  gMapUnloadHooks.clearTriggerQueue = [] { gTriggerManager.ClearCleanupPending(); };
  gNoteServices.findTrigger = [](uint32_t id) { return gTriggerManager.Find(id); };
  gNoteServices.triggerId = [](const Trigger* trigger) { return trigger != nullptr ? trigger->id : 0u; };
  gWorldServices.unitDestroyed = [](cUnit& unit) { gTriggerManager.OnUnitDestroyed(unit); };
  gWorldServices.soldierCreated = [](cUnit& unit) { gTriggerManager.OnSoldierCreated(unit); };
  gGameStreamServices.serializeTriggerManager = [](SerialArchive& archive) { archive.SerializeObject(gTriggerManager); };
  // A second install finds the places taken and leaves them.
  GameLoadPrototypeTable().Add(TriggerPrototypeRows());
}
