// The seams of the program: every entry of its hook structures and of its one-function hooks,
// each either set by the start-up, set by the program step named beside it, or left to the
// window back-end, the script class or the tests as the table says. The entries are also found
// in the headers under src/: a hook declared there that the table does not name fails by name,
// so a new one cannot be left out.
#include "fixtures/buildpaths.h"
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
#include "SGO/sgo.h"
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
#include "natives/reports.h"
#include "net/directplayclient.h"
#include "natives/registry.h"
#include "sound/soundeffects.h"
#include "papers2/guiinstall.h"
#include "utils/appservices.h"
#include "utils/dbgsync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace hooktable_tests {

namespace {

// Every structure below holds function pointers only: a new entry changes its size and stops
// the build here until the table names it.
template <typename T> constexpr bool Holds(size_t entries) { return sizeof(T) == entries * sizeof(void (*)()); }
static_assert(Holds<NoteServices>(4));
static_assert(Holds<GameStreamServices>(2));
static_assert(Holds<GameStepInterfaceHooks>(1));
static_assert(Holds<OverlayServices>(2));
static_assert(Holds<RuleTableServices>(1));
static_assert(Holds<PlayerServices>(1));
static_assert(Holds<SpeechServices>(3));
static_assert(Holds<TimerCallbackServices>(1));
static_assert(Holds<WorldFrameHooks>(4));
static_assert(Holds<MinimapServices>(1));
static_assert(Holds<MapUnloadHooks>(5));
static_assert(Holds<MapLoadHooks>(4));
static_assert(Holds<StartSlotHooks>(1));
static_assert(Holds<WorldGuiHooks>(4));
static_assert(Holds<MapServices>(1));
static_assert(Holds<WorldServices>(4));
static_assert(Holds<UnitCreationServices>(1));
static_assert(Holds<DisplayServices>(4));
static_assert(Holds<DesktopHooks>(4));
static_assert(Holds<ReportTextServices>(2));
static_assert(Holds<SoundViewServices>(2));
static_assert(Holds<EmergencySaver>(2));

struct Entry {
  const char* name;
  bool set;
};

template <typename F> bool Set(F* f) { return f != nullptr; }

// Whether a one-function hook with an exchanging setter is installed; it is given back.
template <typename F> bool Installed(F (*exchange)(F)) {
  const F current = exchange(nullptr);
  exchange(current);
  return current != nullptr;
}

// The entries that the start-up functions set.
std::vector<Entry> StartUpEntries() {
  const DisplayServices& display = GetDisplayServices();
  return {
      {"gNoteServices.findTrigger", Set(gNoteServices.findTrigger)},
      {"gNoteServices.triggerId", Set(gNoteServices.triggerId)},
      {"gNoteServices.closeIconPaper", Set(gNoteServices.closeIconPaper)},
      {"gNoteServices.infoListFreed", Set(gNoteServices.infoListFreed)},
      {"gGameStreamServices.serializeTriggerManager", Set(gGameStreamServices.serializeTriggerManager)},
      {"gGameStreamServices.serializeTriggerResults", Set(gGameStreamServices.serializeTriggerResults)},
      {"gGameStepInterfaceHooks.dateElementShowsDate", Set(gGameStepInterfaceHooks.dateElementShowsDate)},
      {"gOverlayServices.selectionCleared", Set(gOverlayServices.selectionCleared)},
      {"gOverlayServices.selectionChanged", Set(gOverlayServices.selectionChanged)},
      {"gRuleTableServices.showLoadingProgress", Set(gRuleTableServices.showLoadingProgress)},
      {"gPlayerServices.sessionPlayerName", Set(gPlayerServices.sessionPlayerName)},
      {"gSpeechServices.layoutText", Set(gSpeechServices.layoutText)},
      {"gSpeechServices.setReportLine", Set(gSpeechServices.setReportLine)},
      {"gSpeechServices.reportLineHeld", Set(gSpeechServices.reportLineHeld)},
      {"gTimerCallbackServices.nextMinute", Set(gTimerCallbackServices.nextMinute)},
      {"gWorldFrameHooks.updateReports", Set(gWorldFrameHooks.updateReports)},
      {"gWorldFrameHooks.drawMarkupText", Set(gWorldFrameHooks.drawMarkupText)},
      {"gWorldFrameHooks.desktopPapers", Set(gWorldFrameHooks.desktopPapers)},
      {"gWorldFrameHooks.flaggedPaperOpen", Set(gWorldFrameHooks.flaggedPaperOpen)},
      {"gMinimapServices.drawReportMarks", Set(gMinimapServices.drawReportMarks)},
      {"gMapUnloadHooks.stopNetwork", Set(gMapUnloadHooks.stopNetwork)},
      {"gMapUnloadHooks.keepNetwork", Set(gMapUnloadHooks.keepNetwork)},
      {"gMapUnloadHooks.clearReports", Set(gMapUnloadHooks.clearReports)},
      {"gMapUnloadHooks.clearTriggers", Set(gMapUnloadHooks.clearTriggers)},
      {"gMapUnloadHooks.clearTriggerQueue", Set(gMapUnloadHooks.clearTriggerQueue)},
      {"gMapLoadHooks.endLoadingPaper", Set(gMapLoadHooks.endLoadingPaper)},
      {"gMapLoadHooks.resetInterface", Set(gMapLoadHooks.resetInterface)},
      {"gMapLoadHooks.addSpecialObjectTrigger", Set(gMapLoadHooks.addSpecialObjectTrigger)},
      {"gMapLoadHooks.setCommandMode", Set(gMapLoadHooks.setCommandMode)},
      {"gStartSlotHooks.localComputerId", Set(gStartSlotHooks.localComputerId)},
      {"gWorldGuiHooks.loadImage", Set(gWorldGuiHooks.loadImage)},
      {"gWorldGuiHooks.imageSurface", Set(gWorldGuiHooks.imageSurface)},
      {"gWorldGuiHooks.freeImageList", Set(gWorldGuiHooks.freeImageList)},
      {"gWorldGuiHooks.loadDefaultSkins", Set(gWorldGuiHooks.loadDefaultSkins)},
      {"gMapServices.showLoadingProgress", Set(gMapServices.showLoadingProgress)},
      {"gWorldServices.postReport", Set(gWorldServices.postReport)},
      {"gWorldServices.unitDestroyed", Set(gWorldServices.unitDestroyed)},
      {"gWorldServices.soldierCreated", Set(gWorldServices.soldierCreated)},
      {"gWorldServices.sendSession", Set(gWorldServices.sendSession)},
      {"SyncActiveQuery", gSyncActiveQuery != nullptr},
      {"SyncServerQuery", Installed(&SetSyncServerQuery)},
      {"gUnitCreationServices.refreshSelection", Set(gUnitCreationServices.refreshSelection)},
      {"gDesktopHooks.reset", Set(gDesktopHooks.reset)},
      {"gDesktopHooks.mainBarPresent", Set(gDesktopHooks.mainBarPresent)},
      {"gDesktopHooks.buildBarArrows", Set(gDesktopHooks.buildBarArrows)},
      {"gDesktopHooks.buildMainBar", Set(gDesktopHooks.buildMainBar)},
      {"DisplayServices.cinematicState", Set(display.cinematicState)},
      {"DisplayServices.soundOn", Set(display.soundOn)},
      {"DisplayServices.updateSound", Set(display.updateSound)},
      {"DisplayServices.drawHint", Set(display.drawHint)},
      {"gReportTextServices.draw", Set(gReportTextServices.draw)},
      {"gReportTextServices.format", Set(gReportTextServices.format)},
      {"EmergencySaver.isGameRunning", Set(GetEmergencySaver().isGameRunning)},
      {"EmergencySaver.saveGame", Set(GetEmergencySaver().saveGame)},
  };
}

// One-function hooks that neither the start-up nor a step of the game sets, with their setter
// and who installs them. When the program installs one, some file under src/ other than the
// setter's own calls the setter; when only tests do, none does.
struct OtherSeam {
  const char* name;
  const char* setter;
  bool programSets;
  const char* setBy;
};
constexpr OtherSeam kOtherSeams[] = {
    {"ClientOriginFunction", "SetClientOriginFunction", true, "the window back-end, as it is made"},
    {"CursorPositionFunction", "SetCursorPositionFunction", true, "the window back-end, as it is made"},
    {"MessageBoxSink", "SetMessageBoxSink", true, "the SDL back-end, as it is made"},
    {"DialogRunner", "SetDialogRunner", true, "the settings dialog's start, with SDL video"},
    {"ScriptSourceLookup", "SetScriptSourceLookup", true, "the script class, as a script is made or loaded"},
    {"ScriptPathLookup", "SetScriptPathLookup", true, "the script class, as a script is made or loaded"},
    {"DialogDriver", "SetDialogDriver", false, "tests, which work a dialog's controls"},
    {"DebugOutputSink", "SetDebugOutputSink", false, "tests, which read the debugger lines"},
    {"AsyncSaveHook", "SetAsyncSaveHook", false, "tests, which hold a save worker"},
};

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
  ReportTextServices reportText = gReportTextServices;
  SoundViewServices soundView = GetSoundViewServices();
  EmergencySaver saver = GetEmergencySaver();
  SyncActiveQuery syncActive = gSyncActiveQuery;
  SyncServerQuery syncServer = SetSyncServerQuery(nullptr);
  SyncNetSend syncSend = SetSyncNetSend(nullptr);
  SyncBlockSink syncSink = SetSyncBlockSink(nullptr);
  ~KeptHooks() {
    SetSyncActiveQuery(syncActive);
    SetSyncServerQuery(syncServer);
    SetSyncNetSend(syncSend);
    SetSyncBlockSink(syncSink);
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
    gReportTextServices = reportText;
    SetSoundViewServices(soundView);
    SetEmergencySaver(saver);
  }
};

