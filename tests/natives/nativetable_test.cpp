// The native function objects: the table against the list of registrations, the objects and
// their counts, the shared and repeated names, the empty natives, the report of a native
// without a body, the body slots of the higher libraries and the map natives' bodies.
#include "natives/nativetable.h"

#include "SGO/mapnatives.h"
#include "fixtures/nativecalls.h"
#include "registrytest.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nativestest::gReports;
using nativestest::RegistryTest;

// Insert number, script name, native function and where its body lives ("-": in this library
// or below), one registration a line, in the order of the registration.
constexpr const char* kRegistrations = R"(
2 txt txt -
3 Flip Flip interface
4 DesktopDisable DesktopDisable interface
5 DesktopEnabled DesktopEnabled interface
6 rand rand -
7 GetVersione GetVersione framework
8 SystemTime SystemTime -
9 AddReport AddReport -
10 SetSTOP SetSTOP -
19 Run Run -
20 LoadMap LoadMap -
21 SaveMap SaveMap -
22 DestroyMap DestroyMap -
23 pokus pokus framework
24 PlayMovie PlayMovie framework
25 SetVideoMode SetVideoMode framework
26 SkipTalk SkipTalk -
27 MessageBox MessageBox -
28 DeleteFile DeleteFile -
29 GetTimeMin GetTimeMin -
30 GetTimeHour GetTimeHour -
31 GetTimeDay GetTimeDay -
32 GetTimeMonth GetTimeMonth -
33 GetTimeYear GetTimeYear -
34 SetTime SetTime -
35 ExistFile ExistFile -
36 FindFirst FindFirst -
37 FindNext FindNext -
38 ScrollMouse ScrollMouse -
39 ScrollKeyboard ScrollKeyboard -
40 TahovyRezim TahovyRezim -
41 SgoPokacejStrom SgoPokacejStrom -
42 SgoChangeDoor SgoChangeDoor -
43 SgoDeleteVec SgoDeleteVec -
44 SgoInsertVec SgoInsertVec -
45 SgoGetVec SgoGetVec -
46 SgoAddEfekt SgoAddEfekt -
47 SgoDeleteEfekt SgoDeleteEfekt -
48 AddTimer AddTimer -
49 Copy Copy -
50 Length Length -
51 PadR PadR -
52 PadL PadL -
53 PadC PadC -
54 AllTrim AllTrim -
55 StrTrim StrTrim -
56 StrDivideBy StrDivideBy -
59 NewPapper NewPapper interface
60 RGB RGB -
61 EGA EGA -
62 SetMouseImage SetMouseImage -
63 SgoRect SgoFace -
64 SgoGetUnit SgoGetUnit -
65 SgoUnitMax SgoUnitMax -
66 SgoGetTown SgoGetTown -
67 SgoTownMax SgoTownMax -
68 SetFace SetFace -
69 SgoNewUnit SgoNewUnit -
70 SgoHeroMax SgoHeroMax -
71 SgoGetHero SgoGetHero -
72 SgoBuildingMax SgoBuildingMax -
73 SgoGetBuilding SgoGetBuilding -
74 SgoPersonMax SgoPersonMax -
75 SgoGetPerson SgoGetPerson -
76 SgoItemMax SgoItemMax -
77 SgoGetItem SgoGetItem -
78 SgoSpellMax SgoSpellMax -
79 SgoGetSpell SgoGetSpell -
80 SgoPlayerMax SgoPlayerMax -
81 SgoGetPlayer SgoGetPlayer -
82 SgoUpgradeMax SgoUpgradeMax -
83 SgoGetUpgrade SgoGetUpgrade -
84 SgoPerkMax SgoPerkMax -
85 SgoGetPerk SgoGetPerk -
86 GameSpeed GameSpeed -
87 SgoCenterMap SgoCenterMap -
88 SgoCenterMapOnUnit SgoCenterMapOnUnit -
89 GameExit GameExit -
90 GameTurn GameTurn -
91 GameInitBoj GameInitBoj -
92 VideoStartPlayback VideoStartPlayback -
93 VideoStopPlayback VideoStopPlayback -
94 PlaySound PlaySound -
95 StopSound StopSound -
96 PlayMusic PlayMusic -
97 FSMALL FSMALL -
98 FMED FMED -
99 FBIG FBIG -
100 DesktopInit DesktopInit interface
101 IsMultiplayer IsMultiplayer -
110 SgoFace SgoFace -
111 SetTrackedUnit SetTrackedUnit -
112 SetZoom SetZoom -
221 GetConsolePlayer GetConsolePlayer -
222 SetConsolePlayer SetConsolePlayer -
223 GetUnitOnMap GetUnitOnMap -
224 GetObjectOnMap GetObjectOnMap -
239 SetMasterMusicVolume SetMasterMusicVolume -
240 SetMasterSoundVolume SetMasterSoundVolume -
298 SetRelations SetRelations -
299 GetSelectedUnits GetSelectedUnits -
303 GetSelectedUnits GetSelectedUnits -
304 SetRelations SetRelations -
305 CreateTrigger CreateTrigger -
306 DeleteTrigger DeleteTrigger -
307 EnableTrigger EnableTrigger -
308 DeleteTriggers DeleteTriggers -
309 EnableTriggers EnableTriggers -
314 GameAIEnable GameAIEnable -
317 SetFontRace SetFontRace -
318 NewSoldier NewSoldier -
319 Cheat Cheat framework
329 CreateReflector CreateReflector -
330 SetLight SetLight -
375 ReselectUnit ReselectUnit -
382 NetStartServer NetStartServer network
383 NetStop NetStop network
384 NetConnect NetConnect network
385 NetCancelConnect NetCancelConnect network
386 NetEnumerate NetEnumerate network
387 NetSendStartGame NetSendStartGame network
388 NetTakePlayer NetTakePlayer network
389 NetToggleAiPlayer NetToggleAiPlayer network
390 NetRemovePlayer NetRemovePlayer network
391 NetGetLocalComputerId NetGetLocalComputerId network
392 NetIsServer NetIsServer network
393 NetStopOnMapDestroy NetStopOnMapDestroy network
394 NetGetNetworkPlayers NetGetNetworkPlayers network
395 NetSetState NetSetState network
396 NetGetConnectionErrorDescriptionString NetGetConnectionErrorDescriptionString network
397 NetGetConnectionExtendedErrorDescriptionString NetGetConnectionExtendedErrorDescriptionString network
398 NetSendMessage NetSendMessage network
399 NetAddNetMessage NetAddNetMessage network
400 NetLockGame NetLockGame network
401 NetKick NetKick network
402 NetParseUsersString NetParseUsersString network
403 NetCompleteStringWNick NetCompleteStringWNick network
404 NetGetConnectionInformation NetGetConnectionInformation network
405 NetParseSessionString NetParseSessionString network
406 NetCodeVer NetCodeVer network
407 NetSetObserverMessageMode NetSetObserverMessageMode network
408 NetPlayerDefeated NetPlayerDefeated network
409 NetGameFinished NetGameFinished network
410 NetSetRelation NetSetRelation network
411 NetComputerIdToPlayerId NetComputerIdToPlayerId network
412 NetPlayerIdToComputerId NetPlayerIdToComputerId network
413 NetCreateAlliance NetCreateAlliance network
414 NetBreakAlliance NetBreakAlliance network
415 NetSendAllianceReply NetSendAllianceReply network
416 NetExistsAlliance NetExistsAlliance network
417 NetPing NetPing network
419 CalculateDataFileChecksum CalculateDataFileChecksum -
420 CalculateMapFileChecksum CalculateMapFileChecksum -
421 AddReportString AddReportString -
422 TriggerReport TriggerReport -
426 IsNoVisible IsNoVisible -
427 ViewUkoly ViewUkoly interface
428 AddHlavniUkol AddHlavniUkol -
429 AddNepovinyUkol AddNepovinyUkol -
430 AddInfo AddInfo -
431 AddTip AddTip -
432 ClearUkoly ClearUkoly -
433 CleatInfoTipy CleatInfoTipy -
434 HlavniUkolSplnen HlavniUkolSplnen -
435 NepovinyUkolSplnen NepovinyUkolSplnen -
436 SetGamma SetGamma -
437 GetGamma GetGamma -
438 CampaignPaper CampaignPaper interface
439 EpizodePaper EpizodePaper interface
440 AddMap AddMap interface
442 DesktopTime DesktopTime interface
446 WarningOnLittleMap WarningOnLittleMap -
449 GameSetUndestructibleMask GameSetUndestructibleMask -
454 StrParamReplace StrParamReplace -
)";

