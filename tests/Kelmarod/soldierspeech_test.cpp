// Soldier speech (how long a sentence stays, its voice and the one speech stream, the stop
// states, the end timer and the wait for a voice), the face look-up, the behaviour function and
// the click script.
#include "Kelmarod/soldier.h"

#include "Kelmarod/herotype.h"
#include "Kelmarod/experience.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "sound/soundeffects.h"
#include "soldierworld.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace soldierspeech_tests {

namespace {

using fixtures::Int;
using fixtures::Text;

// What the hooks installed by SetUp record. They live at namespace scope because the hook lambdas
// capture nothing, and they outlast a single test, so SetUp resets each of them.
std::string gReportLine;
bool gReportHeld = false;
std::string gDebugText;

// The plain layout of the tests: the sentence without its colour tag, 14 pixels high.
std::string PlainLayout(const std::string& markup, int32_t, int32_t* width, int32_t* height) {
  // Without a '>' find returns npos, and npos + 1 wraps to 0, so the whole markup is kept.
  // "<RGB(0,0,0)>Stop" gives "Stop", which adds 32 to the width and 14 to the height. Both sizes
  // are added to what the caller passed in, not assigned.
  const std::string text = markup.substr(markup.find('>') + 1);
  *width += static_cast<int32_t>(text.size()) * 8;
  *height += 14;
  return text;
}

// Puts recording hooks in place of the text layout, the report line and the debug output, so that
// a test can read what a sentence did from globals and from the game clock's timer list.
struct SoldierSpeechTest : SoldierWorld {
  fixtures::TempDirectory dir;
  // Taken when the fixture is constructed, thus before SetUp forces the sound on; TearDown puts
  // this value back.
  bool savedSoundOn = gSoundOn;
  platform::DebugOutputSink savedSink = nullptr;

  void SetUp() override {
    SoldierWorld::SetUp();
    gSpeechServices.layoutText = &PlainLayout;
    gSpeechServices.setReportLine = [](const std::string& text) { gReportLine = text; };
    gSpeechServices.reportLineHeld = [] { return gReportHeld; };
    // A marker that no sentence produces. It tells a report line that was never written, "(none)",
    // from one that was cleared, "".
    gReportLine = "(none)";
    gReportHeld = false;
    gDebugText.clear();
    savedSink = platform::SetDebugOutputSink([](const char* text) { gDebugText += text; });
    gSoundOn = true;
  }
  void TearDown() override {
    // The speech stream is held by the global world and would otherwise outlive the test, so it is
    // released before the base fixture is torn down.
    gWorld.speechSound = nullptr;
    gSoundOn = savedSoundOn;
    platform::SetDebugOutputSink(savedSink);
    SoldierWorld::TearDown();
  }