// ---- the hooks declared in the sources ----

// A hook found in a header: its entry name as the table gives it, where it was found and, for a
// one-function hook, its setter.
struct DeclaredHook {
  std::string where;
  std::string setter;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text without its comments; string and character literals are kept as they are, and a
// removed comment leaves its line breaks, so that line numbers still hold.
std::string WithoutComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const size_t start = i++;
      while (i < text.size() && text[i] != c && text[i] != '\n')
        i += text[i] == '\\' ? 2 : 1;
      i = std::min(i + 1, text.size());
      out.append(text, start, i - start);
    } else if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n')
        ++i;
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? text.size() : end + 2;
      for (; i < stop; ++i)
        if (text[i] == '\n')
          out += '\n';
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

const std::regex kPointerAlias("(^|\\n)[ \\t]*using\\s+(\\w+)\\s*=[^;\\n]*\\(\\*\\)");

// The names of the function-pointer types that a text declares ("using T = R (*)(...);").
void FindPointerAliases(const std::string& text, std::set<std::string>& aliases) {
  for (std::sregex_iterator it(text.begin(), text.end(), kPointerAlias), end; it != end; ++it)
    aliases.insert((*it)[2].str());
}

// The member name of a function-pointer member, "R (*name)(...) = ..." or "T name = ..." with T
// one of the function-pointer types; empty when the statement is something else.
std::string FunctionPointerMember(const std::string& statement, const std::set<std::string>& aliases) {
  static const std::regex typed("^\\s*(?:\\w+::)*(\\w+)\\s+(\\w+)\\s*(=[^=]*)?$");
  std::smatch match;
  if (std::regex_match(statement, match, typed))
    return aliases.count(match[1].str()) ? match[2].str() : "";
  const size_t star = statement.find("(*");
  if (star == std::string::npos)
    return "";
  size_t end = star + 2;
  while (end < statement.size() && IsWordChar(statement[end]))
    ++end;
  if (end == star + 2 || end >= statement.size() || statement[end] != ')')
    return "";
  return statement.substr(star + 2, end - star - 2);
}