// Gives the word used in the fourth column of the list above, so the two must be changed together.
// A value outside the enumeration gives "?", which matches no line of the list and makes the
// comparison fail.
const char* HomeName(NativeHome home) {
  switch (home) {
  case NativeHome::Linked:
    return "-";
  case NativeHome::Interface:
    return "interface";
  case NativeHome::Framework:
    return "framework";
  case NativeHome::Network:
    return "network";
  }
  return "?";
}

// Calls a native directly, without a script around it. The result is passed by value: the caller
// chooses what stands in it beforehand, and the copy returned shows whether the native wrote to
// it. The control code is handed out only if a place for it is given.
ScriptConstant CallNative(ScriptNativeFunctionCount* native, ScriptConstant result,
                          const std::vector<ScriptConstant>& values = {}, ScriptControlCode* code = nullptr) {
  ScriptCallContext context;
  const ScriptControlCode answered = native->Call(&context, &result, fixtures::Args(values));
  if (code != nullptr)
    *code = answered;
  return result;
}

// Writes each table row in the form of the list, such as "63 SgoRect SgoFace -", and compares the
// two as sequences. A changed order therefore fails as much as a changed name, number or home.
TEST(NativeTableTest, TheTableIsTheListOfRegistrations) {
  std::istringstream expected(kRegistrations);
  std::vector<std::string> want, got;
  for (std::string line; std::getline(expected, line);)
    if (!line.empty())
      want.push_back(line);
  std::set<std::string> names;
  std::set<const ScriptObject*> objects;
  for (const NativeRow& row : NativeRows()) {
    got.push_back(std::to_string(row.insert) + " " + std::string(row.scriptName) + " " +
                  std::string(row.function) + " " + HomeName(row.home));
    names.emplace(row.scriptName);
    // Rows with the same native function must yield the same object, so the set counts the objects
    // and not the rows.
    objects.insert(NativeObject(row.function));
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.size(), 174u);
  // Two fewer than the rows, because GetSelectedUnits and SetRelations are each registered twice.
  EXPECT_EQ(names.size(), 172u);
  // One fewer than the names, because SgoRect and SgoFace share the object of SgoFace.
  EXPECT_EQ(objects.size(), 171u);
  EXPECT_EQ(NativeObjectCount(), 171u);
  // A row without an object would have put a null pointer into the set and been counted as one of
  // the 171.
  EXPECT_EQ(objects.count(nullptr), 0u);
  EXPECT_EQ(NativeObject("NoSuchNative"), nullptr);
}

