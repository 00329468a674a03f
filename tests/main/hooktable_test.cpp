// The seams of the game library after the start-up functions that exist: every entry of its
// hook structures and of the display's services, each either set by the start-up or left for
// the code that will set it. An entry that the start-up must set and did not fails by name; the
// entries still waiting are listed.
#include "Kelmarod/gameovl.h"
#include "Kelmarod/gamestep.h"
#include "Kelmarod/gamestream.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/notes.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/game.h"
#include "SGO/guihooks.h"
#include "SGO/littlemap2.h"
#include "SGO/maphooks.h"
#include "SGO/mapservices.h"
#include "SGO/unitcreation.h"
#include "SGO/worldframe.h"
#include "SGO/worldservices.h"
#include "directx/display.h"
#include "main/startup.h"
#include "natives/gameflownatives.h"
#include "natives/nativetable.h"
#include "natives/registry.h"
#include "papers2/guiinstall.h"
#include "utils/appservices.h"
#include "utils/dbgsync.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace hooktable_tests {

namespace {

// Every structure below holds function pointers only: a new entry changes its size and stops
// the build here until the table names it.
template <typename T> constexpr bool Holds(size_t entries) { return sizeof(T) == entries * sizeof(void (*)()); }
static_assert(Holds<NoteServices>(4));
static_assert(Holds<GameStreamServices>(1));
static_assert(Holds<GameStepInterfaceHooks>(1));
static_assert(Holds<OverlayServices>(2));
static_assert(Holds<RuleTableServices>(1));
static_assert(Holds<PlayerServices>(1));
static_assert(Holds<SpeechServices>(3));
static_assert(Holds<TimerCallbackServices>(1));
static_assert(Holds<WorldFrameHooks>(4));
static_assert(Holds<MinimapServices>(1));
static_assert(Holds<MapUnloadHooks>(4));
static_assert(Holds<MapLoadHooks>(4));
static_assert(Holds<StartSlotHooks>(1));
static_assert(Holds<WorldGuiHooks>(4));
static_assert(Holds<MapServices>(1));
static_assert(Holds<WorldServices>(4));
static_assert(Holds<UnitCreationServices>(1));
static_assert(Holds<DisplayServices>(4));
static_assert(Holds<DesktopHooks>(4));

struct Entry {
  const char* name;
  bool set;
  // Empty: the start-up sets it now. Otherwise the work that will set it.
  const char* waitsFor;
};

template <typename F> bool Set(F* f) { return f != nullptr; }

// Whether the check-point recorder's two session queries are installed.
struct InstalledQueries {
  bool active;
  bool server;
};
InstalledQueries SessionQueries() {
  const SyncServerQuery server = SetSyncServerQuery(nullptr);
  SetSyncServerQuery(server);
  return {gSyncActiveQuery != nullptr, server != nullptr};
}

std::vector<Entry> Entries() {
  const DisplayServices& display = GetDisplayServices();
  return {
      {"gNoteServices.findTrigger", Set(gNoteServices.findTrigger), ""},
      {"gNoteServices.triggerId", Set(gNoteServices.triggerId), ""},
      {"gNoteServices.closeIconPaper", Set(gNoteServices.closeIconPaper), ""},
      {"gNoteServices.infoListFreed", Set(gNoteServices.infoListFreed), ""},
      {"gGameStreamServices.serializeTriggerManager", Set(gGameStreamServices.serializeTriggerManager),
       ""},
      {"gGameStepInterfaceHooks.dateElementShowsDate", Set(gGameStepInterfaceHooks.dateElementShowsDate), ""},
      {"gOverlayServices.selectionCleared", Set(gOverlayServices.selectionCleared), ""},
      {"gOverlayServices.selectionChanged", Set(gOverlayServices.selectionChanged), ""},
      {"gRuleTableServices.showLoadingProgress", Set(gRuleTableServices.showLoadingProgress), ""},
      {"gPlayerServices.sessionPlayerName", Set(gPlayerServices.sessionPlayerName), ""},
      {"gSpeechServices.layoutText", Set(gSpeechServices.layoutText), ""},
      {"gSpeechServices.setReportLine", Set(gSpeechServices.setReportLine), ""},
      {"gSpeechServices.reportLineHeld", Set(gSpeechServices.reportLineHeld), ""},
      {"gTimerCallbackServices.nextMinute", Set(gTimerCallbackServices.nextMinute), ""},
      {"gWorldFrameHooks.updateReports", Set(gWorldFrameHooks.updateReports), ""},
      {"gWorldFrameHooks.drawMarkupText", Set(gWorldFrameHooks.drawMarkupText), ""},
      {"gWorldFrameHooks.desktopPapers", Set(gWorldFrameHooks.desktopPapers), ""},
      {"gWorldFrameHooks.flaggedPaperOpen", Set(gWorldFrameHooks.flaggedPaperOpen), ""},
      {"gMinimapServices.drawReportMarks", Set(gMinimapServices.drawReportMarks), ""},
      {"gMapUnloadHooks.stopNetwork", Set(gMapUnloadHooks.stopNetwork), ""},
      {"gMapUnloadHooks.clearReports", Set(gMapUnloadHooks.clearReports), ""},
      {"gMapUnloadHooks.clearTriggers", Set(gMapUnloadHooks.clearTriggers), ""},
      {"gMapUnloadHooks.clearTriggerQueue", Set(gMapUnloadHooks.clearTriggerQueue), ""},
      {"gMapLoadHooks.endLoadingPaper", Set(gMapLoadHooks.endLoadingPaper), ""},
      {"gMapLoadHooks.resetInterface", Set(gMapLoadHooks.resetInterface), ""},
      {"gMapLoadHooks.addSpecialObjectTrigger", Set(gMapLoadHooks.addSpecialObjectTrigger), ""},
      {"gMapLoadHooks.setCommandMode", Set(gMapLoadHooks.setCommandMode), ""},
      {"gStartSlotHooks.localComputerId", Set(gStartSlotHooks.localComputerId), ""},
      {"gWorldGuiHooks.loadImage", Set(gWorldGuiHooks.loadImage), ""},
      {"gWorldGuiHooks.imageSurface", Set(gWorldGuiHooks.imageSurface), ""},
      {"gWorldGuiHooks.freeImageList", Set(gWorldGuiHooks.freeImageList), ""},
      {"gWorldGuiHooks.loadDefaultSkins", Set(gWorldGuiHooks.loadDefaultSkins), ""},
      {"gMapServices.showLoadingProgress", Set(gMapServices.showLoadingProgress), ""},
      {"gWorldServices.postReport", Set(gWorldServices.postReport), ""},
      {"gWorldServices.unitDestroyed", Set(gWorldServices.unitDestroyed), ""},
      {"gWorldServices.soldierCreated", Set(gWorldServices.soldierCreated), ""},
      {"gWorldServices.sendSession", Set(gWorldServices.sendSession), ""},
      {"the check points' session query", SessionQueries().active, ""},
      {"the check points' server query", SessionQueries().server, ""},
      {"gUnitCreationServices.refreshSelection", Set(gUnitCreationServices.refreshSelection), ""},
      {"gDesktopHooks.reset", Set(gDesktopHooks.reset), ""},
      {"gDesktopHooks.mainBarPresent", Set(gDesktopHooks.mainBarPresent), ""},
      {"gDesktopHooks.buildBarArrows", Set(gDesktopHooks.buildBarArrows), ""},
      {"gDesktopHooks.buildMainBar", Set(gDesktopHooks.buildMainBar), ""},
      {"DisplayServices.cinematicState", Set(display.cinematicState), ""},
      {"DisplayServices.soundOn", Set(display.soundOn), ""},
      {"DisplayServices.updateSound", Set(display.updateSound), ""},
      {"DisplayServices.drawHint", Set(display.drawHint), ""},
  };
}

// The hook structures as they stood, given back after the test.
struct KeptHooks {
  NoteServices notes = gNoteServices;
  GameStreamServices stream = gGameStreamServices;
  GameStepInterfaceHooks step = gGameStepInterfaceHooks;
  OverlayServices overlay = gOverlayServices;
  RuleTableServices tables = gRuleTableServices;
  PlayerServices player = gPlayerServices;
  SpeechServices speech = gSpeechServices;
  TimerCallbackServices timers = gTimerCallbackServices;
  WorldFrameHooks frame = gWorldFrameHooks;
  MinimapServices minimap = gMinimapServices;
  MapUnloadHooks unload = gMapUnloadHooks;
  MapLoadHooks load = gMapLoadHooks;
  StartSlotHooks slots = gStartSlotHooks;
  WorldGuiHooks gui = gWorldGuiHooks;
  MapServices map = gMapServices;
  WorldServices world = gWorldServices;
  UnitCreationServices creation = gUnitCreationServices;
  DisplayServices display = GetDisplayServices();
  DesktopHooks desktop = gDesktopHooks;
  SyncActiveQuery syncActive = gSyncActiveQuery;
  SyncServerQuery syncServer = SetSyncServerQuery(nullptr);
  ~KeptHooks() {
    SetSyncActiveQuery(syncActive);
    SetSyncServerQuery(syncServer);
    gDesktopHooks = desktop;
    gNoteServices = notes;
    gGameStreamServices = stream;
    gGameStepInterfaceHooks = step;
    gOverlayServices = overlay;
    gRuleTableServices = tables;
    gPlayerServices = player;
    gSpeechServices = speech;
    gTimerCallbackServices = timers;
    gWorldFrameHooks = frame;
    gMinimapServices = minimap;
    gMapUnloadHooks = unload;
    gMapLoadHooks = load;
    gStartSlotHooks = slots;
    gWorldGuiHooks = gui;
    gMapServices = map;
    gWorldServices = world;
    gUnitCreationServices = creation;
    SetDisplayServices(display);
    SetEmergencySaver({});
  }
};

TEST(HookTable, AfterTheStartUpFunctionsEveryEntryTheyOwnIsSet) {
  KeptHooks kept;
  RegisterScriptGlobals();
  RegisterGameTimerCallbacks(gGame.Timers);
  // What the program's entry calls before its window: the GUI's hooks come with it.
  InstallProgramServices();

  std::string waiting;
  for (const Entry& entry : Entries()) {
    if (*entry.waitsFor == '\0')
      EXPECT_TRUE(entry.set) << entry.name << " is not set by the start-up";
    else if (!entry.set)
      waiting += std::string("  ") + entry.name + " (" + entry.waitsFor + ")\n";
  }
  std::printf("Entries left for the code that will set them:\n%s", waiting.c_str());

  // The network library's natives all have their bodies once the start-up has run.
  size_t network = 0;
  for (const NativeRow& row : NativeRows()) {
    if (row.home != NativeHome::Network)
      continue;
    ++network;
    EXPECT_TRUE(NativeHasBody(row.function)) << row.function;
  }
  EXPECT_EQ(network, 36u);
}

} // namespace

} // namespace hooktable_tests