size_t LineOf(const std::string& text, size_t offset) {
  return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The hooks of one header. A hook structure is a struct of function pointers only, installed as
// a global ("extern T gName;", entries "gName.member") or through a setter taking it ("void
// SetName(const T&)", entries "T.member"). A one-function hook is a function-pointer type with
// a setter that takes it alone ("using T = R (*)(...);" and "SetName(T name);", entry "T").
// The aliases are the function-pointer types of all the sources.
void FindHooks(const std::string& file, const std::string& source, const std::set<std::string>& aliases,
               std::map<std::string, DeclaredHook>& found) {
  const std::string text = WithoutComments(source);
  for (size_t at = text.find("struct "); at != std::string::npos; at = text.find("struct ", at + 1)) {
    if (at > 0 && IsWordChar(text[at - 1]))
      continue;
    size_t nameEnd = at + 7;
    while (nameEnd < text.size() && IsWordChar(text[nameEnd]))
      ++nameEnd;
    const std::string type = text.substr(at + 7, nameEnd - at - 7);
    const size_t open = text.find_first_not_of(" \t\r\n", nameEnd);
    if (type.empty() || open == std::string::npos || text[open] != '{')
      continue;
    const size_t close = text.find_first_of("{}", open + 1);
    if (close == std::string::npos || text[close] != '}')
      continue; // a nested brace: not a plain structure of pointers
    std::vector<std::string> members;
    bool onlyPointers = true;
    std::istringstream body(text.substr(open + 1, close - open - 1));
    for (std::string statement; std::getline(body, statement, ';');) {
      if (Trimmed(statement).empty())
        continue;
      const std::string member = FunctionPointerMember(statement, aliases);
      if (member.empty())
        onlyPointers = false;
      else
        members.push_back(member);
    }
    if (!onlyPointers || members.empty())
      continue;
    std::smatch match;
    std::string prefix;
    const std::regex global("(^|\\n)\\s*extern\\s+" + type + "\\s+(\\w+)\\s*;");
    const std::regex setter("(^|\\n)\\s*void\\s+Set\\w*\\s*\\(\\s*const\\s+" + type + "\\s*&");
    if (std::regex_search(text, match, global))
      prefix = match[2].str();
    else if (std::regex_search(text, setter))
      prefix = type;
    else
      continue; // a row type of a table, not a hook
    for (const std::string& member : members)
      found[prefix + "." + member] = {file + ":" + std::to_string(LineOf(text, at)), ""};
  }
  for (std::sregex_iterator it(text.begin(), text.end(), kPointerAlias), end; it != end; ++it) {
    const std::string type = (*it)[2].str();
    std::smatch match;
    const std::regex setter("(^|\\n)[ \\t]*(\\w+[ \\t]+)+(Set\\w+)\\s*\\(\\s*" + type + "\\s+\\w+\\s*\\)\\s*;");
    if (std::regex_search(text, match, setter))
      found[type] = {file + ":" + std::to_string(LineOf(text, static_cast<size_t>(it->position(0)))),
                     match[3].str()};
  }
}

// The headers and sources under src/, without their comments, read once.
struct SourceFile {
  std::string path;
  std::string text;
};
const std::vector<SourceFile>& Sources() {
  static const std::vector<SourceFile> files = [] {
    const std::filesystem::path root = std::filesystem::path(buildpaths::kSourceDir) / "src";
    std::vector<SourceFile> read;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
      const std::filesystem::path& path = item.path();
      if (item.is_regular_file() && (path.extension() == ".h" || path.extension() == ".cpp"))
        read.push_back({path.lexically_relative(root).generic_string(), ReadFile(path)});
    }
    return read;
  }();
  return files;
}