// The objects could also carry a bound object, a method, a user word or a text; these natives must
// have nothing but the function pointer. The user word of 0 also matters to SlotBody below, which
// adds it to its answer.
TEST(NativeTableTest, EveryObjectWrapsOnePlainFunction) {
  std::set<ScriptNativeCallback> functions;
  for (const NativeRow& row : NativeRows()) {
    ScriptNativeFunctionCount* native = NativeObject(row.function);
    EXPECT_EQ(native->kindCode, 17u) << row.function;
    EXPECT_NE(native->function, nullptr) << row.function;
    EXPECT_EQ(native->boundObject.Get(), nullptr);
    EXPECT_EQ(native->method, nullptr);
    EXPECT_EQ(native->userWord, 0u);
    EXPECT_TRUE(native->text.empty());
    // Rows that share an object add the same pointer again, so the set ends with one entry for
    // each distinct function.
    functions.insert(native->function);
  }
  EXPECT_EQ(functions.size(), 171u) << "no two objects call the same function";
}

TEST(NativeTableTest, SharedAndRepeatedNamesInAScope) {
  ScriptMemoryManager scope;
  // The answer counts the names newly entered, not the rows: 174 rows give 172, since a name
  // already in the scope is passed over.
  EXPECT_EQ(RegisterNativeFunctions(&scope), 172u);
  EXPECT_EQ(scope.names.size(), 172u);
  cRefPtr<ScriptObject> rect, face;
  scope.FindName(rect, "SgoRect");
  scope.FindName(face, "SgoFace");
  EXPECT_EQ(rect.Get(), NativeObject("SgoFace"));
  EXPECT_EQ(face.Get(), rect.Get());
  // Both pointers hold a reference of their own and must let go before the counts below are taken.
  rect = face = nullptr;

  // Its own count, plus one for each name that holds it.
  EXPECT_EQ(NativeObject("SgoFace")->RefCount(), 3u);
  // One for the table and one for the name; the second row with this name must not add a third.
  EXPECT_EQ(NativeObject("GetSelectedUnits")->RefCount(), 2u) << "the second entry changes nothing";
  EXPECT_EQ(NativeObject("SetRelations")->RefCount(), 2u);
  EXPECT_EQ(NativeObject("txt")->RefCount(), 2u);
  // Registering again in the same scope finds each name taken, so nothing is entered and the
  // counts stay as they were.
  EXPECT_EQ(RegisterNativeFunctions(&scope), 0u) << "the first entries stay";
  EXPECT_EQ(NativeObject("txt")->RefCount(), 2u);

  // Clearing the scope gives back one reference for each name. The table's own remains, so the
  // objects live on and can be registered in another scope.
  scope.ClearNames();
  for (const NativeRow& row : NativeRows())
    EXPECT_EQ(NativeObject(row.function)->RefCount(), 1u) << row.function;
}

