// The native function objects: the table of registrations, the wrappers built from it before
// the program entry, the body slots of the natives whose bodies live in higher libraries, and
// the report of a native without a body.
#include "natives/nativetable.h"

#include "SGO/mapnatives.h"
#include "natives/checksumnatives.h"
#include "natives/displaynatives.h"
#include "natives/filenatives.h"
#include "natives/fontnatives.h"
#include "natives/gameflownatives.h"
#include "natives/objectivenatives.h"
#include "natives/randomnatives.h"
#include "natives/reports.h"
#include "natives/soundnatives.h"
#include "natives/triggernatives.h"
#include "natives/stringnatives.h"
#include "natives/textnatives.h"
#include "natives/timenatives.h"
#include "natives/worldnatives.h"
#include "scripting/nativevariable.h"
#include "scripting/scripterror.h"
#include "scripting/scriptscope.h"

#include <array>
#include <string>
#include <utility>

namespace {

// The natives that do nothing at all: they return at once and leave the result as the
// interpreter prepared it.
int32_t NativeSetMouseImage(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&,
                            uint32_t) {
  // An empty body is still a body: its pointer in the table is not null, so NativeHasBody answers
  // true and a script's call passes silently instead of ending in ReportMissingNative. The same
  // holds for the other empty natives below.
  return 0;
}
int32_t NativeSetFace(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  return 0;
}
int32_t NativeSgoNewUnit(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&,
                         uint32_t) {
  return 0;
}
int32_t NativeNetCancelConnect(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&,
                               uint32_t) {
  // The table gives this function the network as its home and this body as well. The body wins:
  // the wrapper calls it directly, and InstallNativeBody answers false for the name, so the
  // network library cannot put its own in place.
  return 0;
}

// The home matters to InstallNativeBody, which refuses every Linked row. It does not choose what a
// wrapper calls; Store decides that by whether the row has a body.
constexpr NativeHome kLinked = NativeHome::Linked;
constexpr NativeHome kInterface = NativeHome::Interface;
constexpr NativeHome kFramework = NativeHome::Framework;
constexpr NativeHome kNetwork = NativeHome::Network;

// Insert number, script name, native function, home of the body, the body once built.
constexpr NativeRow kRows[] = {
    {2, "txt", "txt", kLinked, &NativeTxt},
    {3, "Flip", "Flip", kInterface},
    {4, "DesktopDisable", "DesktopDisable", kInterface},
    {5, "DesktopEnabled", "DesktopEnabled", kInterface},
    {6, "rand", "rand", kLinked, &NativeRand},
    {7, "GetVersione", "GetVersione", kFramework},
    {8, "SystemTime", "SystemTime", kLinked, &NativeSystemTime},
    {9, "AddReport", "AddReport", kLinked, &NativeAddReport},
    {10, "SetSTOP", "SetSTOP", kLinked, &NativeSetSTOP},
    {19, "Run", "Run", kLinked, &NativeRun},
    {20, "LoadMap", "LoadMap", kLinked, &NativeLoadMap},
    {21, "SaveMap", "SaveMap", kLinked, &NativeSaveMap},
    {22, "DestroyMap", "DestroyMap", kLinked, &NativeDestroyMap},
    {23, "pokus", "pokus", kFramework},
    {24, "PlayMovie", "PlayMovie", kFramework},
    {25, "SetVideoMode", "SetVideoMode", kFramework},
    {26, "SkipTalk", "SkipTalk", kLinked, &NativeSkipTalk},
    {27, "MessageBox", "MessageBox", kLinked, &NativeMessageBox},
    {28, "DeleteFile", "DeleteFile", kLinked, &NativeDeleteFile},
    {29, "GetTimeMin", "GetTimeMin", kLinked, &NativeGetTimeMin},
    {30, "GetTimeHour", "GetTimeHour", kLinked, &NativeGetTimeHour},
    {31, "GetTimeDay", "GetTimeDay", kLinked, &NativeGetTimeDay},
    {32, "GetTimeMonth", "GetTimeMonth", kLinked, &NativeGetTimeMonth},
    {33, "GetTimeYear", "GetTimeYear", kLinked, &NativeGetTimeYear},
    {34, "SetTime", "SetTime", kLinked, &NativeSetTime},
    {35, "ExistFile", "ExistFile", kLinked, &NativeExistFile},
    {36, "FindFirst", "FindFirst", kLinked, &NativeFindFirst},
    {37, "FindNext", "FindNext", kLinked, &NativeFindNext},
    {38, "ScrollMouse", "ScrollMouse", kLinked, &NativeScrollMouse},
    {39, "ScrollKeyboard", "ScrollKeyboard", kLinked, &NativeScrollKeyboard},
    {40, "TahovyRezim", "TahovyRezim", kLinked, &NativeTahovyRezim},
    {41, "SgoPokacejStrom", "SgoPokacejStrom", kLinked, &NativeSgoPokacejStrom},
    {42, "SgoChangeDoor", "SgoChangeDoor", kLinked, &NativeSgoChangeDoor},
    {43, "SgoDeleteVec", "SgoDeleteVec", kLinked, &NativeSgoDeleteVec},
    {44, "SgoInsertVec", "SgoInsertVec", kLinked, &NativeSgoInsertVec},
    {45, "SgoGetVec", "SgoGetVec", kLinked, &NativeSgoGetVec},
    {46, "SgoAddEfekt", "SgoAddEfekt", kLinked, &NativeSgoAddEfekt},
    {47, "SgoDeleteEfekt", "SgoDeleteEfekt", kLinked, &NativeSgoDeleteEfekt},
    {48, "AddTimer", "AddTimer", kLinked, &NativeAddTimer},
    {49, "Copy", "Copy", kLinked, &NativeCopy},
    {50, "Length", "Length", kLinked, &NativeLength},
    {51, "PadR", "PadR", kLinked, &NativePadR},
    {52, "PadL", "PadL", kLinked, &NativePadL},
    {53, "PadC", "PadC", kLinked, &NativePadC},
    {54, "AllTrim", "AllTrim", kLinked, &NativeAllTrim},
    {55, "StrTrim", "StrTrim", kLinked, &NativeStrTrim},
    {56, "StrDivideBy", "StrDivideBy", kLinked, &NativeStrDivideBy},
    {59, "NewPapper", "NewPapper", kInterface},
    {60, "RGB", "RGB", kLinked, &NativeRGB},
    {61, "EGA", "EGA", kLinked, &NativeEGA},
    {62, "SetMouseImage", "SetMouseImage", kLinked, &NativeSetMouseImage},
    {63, "SgoRect", "SgoFace", kLinked, &NativeSgoFace},
    {64, "SgoGetUnit", "SgoGetUnit", kLinked, &NativeSgoGetUnit},
    {65, "SgoUnitMax", "SgoUnitMax", kLinked, &NativeSgoUnitMax},
    {66, "SgoGetTown", "SgoGetTown", kLinked, &NativeSgoGetTown},
    {67, "SgoTownMax", "SgoTownMax", kLinked, &NativeSgoTownMax},
    {68, "SetFace", "SetFace", kLinked, &NativeSetFace},
    {69, "SgoNewUnit", "SgoNewUnit", kLinked, &NativeSgoNewUnit},
    {70, "SgoHeroMax", "SgoHeroMax", kLinked, &NativeSgoHeroMax},
    {71, "SgoGetHero", "SgoGetHero", kLinked, &NativeSgoGetHero},
    {72, "SgoBuildingMax", "SgoBuildingMax", kLinked, &NativeSgoBuildingMax},
    {73, "SgoGetBuilding", "SgoGetBuilding", kLinked, &NativeSgoGetBuilding},
    {74, "SgoPersonMax", "SgoPersonMax", kLinked, &NativeSgoPersonMax},
    {75, "SgoGetPerson", "SgoGetPerson", kLinked, &NativeSgoGetPerson},
    {76, "SgoItemMax", "SgoItemMax", kLinked, &NativeSgoItemMax},
    {77, "SgoGetItem", "SgoGetItem", kLinked, &NativeSgoGetItem},
    {78, "SgoSpellMax", "SgoSpellMax", kLinked, &NativeSgoSpellMax},
    {79, "SgoGetSpell", "SgoGetSpell", kLinked, &NativeSgoGetSpell},
    {80, "SgoPlayerMax", "SgoPlayerMax", kLinked, &NativeSgoPlayerMax},
    {81, "SgoGetPlayer", "SgoGetPlayer", kLinked, &NativeSgoGetPlayer},
    {82, "SgoUpgradeMax", "SgoUpgradeMax", kLinked, &NativeSgoUpgradeMax},
    {83, "SgoGetUpgrade", "SgoGetUpgrade", kLinked, &NativeSgoGetUpgrade},
    {84, "SgoPerkMax", "SgoPerkMax", kLinked, &NativeSgoPerkMax},
    {85, "SgoGetPerk", "SgoGetPerk", kLinked, &NativeSgoGetPerk},
    {86, "GameSpeed", "GameSpeed", kLinked, &NativeGameSpeed},
    {87, "SgoCenterMap", "SgoCenterMap", kLinked, &NativeSgoCenterMap},
    {88, "SgoCenterMapOnUnit", "SgoCenterMapOnUnit", kLinked, &NativeSgoCenterMapOnUnit},
    {89, "GameExit", "GameExit", kLinked, &NativeGameExit},
    {90, "GameTurn", "GameTurn", kLinked, &NativeGameTurn},
    {91, "GameInitBoj", "GameInitBoj", kLinked, &NativeGameInitBoj},
    {92, "VideoStartPlayback", "VideoStartPlayback", kLinked, &NativeVideoStartPlayback},
    {93, "VideoStopPlayback", "VideoStopPlayback", kLinked, &NativeVideoStopPlayback},
    {94, "PlaySound", "PlaySound", kLinked, &NativePlaySound},
    {95, "StopSound", "StopSound", kLinked, &NativeStopSound},
    {96, "PlayMusic", "PlayMusic", kLinked, &NativePlayMusic},
    {97, "FSMALL", "FSMALL", kLinked, &NativeFSMALL},
    {98, "FMED", "FMED", kLinked, &NativeFMED},
    {99, "FBIG", "FBIG", kLinked, &NativeFBIG},
    {100, "DesktopInit", "DesktopInit", kInterface},
    {101, "IsMultiplayer", "IsMultiplayer", kLinked, &NativeIsMultiplayer},
    {110, "SgoFace", "SgoFace", kLinked, &NativeSgoFace},
    {111, "SetTrackedUnit", "SetTrackedUnit", kLinked, &NativeSetTrackedUnit},
    {112, "SetZoom", "SetZoom", kLinked, &NativeSetZoom},
    {221, "GetConsolePlayer", "GetConsolePlayer", kLinked, &NativeGetConsolePlayer},
    {222, "SetConsolePlayer", "SetConsolePlayer", kLinked, &NativeSetConsolePlayer},
    {223, "GetUnitOnMap", "GetUnitOnMap", kLinked, &NativeGetUnitOnMap},
    {224, "GetObjectOnMap", "GetObjectOnMap", kLinked, &NativeGetObjectOnMap},
    {239, "SetMasterMusicVolume", "SetMasterMusicVolume", kLinked, &NativeSetMasterMusicVolume},
    {240, "SetMasterSoundVolume", "SetMasterSoundVolume", kLinked, &NativeSetMasterSoundVolume},
    {298, "SetRelations", "SetRelations", kLinked, &NativeSetRelations},
    {299, "GetSelectedUnits", "GetSelectedUnits", kLinked, &NativeGetSelectedUnits},
    {303, "GetSelectedUnits", "GetSelectedUnits", kLinked, &NativeGetSelectedUnits},
    {304, "SetRelations", "SetRelations", kLinked, &NativeSetRelations},
    {305, "CreateTrigger", "CreateTrigger", kLinked, &NativeCreateTrigger},
    {306, "DeleteTrigger", "DeleteTrigger", kLinked, &NativeDeleteTrigger},
    {307, "EnableTrigger", "EnableTrigger", kLinked, &NativeEnableTrigger},
    {308, "DeleteTriggers", "DeleteTriggers", kLinked, &NativeDeleteTriggers},
    {309, "EnableTriggers", "EnableTriggers", kLinked, &NativeEnableTriggers},
    {314, "GameAIEnable", "GameAIEnable", kLinked, &NativeGameAIEnable},
    {317, "SetFontRace", "SetFontRace", kLinked, &NativeSetFontRace},
    {318, "NewSoldier", "NewSoldier", kLinked, &NativeNewSoldier},
    {319, "Cheat", "Cheat", kFramework},
    {329, "CreateReflector", "CreateReflector", kLinked, &NativeCreateReflector},
    {330, "SetLight", "SetLight", kLinked, &NativeSetLight},
    {375, "ReselectUnit", "ReselectUnit", kLinked, &NativeReselectUnit},
    {382, "NetStartServer", "NetStartServer", kNetwork},
    {383, "NetStop", "NetStop", kNetwork},
    {384, "NetConnect", "NetConnect", kNetwork},
    {385, "NetCancelConnect", "NetCancelConnect", kNetwork, &NativeNetCancelConnect},
    {386, "NetEnumerate", "NetEnumerate", kNetwork},
    {387, "NetSendStartGame", "NetSendStartGame", kNetwork},
    {388, "NetTakePlayer", "NetTakePlayer", kNetwork},
    {389, "NetToggleAiPlayer", "NetToggleAiPlayer", kNetwork},
    {390, "NetRemovePlayer", "NetRemovePlayer", kNetwork},
    {391, "NetGetLocalComputerId", "NetGetLocalComputerId", kNetwork},
    {392, "NetIsServer", "NetIsServer", kNetwork},
    {393, "NetStopOnMapDestroy", "NetStopOnMapDestroy", kNetwork},
    {394, "NetGetNetworkPlayers", "NetGetNetworkPlayers", kNetwork},
    {395, "NetSetState", "NetSetState", kNetwork},
    {396, "NetGetConnectionErrorDescriptionString", "NetGetConnectionErrorDescriptionString", kNetwork},
    {397, "NetGetConnectionExtendedErrorDescriptionString", "NetGetConnectionExtendedErrorDescriptionString",
     kNetwork},
    {398, "NetSendMessage", "NetSendMessage", kNetwork},
    {399, "NetAddNetMessage", "NetAddNetMessage", kNetwork},
    {400, "NetLockGame", "NetLockGame", kNetwork},
    {401, "NetKick", "NetKick", kNetwork},
    {402, "NetParseUsersString", "NetParseUsersString", kNetwork},
    {403, "NetCompleteStringWNick", "NetCompleteStringWNick", kNetwork},
    {404, "NetGetConnectionInformation", "NetGetConnectionInformation", kNetwork},
    {405, "NetParseSessionString", "NetParseSessionString", kNetwork},
    {406, "NetCodeVer", "NetCodeVer", kNetwork},
    {407, "NetSetObserverMessageMode", "NetSetObserverMessageMode", kNetwork},
    {408, "NetPlayerDefeated", "NetPlayerDefeated", kNetwork},
    {409, "NetGameFinished", "NetGameFinished", kNetwork},
    {410, "NetSetRelation", "NetSetRelation", kNetwork},
    {411, "NetComputerIdToPlayerId", "NetComputerIdToPlayerId", kNetwork},
    {412, "NetPlayerIdToComputerId", "NetPlayerIdToComputerId", kNetwork},
    {413, "NetCreateAlliance", "NetCreateAlliance", kNetwork},
    {414, "NetBreakAlliance", "NetBreakAlliance", kNetwork},
    {415, "NetSendAllianceReply", "NetSendAllianceReply", kNetwork},
    {416, "NetExistsAlliance", "NetExistsAlliance", kNetwork},
    {417, "NetPing", "NetPing", kNetwork},
    {419, "CalculateDataFileChecksum", "CalculateDataFileChecksum", kLinked, &NativeCalculateDataFileChecksum},
    {420, "CalculateMapFileChecksum", "CalculateMapFileChecksum", kLinked, &NativeCalculateMapFileChecksum},
    {421, "AddReportString", "AddReportString", kLinked, &NativeAddReportString},
    {422, "TriggerReport", "TriggerReport", kLinked, &NativeTriggerReport},
    {426, "IsNoVisible", "IsNoVisible", kLinked, &NativeIsNoVisible},
    {427, "ViewUkoly", "ViewUkoly", kInterface},
    {428, "AddHlavniUkol", "AddHlavniUkol", kLinked, &NativeAddHlavniUkol},
    {429, "AddNepovinyUkol", "AddNepovinyUkol", kLinked, &NativeAddNepovinyUkol},
    {430, "AddInfo", "AddInfo", kLinked, &NativeAddInfo},
    {431, "AddTip", "AddTip", kLinked, &NativeAddTip},
    {432, "ClearUkoly", "ClearUkoly", kLinked, &NativeClearUkoly},
    {433, "CleatInfoTipy", "CleatInfoTipy", kLinked, &NativeCleatInfoTipy},
    {434, "HlavniUkolSplnen", "HlavniUkolSplnen", kLinked, &NativeHlavniUkolSplnen},
    {435, "NepovinyUkolSplnen", "NepovinyUkolSplnen", kLinked, &NativeNepovinyUkolSplnen},
    {436, "SetGamma", "SetGamma", kLinked, &NativeSetGamma},
    {437, "GetGamma", "GetGamma", kLinked, &NativeGetGamma},
    {438, "CampaignPaper", "CampaignPaper", kInterface},
    {439, "EpizodePaper", "EpizodePaper", kInterface},
    {440, "AddMap", "AddMap", kInterface},
    {442, "DesktopTime", "DesktopTime", kInterface},
    {446, "WarningOnLittleMap", "WarningOnLittleMap", kLinked, &NativeWarningOnLittleMap},
    {449, "GameSetUndestructibleMask", "GameSetUndestructibleMask", kLinked, &NativeGameSetUndestructibleMask},
    {454, "StrParamReplace", "StrParamReplace", kLinked, &NativeStrParamReplace},
};
constexpr size_t kRowCount = std::size(kRows);
// The arrays below take their size from kRowCount, so a row added or dropped by mistake would
// otherwise go through unnoticed. An intended change has to bring this number in line, and the
// object count below too when the row's function is new.
static_assert(kRowCount == 174);

// The first row that names the same function as row, which owns the function's object.
constexpr size_t FirstRowOf(size_t row) {
  // Function names are compared, not script names: the row with insert number 110 stops at insert
  // number 63, whose script name is SgoRect but whose function is SgoFace as well. Only rows
  // before the given one are searched, so the answer is never above row, which itself must be
  // below kRowCount.
  for (size_t i = 0; i < row; ++i)
    if (kRows[i].function == kRows[row].function)
      return i;
  // No earlier row matched, so the row owns its function. Callers test for ownership by comparing
  // the answer with the row they passed.
  return row;
}

constexpr size_t CountObjects() {
  // Only owning rows count. Three rows repeat an earlier function, those with insert numbers 110,
  // 303 and 304, so 174 rows give 171 objects.
  size_t count = 0;
  for (size_t row = 0; row < kRowCount; ++row)
    if (FirstRowOf(row) == row)
      ++count;
  return count;
}
constexpr size_t kObjectCount = CountObjects();
// This also catches a function name misspelt in a repeated row: if insert number 303 spelt its
// function differently, it would own an object of its own and the count would be 172.
static_assert(kObjectCount == 171);

// Rows that call one function agree on where its body lives and what it is.
constexpr bool RowsAgree() {
  // Store builds a shared object from its first row alone, and InstallNativeBody judges by that
  // row too. A different body or home in a later row would therefore be ignored without a word;
  // here it stops the build. A first row is compared with itself and passes.
  for (size_t row = 0; row < kRowCount; ++row) {
    const NativeRow& first = kRows[FirstRowOf(row)];
    if (first.home != kRows[row].home || first.body != kRows[row].body)
      return false;
  }
  return true;
}
static_assert(RowsAgree());

// Both arrays are indexed by the position in kRows, not by the insert number: index 0 is insert
// number 2. They start out null, which PendingBody takes as not yet supplied. The slot of a row
// that repeats an earlier function stays null, because lookups by name end at the first row.
struct NativeStore {
  // The object of each row: the first row of a function owns it, later rows share it.
  ScriptNativeFunctionCount* objects[kRowCount] = {};
  // The bodies that higher libraries supply, by the row that owns the function.
  ScriptNativeCallback slots[kRowCount] = {};
};

// Declared ahead of its definition because the two sides need each other: PendingBody reads the
// slots through Store, and Store's definition takes the PendingBody addresses from kPendingBodies.
NativeStore& Store();

// What the wrapper of a row without a body of its own calls: the body slot once a higher
// library has filled it, else the report of the missing native.
template <size_t Row>
int32_t PendingBody(ScriptCallContext* context, ScriptConstant* result,
                    const cRefPtr<ScriptExpressionList>& arguments, uint32_t word) {
  // The slot is read anew at each call, so a body installed, replaced or emptied long after the
  // wrapper was built takes effect with the next call. Fixing the row at compile time gives each
  // instance the ordinary callback signature while it still knows its own slot and function name.
  if (ScriptNativeCallback body = Store().slots[Row])
    return body(context, result, arguments, word);
  return ReportMissingNative(context, result, kRows[Row].function);
}

template <size_t... Rows>
constexpr std::array<ScriptNativeCallback, kRowCount> PendingBodies(std::index_sequence<Rows...>) {
  // The pack expands in ascending order, so element i is the instance for row i, and Store can
  // index the array by row. Rows with a body of their own get an instance too, which Store leaves
  // unused; skipping them would break that plain indexing.
  return {&PendingBody<Rows>...};
}
constexpr std::array<ScriptNativeCallback, kRowCount> kPendingBodies =
    PendingBodies(std::make_index_sequence<kRowCount>());

// Built in table order on first use, which the definition below brings into static
// initialisation, and never destroyed: the global scope, another static, may still release its
// references while the exit handlers run, and the count each object keeps from its
// construction never lets it reach 0.
NativeStore& Store() {
  // The lambda runs once, at the first call, and later calls only return the reference. It must
  // not reach Store again, directly or through NativeObject, since re-entering the initialisation
  // of a local static is undefined. Taking PendingBody addresses is fine, because nothing calls
  // them here.
  static NativeStore& store = *[] {
    auto* built = new NativeStore;
    for (size_t row = 0; row < kRowCount; ++row) {
      // The owner always comes before the rows that share it, so its object already exists when
      // they are reached. The second GetSelectedUnits row copies the pointer of the first and
      // builds nothing.
      const size_t owner = FirstRowOf(row);
      if (owner != row) {
        built->objects[row] = built->objects[owner];
        continue;
      }
      // The choice is final for the life of the wrapper. A row with a body is bound straight to it
      // and never looks at its slot; a row without one is bound to its PendingBody, which leaves
      // the real decision to the moment of the call.
      ScriptNativeCallback function = kRows[row].body != nullptr ? kRows[row].body : kPendingBodies[row];
      built->objects[row] = new ScriptNativeFunctionCount(function, 0);
    }
    return built;
  }();
  return store;
}

size_t RowOf(std::string_view function) {
  // The first match is the same row that FirstRowOf names as the owner, so the slot
  // InstallNativeBody fills is the one the shared wrapper reads. Script names play no part:
  // "SgoFace" finds the row entered as SgoRect, while "SgoRect" itself finds nothing.
  for (size_t row = 0; row < kRowCount; ++row)
    if (kRows[row].function == function)
      return row;
  // One past the last row stands for an unknown name. Callers must test for it before they index
  // kRows or the store.
  return kRowCount;
}

// DefaultFont knows the three font natives by their objects.
[[maybe_unused]] const bool gFontSelectorsSet = [] {
  // The variable exists only for this initialiser, which runs during static initialisation and so
  // has every wrapper built early. The constexpr tables it draws on are already in place by then,
  // whatever the order of the other statics.
  Store();
  // The names are looked up at run time, so a misspelt one would not stop the build but leave a
  // null selector here. They must match the function column of the table.
  gScriptFontSelectors = {NativeObject("FSMALL"), NativeObject("FMED"), NativeObject("FBIG")};
  return true;
}();

} // namespace