std::map<std::string, DeclaredHook> DeclaredHooks() {
  const auto isHeader = [](const SourceFile& file) {
    return file.path.size() > 2 && file.path.compare(file.path.size() - 2, 2, ".h") == 0;
  };
  std::set<std::string> aliases;
  for (const SourceFile& file : Sources())
    if (isHeader(file))
      FindPointerAliases(WithoutComments(file.text), aliases);
  std::map<std::string, DeclaredHook> found;
  for (const SourceFile& file : Sources())
    if (isHeader(file))
      FindHooks(file.path, file.text, aliases, found);
  return found;
}

// The files under src/ that call a setter: its name followed by "(", but not where the hook's
// type follows the bracket (the setter's own declaration and definition).
std::vector<std::string> SetterCalls(const std::string& setter, const std::string& type) {
  std::vector<std::string> calls;
  const std::regex call("\\b" + setter + "\\s*\\(\\s*(?!" + type + "\\b)");
  for (const SourceFile& file : Sources())
    if (file.text.find(setter) != std::string::npos && std::regex_search(WithoutComments(file.text), call))
      calls.push_back(file.path);
  return calls;
}

TEST(HookTable, TheStartUpAndTheProgramsStepsSetEveryEntryTheyOwn) {
  KeptHooks kept;
  RegisterScriptGlobals();
  RegisterGameTimerCallbacks(gGame.Timers);
  // What the program's entry calls before its window: the GUI's hooks come with it.
  InstallProgramServices();
  std::vector<Entry> entries = StartUpEntries();
  for (const Entry& entry : entries)
    EXPECT_TRUE(entry.set) << entry.name << " is not set by the start-up";

  // The steps that set the rest, each as the program takes it.
  std::vector<Entry> stepEntries;
  {
    // MOK_SYNC_FILES names a folder: the start-up writes the check points' blocks there.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "hooktable-sync";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(setenv("MOK_SYNC_FILES", folder.c_str(), 1), 0);
    StartSyncFilesFromEnvironment();
    stepEntries.push_back({"SyncBlockSink", Installed(&SetSyncBlockSink)});
    StartSyncFiles("");
    unsetenv("MOK_SYNC_FILES");
    std::filesystem::remove_all(folder);
  }
  {
    // A session's transport: the check points' messages go through it.
    const auto client = std::make_unique<net::DirectPlayClient>();
    stepEntries.push_back({"SyncNetSend", Installed(&SetSyncNetSend)});
  }
  {
    // A world's Init (SGO::Init) first connects the placed sounds to its view.
    const auto world = std::make_unique<SGO>();
    world->ConnectSoundView();
    stepEntries.push_back({"SoundViewServices.getView", Set(GetSoundViewServices().getView)});
    stepEntries.push_back({"SoundViewServices.gridDelta", Set(GetSoundViewServices().gridDelta)});
  }
  for (const Entry& entry : stepEntries)
    EXPECT_TRUE(entry.set) << entry.name << " is not set by its step";
  entries.insert(entries.end(), stepEntries.begin(), stepEntries.end());

  // Every hook declared under src/ is in the table, and the table names no hook that is gone.
  std::map<std::string, DeclaredHook> declared = DeclaredHooks();
  std::set<std::string> known;
  for (const Entry& entry : entries)
    known.insert(entry.name);
  for (const OtherSeam& seam : kOtherSeams)
    known.insert(seam.name);
  EXPECT_EQ(known.size(), entries.size() + std::size(kOtherSeams)) << "an entry is named twice";
  for (const auto& [name, hook] : declared)
    EXPECT_TRUE(known.count(name)) << name << " (" << hook.where << ") is a hook the table does not know";
  for (const std::string& name : known)
    EXPECT_TRUE(declared.count(name)) << name << " is in the table but declared nowhere under src/";

  // The other seams: the program installs them where the table says, or only tests do.
  for (const OtherSeam& seam : kOtherSeams) {
    const auto hook = declared.find(seam.name);
    if (hook == declared.end())
      continue;
    EXPECT_EQ(hook->second.setter, seam.setter) << seam.name;
    const std::vector<std::string> calls = SetterCalls(seam.setter, seam.name);
    if (seam.programSets)
      EXPECT_FALSE(calls.empty()) << seam.name << " should be set by " << seam.setBy << ", but src/ never calls "
                                  << seam.setter;
    else
      EXPECT_TRUE(calls.empty()) << seam.name << " is set by " << seam.setBy << " only, but src/" << calls.front()
                                 << " calls " << seam.setter << ": the table must say who installs it";
  }

  // Every native has its body once the start-up has run, the network library's 36 among them:
  // none is left to report itself missing.
  size_t network = 0;
  for (const NativeRow& row : NativeRows()) {
    network += row.home == NativeHome::Network;
    EXPECT_TRUE(NativeHasBody(row.function)) << row.function;
  }
  EXPECT_EQ(network, 36u);
}