// Adds nothing to its base but a suite name: gtest wants one fixture class for a suite, and
// NativeTableTest is already used by tests without a fixture.
class NativeCallTest : public RegistryTest {};

// NetCancelConnect is among them although its home is the network library: it has an empty body,
// which is not the same as having none, so no report is made.
TEST_F(NativeCallTest, TheEmptyNativesLeaveTheResultAsPrepared) {
  for (const char* name : {"SetMouseImage", "SetFace", "SgoNewUnit", "NetCancelConnect"}) {
    // A text with the mark set is a value that an empty native has no reason to produce, so a
    // write to the type, the text or the mark would be noticed.
    ScriptConstant prepared = fixtures::Text("prepared");
    prepared.mark = 1;
    // Starts as an error, so the normal code checked below must come from the call.
    ScriptControlCode code = kScriptError;
    const ScriptConstant result = CallNative(NativeObject(name), prepared, {fixtures::Int(3)}, &code);
    EXPECT_EQ(code, kScriptNormal) << name;
    EXPECT_EQ(result.type, uint32_t{kValueString}) << name;
    EXPECT_EQ(result.stringValue, "prepared") << name;
    EXPECT_EQ(result.mark, 1) << name;
  }
  EXPECT_TRUE(gReports.empty());
}

TEST_F(NativeCallTest, ANativeWithoutBodyReportsEveryCallAndAnswersZero) {
  // Two calls, to show that the report is repeated and not made only the first time.
  for (int call = 0; call < 2; ++call) {
    ScriptControlCode code = kScriptError;
    // The result goes in as the text "x", so the Integer 0 afterwards was written by the call and
    // is not what was there before.
    const ScriptConstant result =
        CallNative(static_cast<ScriptNativeFunctionCount*>(Global("ViewUkoly")), fixtures::Text("x"), {}, &code);
    EXPECT_EQ(code, kScriptNormal);
    EXPECT_EQ(result.type, uint32_t{kValueInteger});
    EXPECT_EQ(result.intValue, 0);
  }
  ASSERT_EQ(gReports.size(), 2u);
  // A search from the end that may start only at position 0 finds a match at the very beginning or
  // nowhere. It tests the opening of the report and leaves open what follows.
  for (const std::string& report : gReports)
    EXPECT_EQ(report.rfind("Nativni funkce \"ViewUkoly\" neni v tomto programu k dispozici\n", 0), 0u)
        << report;

  // From a script: the call goes on with Integer 0, once per call.
  gReports.clear();
  // Both calls answer 0, so the sum is 0 + 0 + 5. The script runs to its end, and each of the two
  // calls leaves its own report.
  const nativestest::ScriptRun run = Run("function main() { variable a; a := CampaignPaper(); "
                                         "return a + CampaignPaper() + 5; }");
  EXPECT_EQ(run.code, kScriptNormal);
  EXPECT_EQ(run.result.intValue, 5);
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_NE(gReports[0].find("\"CampaignPaper\""), std::string::npos) << gReports[0];
}