  // The active end timers of speeches: (unit slot, period in ms).
  static std::vector<std::pair<int32_t, uint32_t>> EndTimers() {
    // The callback tells a speech's end timer from other timers, since the user value is just the
    // slot number stored as a pointer and another timer may carry the same one. The result follows
    // the order of the clock's list.
    std::vector<std::pair<int32_t, uint32_t>> out;
    for (GameTimer* timer = gGameClock.firstTimer; timer != nullptr; timer = timer->next)
      if (timer->active != 0 && timer->callback == &TalkExpired)
        out.emplace_back(static_cast<int32_t>(reinterpret_cast<intptr_t>(timer->user)), timer->end - timer->start);
    return out;
  }
  // The active end timer of a speech; null when none runs.
  static GameTimer* EndTimer() {
    // Gives the first match in the list, so it suits tests with one speaker; with several,
    // EndTimers shows them all.
    for (GameTimer* timer = gGameClock.firstTimer; timer != nullptr; timer = timer->next)
      if (timer->active != 0 && timer->callback == &TalkExpired)
        return timer;
    return nullptr;
  }
  // A mono 16-bit voice of 22050 Hz of the given length.
  void Voice(const std::string& name, uint32_t milliseconds) {
    // The sample count is multiplied before it is divided: 300 ms gives 22050 * 300 / 1000 = 6615
    // samples, and 0 ms a file without samples. The product is a 32-bit unsigned value, which
    // wraps for lengths above 194783 ms.
    dir.WriteFile(name, fixtures::PcmWav(1, 22050, fixtures::TestTone(22050 * milliseconds / 1000, 1)));
  }
};

TEST_F(SoldierSpeechTest, ASentenceWithoutVoiceLastsByItsLength) {
  Call("Talk", {Text("123456789")});
  // Nine characters count 80 ms each, 9 * 80 = 720. The ten characters of the next sentence count
  // only 50 ms each, 10 * 50 = 500, so the longer sentence stays for less time.
  EXPECT_EQ(EndTimers(), (std::vector<std::pair<int32_t, uint32_t>>{{kSlot, 720}}));
  ASSERT_TRUE(soldier->TalkText);
  EXPECT_EQ(*soldier->TalkText, "123456789");
  ASSERT_TRUE(soldier->TalkLine);
  EXPECT_EQ(*soldier->TalkLine, "<RGB(255,255,255)>123456789");
  EXPECT_EQ(gReportLine, "<RGB(255,255,255)>123456789");
  EXPECT_EQ(soldier->TalkOffset[0], -150);
  EXPECT_EQ(soldier->TalkOffset[1], -74);

  // A new sentence ends the old one's timer first.
  Call("Talk", {Text("1234567890")});
  EXPECT_EQ(EndTimers(), (std::vector<std::pair<int32_t, uint32_t>>{{kSlot, 500}}));
  // The third argument replaces the estimate, and its sign is dropped: -40 gives 40 ms, where the
  // one character alone would give 80.
  Call("Talk", {Text("x"), Text(""), Int(-40)});
  EXPECT_EQ(EndTimers(), (std::vector<std::pair<int32_t, uint32_t>>{{kSlot, 40}})) << "|d| without a voice";
}

TEST_F(SoldierSpeechTest, EndingASpeechStopsOnlyItsOwnTimer) {
  // Another timer of the clock with the same user value keeps running.
  GameTimer* other = gGameClock.AddTimer(5000, [](GameTimer*) {}, 0);
  // With the same slot as the soldier's end timer, this timer differs from it by its callback.
  // Ending a speech by the user value alone would stop it too.
  other->user = reinterpret_cast<void*>(static_cast<intptr_t>(kSlot));
  Call("Talk", {Text("Ahoj")});
  Call("Talk", {Text("Nazdar")});
  EXPECT_EQ(other->active, 1);
  EXPECT_EQ(EndTimers().size(), 1u);
  other->Stop();

  // The end timer clears the texts and the report line, unless the line is held.
  GameTimer* end = EndTimer();
  ASSERT_NE(end, nullptr);
  gReportHeld = true;
  // The callback is called directly instead of letting the clock run. It has to stop its timer
  // itself, which the check of active below confirms.
  TalkExpired(end);
  EXPECT_FALSE(soldier->TalkText);
  EXPECT_FALSE(soldier->TalkLine);
  EXPECT_EQ(gReportLine, "<RGB(255,255,255)>Nazdar");
  EXPECT_EQ(end->active, 0);
  Call("Talk", {Text("Znovu")});
  // The hold is lifted only after the sentence was spoken, so what counts is its state at the
  // moment the timer expires.
  gReportHeld = false;
  ASSERT_NE(EndTimer(), nullptr);
  TalkExpired(EndTimer());
  EXPECT_EQ(gReportLine, "");
}

TEST_F(SoldierSpeechTest, StopStatesColourTheTextOrSilenceIt) {
  gGame.StopState = 2;
  Call("Talk", {Text("Stop")});
  EXPECT_EQ(soldier->TalkColour[0] + soldier->TalkColour[1] + soldier->TalkColour[2], 0);
  EXPECT_EQ(*soldier->TalkLine, "<RGB(0,0,0)>Stop");

  Voice("hlas.wav", 300);
  // Emptied first, so that a stream found after the next Talk must come from that call. Stop state
  // 2 is still set here and changes the colour without silencing the voice.
  gWorld.speechSound = nullptr;
  Call("Talk", {Text("x"), Text("hlas.wav")});
  ASSERT_TRUE(gWorld.speechSound);
  soldier->FreeExtraBuffers();
  gGame.StopState = 4;
  // Back to the marker, so that the check below can show that a silenced sentence neither writes
  // the report line nor clears it.
  gReportLine = "(none)";
  Call("Talk", {Text("Ticho"), Text("hlas.wav")});
  EXPECT_FALSE(gWorld.speechSound) << "the voice stops";
  EXPECT_FALSE(soldier->TalkText);
  EXPECT_FALSE(soldier->TalkLine);
  EXPECT_EQ(gReportLine, "(none)");
  EXPECT_EQ(soldier->TalkOffset[1], -74) << "the offset is still set";
}

TEST_F(SoldierSpeechTest, AVoiceLastsItsLengthOrTheGivenTime) {
  Voice("rec/hlas.wav", 500);
  Call("Talk", {Text("Pozor"), Text("rec/hlas.wav")});
  EXPECT_EQ(EndTimers(), (std::vector<std::pair<int32_t, uint32_t>>{{kSlot, 500}}));
  EXPECT_TRUE(gWorld.speechSound);
  // The .ogg name is tried first and its absence is logged; then the .wav that was asked for is
  // opened.
  EXPECT_EQ(gDebugText, "Not exist rec/hlas.ogg\n");
  EXPECT_EQ(gGame.SpeechWait, 0);

  // A given time wins over the voice's length: 3000 ms, not the 500 ms of the file.
  Call("Talk", {Text("Pozor"), Text("rec/hlas.wav"), Int(-3000)});
  EXPECT_EQ(EndTimers(), (std::vector<std::pair<int32_t, uint32_t>>{{kSlot, 3000}}));

  // The Ogg twin is preferred when it exists.
  dir.WriteFile("rec/dva.ogg", fixtures::EncodeOgg(1, 22050, fixtures::TestTone(22050, 1)));
  // The lengths differ on purpose: 200 ms here against about a second in the Ogg file, so the end
  // timer shows which of the two was used.
  Voice("rec/dva.wav", 200);
  gDebugText.clear();
  Call("Talk", {Text("Dva"), Text("rec/dva.wav")});
  EXPECT_EQ(gDebugText, "");
  SoundStream* ogg = gWorld.speechSound.Get();
  ASSERT_NE(dynamic_cast<SoundStreamOgg*>(ogg), nullptr);
  // Samples divided by samples per millisecond, with the fraction cut off; 22050 samples make 1000
  // ms. The length is read from the stream rather than written as a constant, and rounding here
  // instead of truncating could miss the timer by 1 ms.
  const auto length = static_cast<uint32_t>(static_cast<float>(ogg->GetLength()) / (22050.0f / 1000.0f));
  EXPECT_GT(length, 900u);
  EXPECT_EQ(EndTimers(), (std::vector<std::pair<int32_t, uint32_t>>{{kSlot, length}})) << "the Ogg file's length";
}

TEST_F(SoldierSpeechTest, AMissingVoiceIsReportedAndTheSentenceTakesItsEstimate) {
  Call("Talk", {Text("Kde"), Text("nic.wav")});
  EXPECT_EQ(gScreenNotice, "Sound file open failed <EGA(14)>nic.wav</RGB>");
  // A failed voice falls back to the estimate by text: 3 characters * 80 ms = 240.
  EXPECT_EQ(EndTimers(), (std::vector<std::pair<int32_t, uint32_t>>{{kSlot, 240}}));
  EXPECT_FALSE(gWorld.speechSound);

  // Without sound, or with speech off, no voice is tried.
  Voice("hlas.wav", 500);
  gScreenNotice.clear();
  // The two switches are turned off one after the other, so each Talk meets just one of them. A
  // voice that was used after all would show as 500 ms instead of 240.
  gSoundOn = false;
  Call("Talk", {Text("Kde"), Text("hlas.wav")});
  gSoundOn = true;
  gGame.SpeechOn = 0;
  Call("Talk", {Text("Kde"), Text("hlas.wav")});
  gGame.SpeechOn = 1;
  EXPECT_FALSE(gWorld.speechSound);
  EXPECT_EQ(EndTimers(), (std::vector<std::pair<int32_t, uint32_t>>{{kSlot, 240}}));
}

TEST_F(SoldierSpeechTest, ANewSpeakerTakesTheOneSpeechStreamButNotTheOtherText) {
  cSoldier& other = *AddSoldier(14, 12, 20, kFighter).soldier;
  Voice("a.wav", 400);
  Voice("b.wav", 600);
  Call("Talk", {Text("Prvni"), Text("a.wav")});
  // This reference keeps the first stream alive after the world drops it. Without it the second
  // stream could be allocated at the same address, and the pointer comparison below would fail by
  // chance.
  const cRefPtr<SoundStream> first = gWorld.speechSound;
  ASSERT_TRUE(first);
  other.Talk("Druhy", "b.wav", 0);
  EXPECT_NE(gWorld.speechSound.Get(), first.Get());
  ASSERT_TRUE(soldier->TalkText);
  EXPECT_EQ(*soldier->TalkText, "Prvni");
  // The first sentence keeps its own 400 ms although its voice was replaced; the end timers of two
  // speakers run side by side.
  EXPECT_EQ(EndTimers(), (std::vector<std::pair<int32_t, uint32_t>>{{kSlot, 400}, {14, 600}}));
}

TEST_F(SoldierSpeechTest, AVoiceWithoutLengthWaitsForTheVoiceToEnd) {
  // A voice of no length leaves the estimate, which an empty sentence makes 0 too.
  Voice("prazdny.wav", 0);
  Call("Talk", {Text(""), Text("prazdny.wav")});
  ASSERT_TRUE(gWorld.speechSound) << "the voice plays";
  // With a time of 0 no end timer is started; this flag marks that sentences are waiting for the
  // voice instead.
  EXPECT_EQ(gGame.SpeechWait, 1);
  EXPECT_TRUE(EndTimers().empty());

  // The main loop's pass ends every waiting sentence once the voice no longer plays.
  cSoldier& other = *AddSoldier(14, 12, 20, kFighter).soldier;
  // Set directly, without Talk, so this soldier has a text but no end timer, just like a waiting
  // speaker.
  other.TalkText = std::make_unique<std::string>("Taky");
  EndSpeechesAfterVoice();
  EXPECT_FALSE(soldier->TalkText);
  EXPECT_FALSE(other.TalkText);
  EXPECT_EQ(gGame.SpeechWait, 0);
}

TEST_F(SoldierSpeechTest, EnterInAStoppedGameCutsEverySpeech) {
  cSoldier& other = *AddSoldier(14, 12, 20, kFighter).soldier;
  Voice("a.wav", 400);
  Call("Talk", {Text("Prvni"), Text("a.wav")});
  // An empty voice name and a time of 0 leave the estimate, so this speaker has an end timer but
  // no voice. The cut has to reach both kinds of speech.
  other.Talk("Druhy", "", 0);
  // A timer of another kind that carries the same slot keeps running.
  GameTimer* foreign = gGameClock.AddTimer(5000, [](GameTimer*) {}, 0);
  foreign->user = reinterpret_cast<void*>(static_cast<intptr_t>(kSlot));
  ASSERT_EQ(EndTimers().size(), 2u);
  ASSERT_TRUE(gWorld.speechSound);

  CutRunningSpeeches();
  EXPECT_TRUE(EndTimers().empty());
  EXPECT_FALSE(soldier->TalkText);
  EXPECT_FALSE(soldier->TalkLine);
  EXPECT_FALSE(other.TalkText);
  EXPECT_FALSE(gWorld.speechSound) << "the voice stopped and released";
  EXPECT_EQ(foreign->active, 1);
  foreign->Stop();
}

// ---- faces, behaviour functions, click scripts ----

TEST_F(SoldierSpeechTest, SetFaceTakesTheLastMatchingClipElseAPersonIcon) {
  fixtures::DbfBuilder table;
  table.AddField("FILENAME", 'C', 30).AddField("XICHT_POS", 'N', 4).AddField("XICHT_FPS", 'N', 4);
  table.AddField("XICHT_LEN", 'N', 4);
  // Two records differ only in case and both match "Kral.avi"; the later one supplies 4, 5 and 6.
  // The face name itself becomes upper case with the extension .BMP.
  table.AddRecord({"kral.avi", "1", "2", "3"}).AddRecord({"KRAL.AVI", "4", "5", "6"});
  table.AddRecord({"jiny.avi", "7", "8", "9"});
  table.Write("DATA/ksichtis.dbf");
  Call("SetNewFace", {Text("Kral.avi")});
  EXPECT_EQ(soldier->Face, "KRAL.BMP");
  EXPECT_EQ(soldier->FacePos, 4);
  EXPECT_EQ(soldier->FaceFps, 5);
  EXPECT_EQ(soldier->FaceLen, 6);

  map.PersonRow(5)->IkonFile = "pictures/vojak.bmp";
  map.PersonRow(5)->Xicht_Pos = 11;
  map.PersonRow(5)->Xicht_FPS = 12;
  map.PersonRow(5)->Xicht_Len = 13;
  // No clip in the table has this name, so the person icons are searched. The extension is left
  // out of the comparison: .dds finds the row whose icon is a .bmp.
  Call("SetNewFace", {Text("pictures/vojak.dds")});
  EXPECT_EQ(soldier->Face, "PICTURES/VOJAK.BMP");
  EXPECT_EQ(soldier->FacePos, 11);
  EXPECT_EQ(soldier->FaceLen, 13);

  Call("SetNewFace", {Text("nikdo.avi")});
  EXPECT_EQ(soldier->Face, "PICTURES/VOJAK.BMP") << "no match changes nothing";
}

TEST_F(SoldierSpeechTest, TheBehaviourFunctionRunsOnceInTheMapScript) {
  // Static so that the lambda below can count without a capture, and set to 0 separately because a
  // static is initialised only once even if the test is repeated in one process.
  static int saves;
  saves = 0;
  SetEmergencySaver({[] { return true; }, [](const char*) { ++saves; }});
  dir.WriteFile("mapa7.scr", "variable calls := 0;\nvariable who := 0;\n"
                             "function Hlidej(u) { calls := calls + 1; who := u; }\n"
                             "function Calls() { return calls; }\nfunction Who() { return who; }\n");
  gScriptFileGlobals.ScriptFile = "mapa7";
  Call("Wait", {Text("Hlidej")});
  EXPECT_EQ(soldier->ScriptName, "Hlidej") << "the soldier does not wait";
  soldier->RunAIScript();
  // The first run clears ScriptName, so this second one has nothing to call and the counter stays
  // at 1.
  soldier->RunAIScript();
  EXPECT_EQ(soldier->ScriptName, "");
  // The counter is a variable of the script and starts at 0 on a fresh load. Reading 1 here
  // depends on getting the same loaded script that RunAIScript used.
  cRefPtr<ScriptScript> script = OpenScriptFile("mapa7.scr");
  ASSERT_TRUE(script);
  ScriptConstant result;
  script->CallFunction("Calls", &result, nullptr);
  EXPECT_EQ(result.intValue, 1);
  script->CallFunction("Who", &result, nullptr);
  // The behaviour function is given the unit, whereas the main of a click script is given the
  // soldier.
  EXPECT_EQ(result.objectValue.Get(), unit);

  Call("Wait", {Text("Hlidej")});
  Call("Wait");
  EXPECT_EQ(soldier->ScriptName, "") << "Wait without arguments clears the function";
  Call("Wait", {Text("Hlidej")});
  gScriptFileGlobals.ScriptFile = "chybi";
  soldier->RunAIScript();
  EXPECT_EQ(saves, 1) << "a map script that does not open makes an emergency save";
  // The script name, the script cache and the saver are global, so they are reset here to keep
  // them from reaching later tests.
  gScriptFileGlobals.ScriptFile.clear();
  ClearCompiledScriptCache();
  SetEmergencySaver({});
}

TEST_F(SoldierSpeechTest, TheClickScriptOfTheHeroComesBeforeThePersons) {
  const std::string body = "variable calls := 0;\nvariable who := 0;\n"
                           "function main(s) { calls := calls + 1; who := s; }\n"
                           "function Calls() { return calls; }\nfunction Who() { return who; }\n";
  dir.WriteFile("osoba.scr", body);
  dir.WriteFile("hrdina.scr", body);
  soldier->RunScriptMain(); // no click script at all
  soldier->PersonRow->On_Click = std::make_unique<std::string>("osoba.scr");
  cHeroType hero;
  soldier->HeroRow = &hero;
  // HeroRow is set but its On_Click is still null, so this is the person script's one call. The
  // next run goes to the hero's script alone, which leaves both counters at 1.
  soldier->RunScriptMain(); // a hero row without a click script: the person's
  hero.On_Click = std::make_unique<std::string>("hrdina.scr");
  soldier->RunScriptMain();
  const struct {
    const char* file;
    int32_t calls;
  } cases[] = {{"osoba.scr", 1}, {"hrdina.scr", 1}};
  for (const auto& c : cases) {
    cRefPtr<ScriptScript> script = OpenScriptFile(c.file);
    ASSERT_TRUE(script);
    ScriptConstant result;
    script->CallFunction("Calls", &result, nullptr);
    EXPECT_EQ(result.intValue, c.calls) << c.file;
    script->CallFunction("Who", &result, nullptr);
    EXPECT_EQ(result.objectValue.Get(), soldier) << "main is given the soldier";
  }
  // The hero is a local variable, so the soldier must let go of it before the test returns.
  soldier->HeroRow = nullptr;
  ClearCompiledScriptCache();
}

TEST_F(SoldierSpeechTest, LowExperienceWithLevelDefaultsToLevel1) {
  // The level is the index into this table: 1 gives 10, 2 gives 100, and 9 lies past the end and
  // gives 0. The real table is kept aside and moved back at the end.
  std::vector<sExperienceLevel> saved = std::exchange(ExperienceLevels, {{0, 0}, {10, 0}, {100, 2}});
  ExpectInteger(Call("LowExperienceWithLevel"), 10);
  ExpectInteger(Call("LowExperienceWithLevel", {Int(2)}), 100);
  ExpectInteger(Call("LowExperienceWithLevel", {Int(9)}), 0);
  ExperienceLevels = std::move(saved);
}

} // namespace

}  // namespace soldierspeech_tests