// The finder itself, on headers written here: each form of hook is found under its entry name,
// and what only looks like one is not.
TEST(HookTable, TheFinderKnowsEachFormOfHookAndNothingElse) {
  const std::string header = R"(
struct PlainHooks {
  void (*first)() = nullptr; // a comment with (*fake)()
  std::string (*second)(const std::string& text,
                        int32_t width) = nullptr;
};
extern PlainHooks gPlainHooks;
struct SetterHooks {
  bool (*only)() = nullptr;
};
void SetSetterHooks(const SetterHooks& hooks);
struct TableRow {
  const char* name = nullptr;
  bool (*run)() = nullptr;
};
extern TableRow gRow;
struct NotInstalled {
  void (*nowhere)() = nullptr;
};
/* struct Commented { void (*gone)() = nullptr; };
extern Commented gCommented; */
using OneHook = void (*)(int value);
OneHook SetOneHook(OneHook hook);
using Callback = void (*)(int value);
void Walk(Callback callback);
void SetCallback(Callback callback, int tag);
struct TypedHooks {
  OneHook typed = nullptr;
};
extern TypedHooks gTypedHooks;
)";
  std::set<std::string> aliases;
  FindPointerAliases(WithoutComments(header), aliases);
  EXPECT_EQ(aliases, (std::set<std::string>{"Callback", "OneHook"}));
  std::map<std::string, DeclaredHook> found;
  FindHooks("made.h", header, aliases, found);
  std::vector<std::string> names;
  for (const auto& [name, hook] : found)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"OneHook", "SetterHooks.only", "gPlainHooks.first",
                                             "gPlainHooks.second", "gTypedHooks.typed"}));
  EXPECT_EQ(found["OneHook"].setter, "SetOneHook");
  EXPECT_EQ(found["gPlainHooks.first"].where, "made.h:2");
}

} // namespace

} // namespace hooktable_tests