// A slot takes a plain function pointer, which can carry no state, so the calls are counted in a
// global.
int32_t gSlotCalls = 0;
// Stands in for a body from a higher library. The word it is given is 0 for these natives, so the
// answer is 40; another number would mean that a wrong word was passed on.
int32_t SlotBody(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                 uint32_t word) {
  ++gSlotCalls;
  result->AssignInt(40 + static_cast<int32_t>(word));
  return 9; // not a control code: the wrapper answers 0 all the same
}

TEST_F(NativeCallTest, HigherLibrariesFillTheBodySlots) {
  // One name from each of the homes network, interface and framework, the three kinds of row that
  // have a slot to fill.
  for (const char* name : {"NetPing", "DesktopTime", "Cheat"}) {
    SCOPED_TRACE(name);
    gSlotCalls = 0;
    gReports.clear();
    ScriptNativeFunctionCount* native = NativeObject(name);
    CallNative(native, ScriptConstant());
    EXPECT_EQ(gReports.size(), 1u) << "reported while the slot is empty";
    // The object was fetched before the body is installed and is used again after it, so filling
    // the slot must take effect on objects already handed out.
    ASSERT_TRUE(InstallNativeBody(name, &SlotBody));
    ScriptControlCode code = kScriptError;
    const ScriptConstant result = CallNative(native, ScriptConstant(), {}, &code);
    EXPECT_EQ(gSlotCalls, 1);
    EXPECT_EQ(code, kScriptNormal);
    EXPECT_EQ(result.intValue, 40);
    // Still the one report from before: a call that reaches a body adds none.
    EXPECT_EQ(gReports.size(), 1u);
    // A null pointer empties the slot and counts as a successful change. It also leaves the native
    // as the other tests expect it, without a body.
    EXPECT_TRUE(InstallNativeBody(name, nullptr));
    CallNative(native, ScriptConstant());
    EXPECT_EQ(gReports.size(), 2u) << "an emptied slot reports again";
  }
  // These are refused: natives whose body is already linked in, the empty NetCancelConnect despite
  // its network home, and a name that is not in the table.
  for (const char* name : {"txt", "LoadMap", "SetFace", "NetCancelConnect", "NoSuchNative"})
    EXPECT_FALSE(InstallNativeBody(name, &SlotBody)) << name;
  CallNative(NativeObject("SetFace"), ScriptConstant());
  // The count is from the last round of the loop, which reset it and made one call. It stays at 1
  // because the refused SlotBody did not take the place of SetFace's empty body.
  EXPECT_EQ(gSlotCalls, 1);
}

// Compares the function pointers themselves, so a table row that led to another function of the
// same signature would be found without loading a map.
TEST(NativeTableTest, TheMapNativesCallTheMapBodies) {
  EXPECT_EQ(NativeObject("LoadMap")->function, &NativeLoadMap);
  EXPECT_EQ(NativeObject("SaveMap")->function, &NativeSaveMap);
  EXPECT_EQ(NativeObject("CalculateMapFileChecksum")->function, &NativeCalculateMapFileChecksum);
}

} // namespace