// The span looks at the constant table itself, not at a copy, so it stays valid for the whole run.
std::span<const NativeRow> NativeRows() { return kRows; }

size_t NativeObjectCount() { return kObjectCount; }

ScriptNativeFunctionCount* NativeObject(std::string_view function) {
  const size_t row = RowOf(function);
  // The store is touched only for a known name. The pointer is lent: the count from construction
  // belongs to the table, so a caller that wants to hold the object takes a reference of its own
  // and never gives back the table's.
  return row < kRowCount ? Store().objects[row] : nullptr;
}

bool InstallNativeBody(std::string_view function, ScriptNativeCallback body) {
  const size_t row = RowOf(function);
  // The test for an unknown name has to come first, because kRows[kRowCount] lies outside the
  // table. The last test covers a row whose home is a higher library but whose body is built here,
  // as with NetCancelConnect.
  if (row == kRowCount || kRows[row].home == NativeHome::Linked || kRows[row].body != nullptr)
    return false;
  // The slot is simply overwritten, so a second install replaces the first, and a null body still
  // answers true although it leaves the native without one. NativeHasBody tells the two cases
  // apart.
  Store().slots[row] = body;
  return true;
}

bool NativeHasBody(std::string_view function) {
  const size_t row = RowOf(function);
  // The order of the tests guards the index against an unknown name and leaves the store alone
  // when the table already gives the body. For the other natives the answer can change during the
  // run, as their slots are filled or emptied.
  return row != kRowCount && (kRows[row].body != nullptr || Store().slots[row] != nullptr);
}

uint32_t RegisterNativeFunctions(ScriptMemoryManager* scope) {
  uint32_t entered = 0;
  // With a scope that holds none of these names the answer is 172, not 174: the second rows of
  // GetSelectedUnits and SetRelations find their names taken. SgoRect and SgoFace are both
  // entered, with one object between them. A lower answer means that the scope already had some of
  // the names.
  for (size_t row = 0; row < kRowCount; ++row)
    if (scope->AddName(std::string(kRows[row].scriptName), cRefPtr<ScriptObject>(Store().objects[row])))
      ++entered;
  return entered;
}

int32_t ReportMissingNative(ScriptCallContext* context, ScriptConstant* result, std::string_view function) {
  // The name is copied into a std::string because a string_view cannot be joined to a literal with
  // +. The result goes along to the error call, since nothing here sets it.
  ScriptRuntimeError(context, -1,
                     "Nativni funkce \"" + std::string(function) + "\" neni v tomto programu k dispozici\n",
                     result);
  return 0;
}
