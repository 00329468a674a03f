// The campaign of the default content, played by mok headless at 1024 x 768 on the stepped clock,
// the input only clicks and keys: "Single player", "Tažení", the first episode's tile and its
// mission. Each mission opens with a cut-scene (the strips, the knight talking), shows its
// objectives, and the player's men walk across the ford to the other side's post; at the end the
// objectives show what was done and the victory paper leads on. The trigger manager's record in
// mok.log tells which trigger kinds drove each mission; the profile, read back by the program's
// own loader in this process, keeps the progress and the knight carried from mission to mission;
// a second start of mok offers every mission and the second episode. Each report the missions
// post shows its line and its minimap mark in the screen pictures. A defeat in the second
// mission (its day runs out) shows the defeat paper, whose first button plays the mission again.
// A saved game of the third mission, loaded in a new process, goes on as the game never saved.
// The knight stands in each mission's map, placed there by mokmap.
#include "Kelmarod/heroinfo.h"
#include "Kelmarod/profiles.h"
#include "Kelmarod/singleleveldata.h"
#include "Kelmarod/userprofile.h"
#include "fixtures/buildpaths.h"
#include "fixtures/checkpointfiles.h"
#include "fixtures/contentinput.h"
#include "fixtures/contentlogs.h"
#include "fixtures/pngfile.h"
#include "fixtures/programrun.h"
#include "fixtures/sanitizer.h"
#include "fixtures/tempdir.h"
#include "fixtures/virtualdisplay.h"
#include "scripting/scriptvalue.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace campaign_tests {
namespace {

namespace fs = std::filesystem;

constexpr int kRunSeconds = fixtures::kSanitized ? 3000 : 400;

// An input script and the screen pictures it asks for, numbered as the program writes them.
class Input {
public:
  void Key(int32_t at, const char* key) {
    Line(at, std::string("key down ") + key);
    Line(at + 100, std::string("key up ") + key);
  }
  void Click(int32_t at, int32_t x, int32_t y, const char* button = "left") {
    Move(at, x, y);
    Line(at + 100, std::string("mouse down ") + button);
    Line(at + 200, std::string("mouse up ") + button);
  }
  void Move(int32_t at, int32_t x, int32_t y) { Line(at, "mouse move " + std::to_string(x) + " " + std::to_string(y)); }
  // F12: the next screen picture; answers its file name.
  std::string Shot(int32_t at) {
    Key(at, "F12");
    char name[32];
    std::snprintf(name, sizeof name, "vistral%02d.tga", ++shots);
    return name;
  }
  // A box dragged over the soldiers around the knight.
  void SelectKnightsMen(int32_t at) {
    Move(at, 420, 300);
    Line(at + 100, "mouse down left");
    Move(at + 300, 540, 360);
    Line(at + 400, "mouse up left");
  }
  // Shift+U in cheat mode (-T): a blow of 1,000 hit points on the building under the cursor.
  void Blow(int32_t at, int32_t x, int32_t y) {
    Move(at, x, y);
    Line(at + 100, "key down shift");
    Key(at + 200, "U");
    Line(at + 400, "key up shift");
  }
  // One character a tenth of a second: the edit box takes the last character of each pass.
  void Type(int32_t at, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
      Line(at + 100 * static_cast<int32_t>(i), std::string("char ") + text[i]);
  }
  void Close(int32_t at) { Line(at, "close"); }
  const std::string& Text() const { return text; }

private:
  void Line(int32_t at, const std::string& what) { text += "at " + std::to_string(at) + " " + what + "\n"; }
  std::string text;
  int shots = 0;
};

// At 1024 x 768: the menus stand at (312, 204), their buttons 192 x 36 from (x, y) of the paper;
// the campaign paper (800 x 600) at (112, 84) with the first episode's tile at (46, 45) and the
// second's at (288, 40), each 206 x 230; the episode paper (630 x 510) at (197, 129), its mission
// buttons (250 x 40) at x 320 in rows of (510 - 80) / (n + 1) from the top, n the open missions
// but at least 2.
constexpr int32_t kMenuX = 312 + 100 + 96;
constexpr int32_t MenuY(int32_t y) { return 204 + y + 18; }
constexpr int32_t kTileY = 84 + 45 + 115;
constexpr int32_t kFirstTileX = 112 + 46 + 103;
constexpr int32_t kSecondTileX = 112 + 288 + 103;
constexpr int32_t MissionButtonY(int32_t row, int32_t rows) {
  const int32_t step = (510 - 80) / (rows + 1);
  return 129 + step - 20 + 40 + row * step + 20;
}
constexpr int32_t kMissionButtonX = 197 + 320 + 125;
// A point of the episode paper's parchment, right of its bottom row.
constexpr int32_t kParchmentX = 197 + 600, kParchmentY = 129 + 480;
// A point of the campaign paper's parchment between its lower tiles, inside the menus' paper.
constexpr int32_t kBetweenTilesX = 380, kBetweenTilesY = 420;
// The minimap of a 64 x 64 map: 156 x 140 pixels from (34, 576).
constexpr int32_t MinimapX(int32_t cell) { return 34 + cell * 156 / 64; }
constexpr int32_t MinimapY(int32_t cell) { return 576 + cell * 140 / 64; }

// Through the main menu and the campaign paper to the first episode's paper.
void ToEpisode(Input& in, int32_t at) {
  in.Click(at, kMenuX, MenuY(120));
  in.Click(at + 1000, kMenuX, MenuY(52));
  in.Click(at + 2000, kFirstTileX, kTileY);
}

// The pictures one mission asks for, and when it ends.
struct MissionShots {
  std::string cutScene, objectives, notes, ended, endPaper;
  // Pictures every 2.5 s about the time the mission's reports come (see kReportsAt).
  std::vector<std::string> reports;
  int32_t end = 0;
};

// When each mission's reports come, from its start: the ford seen in the first (reports 20 and
// 22), the guards by the knight in the second (21), the old mine seen in the third (23). The
// pictures about that time cover some seconds before and after, so that the men's way may take
// a little longer or shorter. A report's line stays white for its first 3 s (then it fades), its
// mark shrinks over 15 s.
constexpr std::array<int32_t, 3> kReportsAt = {19500, 33600, 24600};

// The clock of a mission's moment (its game time from the click that starts it): the men's way
// to the post is played at the game's fastest speed, so that it takes an eighth of the clock and
// of the frames drawn. "+" three times once the men are sent (the game step every 20, 10, then
// 5 ms instead of 40), "-" three times when the game time is 76 s.
int32_t MissionClock(int32_t game) {
  if (game <= 13000)
    return game;
  if (game <= 13400)
    return 13000 + (game - 13000) / 2;
  if (game <= 14200)
    return 13200 + (game - 13400) / 4;
  if (game <= 76000)
    return 13400 + (game - 14200) / 8;
  if (game <= 76800)
    return 21125 + (game - 76000) / 4;
  if (game <= 77200)
    return 21325 + (game - 76800) / 2;
  return 21525 + (game - 77200);
}

// A mission from its start (the click that starts it at `at`): the cut-scene, the objectives
// paper (Enter closes it), the men sent across the ford by a right click on the minimap near the
// post, which stands at the cell (48, 38) or (48, 36). A building's destruction by blows takes
// minutes of game time and follows the fight rules: once the men stand by the post, the cheat
// blow pulls it down, and the mission's own triggers see it fall. The closing cut-scene, the
// objectives as they ended (Enter), the victory paper. The times are the mission's game time.
MissionShots PlayMission(Input& in, int32_t at, int32_t reportsAt) {
  const auto when = [at](int32_t game) { return at + MissionClock(game); };
  // The cut-scenes last 8 s of the game clock.
  MissionShots m;
  m.cutScene = in.Shot(when(2500));
  m.objectives = in.Shot(when(11000));
  in.Key(when(11500), "Return");
  in.SelectKnightsMen(when(12200));
  in.Click(when(12800), MinimapX(44), MinimapY(36), "right");
  for (int32_t i = 0; i < 3; ++i)
    in.Key(at + 13000 + 200 * i, "0x6B");
  for (int32_t t = reportsAt - 5000; t <= reportsAt + 7500; t += 2500)
    m.reports.push_back(in.Shot(when(t)));
  for (int32_t i = 0; i < 3; ++i)
    in.Key(when(76000) + 200 * i, "0x6D");
  m.notes = in.Shot(when(78000));
  // The view to the post, the blow on it.
  in.Click(when(81000), MinimapX(48), MinimapY(38));
  in.Blow(when(82000), 636, 480);
  m.ended = in.Shot(when(92000));
  in.Key(when(92500), "Return");
  m.endPaper = in.Shot(when(94000));
  m.end = when(94500);
  return m;
}

// The pixels of one screen picture.
class Screen {
public:
  explicit Screen(const std::string& path) : picture(fixtures::ReadTga32File(path)) {}
  explicit Screen(fixtures::RgbaPicture shot) : picture(std::move(shot)) {}
  bool Empty() const { return picture.rgba.empty(); }
  std::array<uint8_t, 3> At(uint32_t x, uint32_t y) const {
    const size_t i = (static_cast<size_t>(y) * picture.width + x) * 4;
    return {picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]};
  }
  // How many pixels of the band of rows are black.
  size_t BlackIn(uint32_t top, uint32_t bottom) const {
    size_t count = 0;
    for (uint32_t y = top; y < bottom; ++y)
      for (uint32_t x = 0; x < picture.width; ++x)
        count += At(x, y) == std::array<uint8_t, 3>{0, 0, 0} ? 1 : 0;
    return count;
  }
  // The objectives paper: the parchment's box about the screen's middle column, and in it the
  // pixels of open objectives (black text) and of done ones (grey text).
  struct Marks {
    size_t open = 0, done = 0;
    bool paper = false;
  };
  Marks Objectives() const {
    Marks marks;
    uint32_t top = picture.height, bottom = 0, left = picture.width, right = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
      for (uint32_t x = 0; x < picture.width; ++x)
        if (Parchment(At(x, y))) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
          left = std::min(left, x);
          right = std::max(right, x);
        }
    if (top >= bottom || right - left < 400)
      return marks;
    marks.paper = true;
    for (uint32_t y = top; y <= bottom; ++y)
      for (uint32_t x = left; x <= right; ++x) {
        const std::array<uint8_t, 3> c = At(x, y);
        marks.open += c == std::array<uint8_t, 3>{0, 0, 0} ? 1 : 0;
        marks.done += c == std::array<uint8_t, 3>{82, 85, 82} ? 1 : 0;
      }
    return marks;
  }

private:
public:
  // Whether the note icon of the slot (0 the first) stands above the bottom bar: its background's
  // colour fills the visible part of its place (the slots at 330, 400, ... of 1280, scaled).
  bool NoteIcon(uint32_t slot) const {
    const uint32_t left = (330 + 70 * slot) * 4 / 5 + 4;
    size_t count = 0;
    for (uint32_t y = 522; y < 545; ++y)
      for (uint32_t x = left; x < left + 44; ++x)
        count += At(x, y) == std::array<uint8_t, 3>{91, 80, 64} ? 1 : 0;
    return count > 300;
  }
  // Whether a report line of that many characters shows: the report font's glyphs stand 10
  // pixels apart, so a line's length tells which text it is.
  bool ReportLine(uint32_t characters) const {
    for (const uint32_t right : ReportLines())
      if (right >= 10 + (characters - 1) * 10 && right <= 12 + characters * 10)
        return true;
    return false;
  }
  // The report lines over the view's lower left, white text from x 10 on: for each line (rows of
  // white pixels parted by an empty row) the x of its rightmost white pixel.
  std::vector<uint32_t> ReportLines() const {
    std::vector<uint32_t> lines;
    bool inLine = false;
    for (uint32_t y = 200; y < 560; ++y) {
      uint32_t right = 0;
      for (uint32_t x = 8; x < 640; ++x)
        if (At(x, y) == std::array<uint8_t, 3>{255, 255, 255})
          right = x;
      if (right == 0) {
        inLine = false;
        continue;
      }
      if (!inLine)
        lines.push_back(0);
      inLine = true;
      lines.back() = std::max(lines.back(), right);
    }
    return lines;
  }
  // The pixels of a report's minimap mark (the yellow ring of pictures/znacka.dds) within 16
  // pixels of the minimap's point of the cell.
  size_t MarkPixels(int32_t cellX, int32_t cellY) const {
    const int32_t cx = MinimapX(cellX), cy = MinimapY(cellY);
    size_t count = 0;
    for (int32_t y = cy - 16; y <= cy + 16; ++y)
      for (int32_t x = cx - 16; x <= cx + 16; ++x) {
        const std::array<uint8_t, 3> c = At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        count += c[0] > 230 && c[1] > 190 && c[1] < 240 && c[2] > 30 && c[2] < 100 ? 1 : 0;
      }
    return count;
  }
  // How many pixels of the rectangle are parchment.
  size_t ParchmentIn(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) const {
    size_t count = 0;
    for (uint32_t y = top; y < bottom && y < picture.height; ++y)
      for (uint32_t x = left; x < right && x < picture.width; ++x)
        count += Parchment(At(x, y)) ? 1 : 0;
    return count;
  }

private:
  static bool Parchment(const std::array<uint8_t, 3>& c) { return c[0] > 210 && c[1] > 190 && c[2] > 145 && c[2] < 185; }
  fixtures::RgbaPicture picture;
};

// A text of the content's language table by its key (its source, UTF-8), and its characters.
std::string LanguageText(const std::string& key) {
  std::ifstream table(fs::path(buildpaths::kContentReadme).parent_path() / "text" / "cesky.txt");
  for (std::string line; std::getline(table, line);)
    if (line.rfind(key + "=", 0) == 0)
      return line.substr(key.size() + 1);
  return "";
}
uint32_t Characters(const std::string& utf8) {
  return static_cast<uint32_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

// The samples of a 16-bit PCM WAVE file (interleaved when it has more channels than one), and
// its channels; none when it is no such file.
std::vector<int16_t> PcmSamples(const std::string& bytes, uint16_t* channels) {
  const auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
  const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::vector<int16_t> samples;
  *channels = 0;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return samples;
  bool pcm16 = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = u32(at + 4), body = at + 8;
    if (body + size > bytes.size())
      break;
    if (id == "fmt " && size >= 16) {
      pcm16 = u16(body) == 1 && u16(body + 14) == 16;
      *channels = static_cast<uint16_t>(u16(body + 2));
    } else if (id == "data" && pcm16) {
      for (size_t i = body; i + 1 < body + size; i += 2)
        samples.push_back(static_cast<int16_t>(u16(i)));
      return samples;
    }
    at = body + size + (size & 1);
  }
  *channels = 0;
  return samples;
}

// An FFT in place (its size a power of two), forward or backward (unscaled).
void Fft(std::vector<std::complex<double>>& a, bool backward) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j)
      std::swap(a[i], a[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const double angle = 2 * std::acos(-1.0) / static_cast<double>(length) * (backward ? 1 : -1);
    const std::complex<double> turn(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += length) {
      std::complex<double> w(1);
      for (size_t k = 0; k < length / 2; ++k, w *= turn) {
        const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * w;
        a[i + k] = u + v;
        a[i + k + length / 2] = u - v;
      }
    }
  }
}

// How alike what the program played is to a sound (a mono file of 22,050 Hz) at its best start
// between the two frames of the capture (stereo, 44,100 Hz, which the mixer fills from such a
// sound by doubling each sample): the normalised correlation of every second frame of the
// capture's left channel with the whole sound from its first loud sample on. 1 is the sound
// alone; the music and the other sounds of the game lower it.
double Heard(const std::vector<int16_t>& capture, const std::vector<int16_t>& sound, size_t from, size_t to) {
  size_t first = 0;
  while (first < sound.size() && std::abs(sound[first]) < 1000)
    ++first;
  const size_t n = sound.size() - first;
  const size_t count = (to - from) / 2 + n;
  if (n == 0 || from >= to || from + 2 * count > capture.size() / 2)
    return 0;
  size_t size = 1;
  while (size < count + n)
    size <<= 1;
  std::vector<std::complex<double>> played(size), pattern(size);
  std::vector<double> squares(count + 1);
  for (size_t i = 0; i < count; ++i) {
    const double v = capture[2 * (from + 2 * i)];
    played[i] = v;
    squares[i + 1] = squares[i] + v * v;
  }
  double patternEnergy = 0;
  for (size_t k = 0; k < n; ++k) {
    pattern[k] = sound[first + k];
    patternEnergy += static_cast<double>(sound[first + k]) * sound[first + k];
  }
  Fft(played, false);
  Fft(pattern, false);
  for (size_t i = 0; i < size; ++i)
    played[i] *= std::conj(pattern[i]);
  Fft(played, true);
  double best = 0;
  for (size_t start = 0; start + n <= count; ++start) {
    const double energy = squares[start + n] - squares[start];
    if (energy > 1 && patternEnergy > 0)
      best = std::max(best, played[start].real() / static_cast<double>(size) / std::sqrt(energy * patternEnergy));
  }
  return best;
}

// The "Triggers fired:" lines of mok.log: the record names and counts of each emptied table.
std::vector<std::map<std::string, int>> TriggerRecords(const std::string& log) {
  std::vector<std::map<std::string, int>> records;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::string prefix = "Triggers fired:";
    if (line.rfind(prefix, 0) != 0)
      continue;
    std::map<std::string, int> record;
    std::istringstream words(line.substr(prefix.size()));
    for (std::string word; words >> word;) {
      const size_t eq = word.find('=');
      record[word.substr(0, eq)] = std::stoi(word.substr(eq + 1));
    }
    records.push_back(record);
  }
  return records;
}

class CampaignGame : public testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(buildpaths::kContentPack, dir.File("mok.dat"));
    fixtures::WritePlayerProfile(dir.Path());
    fs::create_directories(dir.File("SCRIPT/maps"));
    dir.WriteFile("mok.cfg", "UseSound=no\nResolution=1\n");
  }
  int Run(const Input& in, const std::string& audio = "null") { return RunIn(dir.Path(), in, false, audio); }
  // A run in the folder given, which holds the pack and the profile; with its check-point files
  // when asked for.
  // The sound: MOK_AUDIO's value.
  static int RunIn(const std::string& folder, const Input& in, bool checkPoints = false,
                   const std::string& audio = "null") {
    std::ofstream(folder + "/input.txt") << fixtures::kSkipIntro << in.Text();
    std::vector<std::string> env = {"MOK_VIDEO=null", "MOK_AUDIO=" + audio, "MOK_CLOCK=step:5:1",
                                    "MOK_REGISTRY=" + folder + "/registry.reg", "MOK_INPUT=" + folder + "/input.txt"};
    if (checkPoints)
      env.push_back("MOK_SYNC_FILES=.");
    return fixtures::ExitStatusWithin(fixtures::StartProgram(buildpaths::kMokProgram, folder, {"-T"}, env), kRunSeconds);
  }
  // The profile of the test's folder wins the first missions, written by the program's own
  // profile code, so that the episode paper offers the next.
  static void WinTheFirst(int32_t missions) {
    Profiles list;
    list.LoadAll();
    cRefPtr<cUserProfile> profile = list.FindProfile("Player");
    ASSERT_TRUE(profile);
    ScriptConstant won;
    won.type = kValueInteger;
    won.intValue = 1;
    for (int32_t level = 1; level <= missions; ++level)
      profile->GetLevel(level, false)->SetPropertyValue("Won", won);
    ASSERT_TRUE(list.SaveProfile("Player"));
  }
  // A run folder under the test's own, with the pack and the test's profile.
  std::string RunFolder(const std::string& name) const { return RunFolderIn(dir, name); }
  // The same under another folder laid out as the test's (the suite's own below).
  static std::string RunFolderIn(const fixtures::TempDirectory& base, const std::string& name) {
    const std::string folder = base.File(name);
    fs::create_directories(folder + "/SCRIPT/maps");
    fs::create_directories(folder + "/PROFILES/Player");
    fs::copy_file(buildpaths::kContentPack, folder + "/mok.dat");
    fs::copy_file(base.File("PROFILES/Player/config.pro"), folder + "/PROFILES/Player/config.pro");
    fs::copy_file(base.File("mok.cfg"), folder + "/mok.cfg");
    return folder;
  }
  // The third mission from the episode paper (the profile has won the first two), the men sent
  // to the ford; its save "treti" through the in-game menu (F10, "Uložit", the name typed, the
  // paper's button) while they walk.
  static constexpr int32_t kThird = 6000, kSave = kThird + 18000, kSaved = kSave + 1800;
  static Input ThirdMission() {
    Input in;
    ToEpisode(in, 3000);
    in.Click(kThird, kMissionButtonX, MissionButtonY(2, 3));
    in.Key(kThird + 11500, "Return");
    in.SelectKnightsMen(kThird + 12200);
    in.Click(kThird + 12800, MinimapX(44), MinimapY(36), "right");
    return in;
  }
  // The main menu's "Nahrát hru" and the first saved game of its list.
  static Input LoadTheSave() {
    Input in;
    in.Click(3000, kMenuX, MenuY(65));
    in.Click(3600, 312 + 15 + 96, MenuY(65));
    return in;
  }
  // The run that saves the third mission and ends.
  static Input SavingTheThirdMission() {
    Input in = ThirdMission();
    in.Key(kSave, "F10");
    in.Click(kSave + 500, kMenuX, MenuY(90));
    in.Type(kSave + 1000, "treti");
    in.Click(kSaved, 312 + 356, MenuY(60));
    in.Close(kSaved + 1500);
    return in;
  }
  Screen Shot(const std::string& name) const { return Screen(dir.File(name)); }
  // No script error, no missing text, no missing file but those the content's README leaves out.
  void ExpectCleanLogs() const {
    EXPECT_EQ(fixtures::ScriptErrors(dir.Path()), "");
    for (const std::string& key : fixtures::MissingTexts(dir.Path()))
      ADD_FAILURE() << "the language table lacks " << key;
    for (const std::string& cut : fixtures::PaperCuts(dir.Path()))
      ADD_FAILURE() << cut;
    const std::vector<std::string> patterns = fixtures::LeftOutFiles(buildpaths::kContentReadme);
    for (const std::string& file : fixtures::MissingFiles(dir.Path()))
      EXPECT_TRUE(fixtures::IsLeftOut(file, patterns)) << file << " is missing and not listed as left out";
  }
  // The cut-scene: black strips over the top and the bottom of the screen instead of the bars.
  void ExpectCutScene(const std::string& shot) const {
    const Screen s = Shot(shot);
    ASSERT_FALSE(s.Empty()) << shot;
    EXPECT_GT(s.BlackIn(0, 60), 1024u * 55) << shot << ": no strip over the top";
    EXPECT_GT(s.BlackIn(708, 768), 1024u * 50) << shot << ": no strip over the bottom";
  }
  // The profile as the program's own loader reads it from the run folder.
  cRefPtr<cUserProfile> ReadProfile() const {
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    Profiles list;
    list.LoadAll();
    fs::current_path(before);
    return list.FindProfile("Player");
  }
  static int32_t Property(cPropertyRecord& record, const std::string& name) {
    ScriptConstant value;
    return record.FindPropertyValue(name, &value) && value.type == kValueInteger ? value.intValue : -1;
  }

  fixtures::TempDirectory dir;
};

TEST_F(CampaignGame, TheFirstEpisodePlaysFromTheCampaignPaperToItsEndAndOpensTheSecond) {
  Input in;
  ToEpisode(in, 3000);
  const std::string episodePaper = in.Shot(5600);
  in.Click(6000, kMissionButtonX, MissionButtonY(0, 2));
  std::vector<MissionShots> missions;
  int32_t at = 6000;
  for (int mission = 1; mission <= 3; ++mission) {
    missions.push_back(PlayMission(in, at, kReportsAt[static_cast<size_t>(mission - 1)]));
    // "Pokračovat" (Enter) starts the next mission, after the last the campaign paper.
    in.Key(missions.back().end, "Return");
    at = missions.back().end;
  }
  const std::string campaignPaper = in.Shot(at + 2000);
  // The second tile chosen: its episode is not made yet, and the notice says so.
  in.Click(at + 3000, kSecondTileX, kTileY);
  const std::string notice = in.Shot(at + 4000);
  in.Close(at + 5000);
  ASSERT_EQ(Run(in), 0);
  ExpectCleanLogs();

  // The episode paper offered the first mission alone.
  const Screen episode = Shot(episodePaper);
  ASSERT_FALSE(episode.Empty());
  EXPECT_NE(episode.At(kMissionButtonX, MissionButtonY(0, 2)), episode.At(kParchmentX, kParchmentY))
      << "a mission button stands in the first row";
  EXPECT_EQ(episode.At(kMissionButtonX, MissionButtonY(1, 2)), episode.At(kParchmentX, kParchmentY))
      << "the second mission is not offered yet";
  for (size_t i = 0; i < missions.size(); ++i) {
    SCOPED_TRACE("mission " + std::to_string(i + 1));
    ExpectCutScene(missions[i].cutScene);
    const Screen::Marks start = Shot(missions[i].objectives).Objectives();
    ASSERT_TRUE(start.paper) << "the objectives paper after the cut-scene";
    EXPECT_GT(start.open, 0u);
    EXPECT_EQ(start.done, 0u) << "nothing is done at the start";
    // The notes wait as icons above the bottom bar: the tip each mission gives (in the first for
    // the ford's reward) and in the first the info of the knight by the dwelling.
    const Screen notes = Shot(missions[i].notes);
    EXPECT_TRUE(notes.NoteIcon(0)) << "the first note's icon";
    if (i == 0) {
      EXPECT_TRUE(notes.NoteIcon(1)) << "the second note's icon";
    }
    const Screen::Marks end = Shot(missions[i].ended).Objectives();
    ASSERT_TRUE(end.paper) << "the objectives paper at the end";
    EXPECT_GT(end.done, start.open / 4) << "the main objective is marked done";
    // Done objectives are grey, only the mark after a done side objective is black; the second
    // mission's side objective fails (a man falls) and stays black, marked so.
    if (i == 1) {
      EXPECT_GT(end.open, start.open / 4) << "the failed side objective";
    } else {
      EXPECT_LT(end.open, start.open / 4) << "both objectives are done";
    }
  }

  // Each report of the campaign came to the player: its line in the lower left of the view, and
  // where it has one, its mark on the minimap at the report's cell, gone some seconds later.
  // (Their sounds: the next test.)
  struct ShownReport {
    size_t mission;
    const char* text;
    int32_t markX, markY;
  };
  for (const ShownReport& report : {ShownReport{0, "lRepBrod", 31, 31}, ShownReport{0, "lRepZlato", -1, -1},
                                    ShownReport{1, "lRepNepritel", 48, 38}, ShownReport{2, "lRepDul", 36, 36}}) {
    SCOPED_TRACE(std::string("mission ") + std::to_string(report.mission + 1) + ", the report " + report.text);
    const uint32_t characters = Characters(LanguageText(report.text));
    ASSERT_GT(characters, 0u);
    bool line = false;
    size_t mark = 0;
    for (const std::string& name : missions[report.mission].reports) {
      const Screen s = Shot(name);
      ASSERT_FALSE(s.Empty()) << name;
      line = line || s.ReportLine(characters);
      if (report.markX >= 0)
        mark = std::max(mark, s.MarkPixels(report.markX, report.markY));
    }
    EXPECT_TRUE(line) << "no line of " << characters << " characters";
    if (report.markX >= 0) {
      EXPECT_GT(mark, 40u) << "no mark on the minimap";
      EXPECT_EQ(Shot(missions[report.mission].notes).MarkPixels(report.markX, report.markY), 0u)
          << "the mark stays";
    }
  }

  // What fired, by the trigger manager's record of each mission: a unit in range and the list
  // of enemies by the knight (two modes of the soldier search), the post gone by the building
  // search's "none" mode, a building destroyed, the money changed by the ford's reward, the ford
  // and the old mine seen, a man lost, the guards all dead.
  const std::vector<std::map<std::string, int>> records = TriggerRecords(dir.ReadFile("mok.log"));
  ASSERT_EQ(records.size(), 3u) << dir.ReadFile("mok.log");
  const std::vector<std::set<std::string>> expected = {
      {"PersonUnitInRange/0", "BuildingInMap/3", "UnitDestroyedTrigger", "IsPlayerChangeMany", "UnitsPlayerSeePoint"},
      {"PersonUnitInRange/2", "UnitDestroyedTrigger", "DestroyUnit"},
      {"UnitDestroyedTrigger", "UnitsPlayerSeePoint"}};
  for (size_t i = 0; i < expected.size(); ++i)
    for (const std::string& kind : expected[i])
      EXPECT_GE(records[i].count(kind) ? records[i].at(kind) : 0, 1) << "mission " << i + 1 << ": " << kind;

  // The last tile's choice: the menu paper of the notice (stone, not the campaign's parchment).
  const std::array<uint8_t, 3> there = Shot(notice).At(kBetweenTilesX, kBetweenTilesY);
  EXPECT_NE(Shot(campaignPaper).At(kBetweenTilesX, kBetweenTilesY), there) << "the second tile answered the click";
  EXPECT_LT(there[0], 150) << "the notice's stone paper stands where the campaign paper was";

  // The profile, read back: each mission won with the knight kept at its end; every mission
  // after the first gave him back as the one before left him: his name, his level and his
  // experience, to which each mission won adds 150 and each fight what it brings, the two-handed
  // sword (item 4) found at the ford of the first with its attack bonus in both of his property
  // blocks, and the perk (5) of the first mission's dwelling; the later missions give neither.
  cRefPtr<cUserProfile> profile = ReadProfile();
  ASSERT_TRUE(profile);
  EXPECT_EQ(Property(*profile, "Epizoda0"), 1);
  EXPECT_EQ(profile->MaxLevel(), 3);
  std::string name;
  int32_t experience = 0, rank = 1;
  IdList perks;
  int32_t attack = 0, baseAttack = 0;
  for (int32_t level = 1; level <= 3; ++level) {
    SCOPED_TRACE("level record " + std::to_string(level));
    cRefPtr<SingleLevelData> record = profile->GetLevel(level, true);
    ASSERT_TRUE(record);
    EXPECT_EQ(Property(*record, "Won"), 1);
    cRefPtr<HeroInfo> knight = record->GetHero("Rytir", true);
    ASSERT_TRUE(knight);
    // The knight stands in the map as mokmap built it: the loader gave him his hero's name.
    if (level == 1) {
      name = knight->Name;
      EXPECT_EQ(name.substr(0, 3), "Ryt") << "the hero's own name, not a key or a listed name";
    }
    EXPECT_FALSE(knight->Name.empty());
    EXPECT_EQ(knight->Name, name) << "the same knight";
    // Each mission adds its 150 to what he brought, and what he won in fights.
    EXPECT_GE(knight->Zkusenost, experience + 150) << "his experience carried on";
    experience = knight->Zkusenost;
    EXPECT_GE(knight->Uroven, rank) << "his level carried on";
    rank = knight->Uroven;
    EXPECT_EQ(Property(*knight, "Predmet"), 4) << "the sword carried on";
    if (level == 1) {
      EXPECT_NE(std::find(knight->PerkIds.begin(), knight->PerkIds.end(), 5), knight->PerkIds.end())
          << "the perk of the dwelling";
      perks = knight->PerkIds;
      attack = knight->Properties.properties[0];
      baseAttack = knight->CProperties.properties[0];
    } else {
      EXPECT_EQ(knight->PerkIds, perks) << "the same perks";
      EXPECT_GE(knight->Properties.properties[0], attack) << "the sword's bonus kept";
      EXPECT_GE(knight->CProperties.properties[0], baseAttack) << "the sword's bonus kept";
    }
  }
  // The sword's bonus of 7: the knight's person type has a base attack of 14.
  EXPECT_GE(baseAttack, 14 + 7);

  // A second start of the program: the episode paper offers all three missions. (Its screen
  // pictures take the first free numbers: the first run's go.)
  for (const fs::directory_entry& e : fs::directory_iterator(dir.Path()))
    if (e.path().extension() == ".tga")
      fs::remove(e.path());
  Input again;
  ToEpisode(again, 3000);
  const std::string allMissions = again.Shot(5600);
  again.Close(6500);
  ASSERT_EQ(Run(again), 0);
  const Screen offered(dir.File(allMissions));
  for (int32_t row = 0; row < 3; ++row)
    EXPECT_NE(offered.At(kMissionButtonX, MissionButtonY(row, 3)), offered.At(kParchmentX, kParchmentY))
        << "mission " << row + 1 << " is offered";
}

// The first mission with sound, to its reports at the ford (20 and 22): each report's sound
// (its sound id's file in the content's tree) is in what the program played after the men were
// sent, and no sound as like it before, in the cut-scene and the objectives' time.
TEST_F(CampaignGame, TheFirstMissionsReportsAreHeard) {
  Input in;
  ToEpisode(in, 3000);
  constexpr int32_t kStart = 6000;
  in.Click(kStart, kMissionButtonX, MissionButtonY(0, 2));
  in.Key(kStart + 11500, "Return");
  in.SelectKnightsMen(kStart + 12200);
  in.Click(kStart + 12800, MinimapX(44), MinimapY(36), "right");
  in.Close(kStart + kReportsAt[0] + 12000);
  dir.WriteFile("mok.cfg", "UseSound=yes\nResolution=1\n");
  ASSERT_EQ(Run(in, "capture:" + dir.File("capture.wav")), 0);
  ExpectCleanLogs();
  uint16_t channels = 0;
  const std::vector<int16_t> capture = PcmSamples(dir.ReadFile("capture.wav"), &channels);
  ASSERT_EQ(channels, 2) << "no capture of the sound";
  const auto frame = [](int32_t clock) { return static_cast<size_t>(clock) * 441 / 10; };
  for (const char* file : {"vylepseni", "stavba_hotova"}) {
    SCOPED_TRACE(file);
    uint16_t mono = 0;
    const std::vector<int16_t> sound =
        PcmSamples(fixtures::ReadWholeFile(std::string(buildpaths::kContentTree) + "/Sound/" + file + ".wav"), &mono);
    ASSERT_EQ(mono, 1);
    const double before = Heard(capture, sound, frame(kStart + 2000), frame(kStart + 12000));
    const double after = Heard(capture, sound, frame(kStart + 13000), frame(kStart + kReportsAt[0] + 10000));
    EXPECT_GT(after, 0.6) << "the report's sound was not heard";
    EXPECT_LT(before, 0.5) << "a sound as like it before the report";
  }
}

// The profile has won the first mission (the episode's test plays it), so that the episode
// paper offers the second.
TEST_F(CampaignGame, ADefeatInTheSecondMissionShowsTheDefeatPaperAndOffersTheMissionAgain) {
  WinTheFirst(1);
  Input in;
  ToEpisode(in, 3000);
  const int32_t start = 6000;
  in.Click(start, kMissionButtonX, MissionButtonY(1, 2));
  // The second mission: its objectives closed, nobody moves; its day (10,800 game steps) runs
  // out, the game at its fastest ("+" three times: a step every 5 ms), so that it takes under a
  // minute of the clock.
  in.Key(start + 11500, "Return");
  for (int32_t i = 0; i < 3; ++i)
    in.Key(start + 12000 + 200 * i, "0x6B");
  const int32_t dayOut = start + 12600 + 10800 * 5 + 3000;
  const std::string defeat = in.Shot(dayOut);
  // The normal speed again ("-" three times), and "Hrát znovu": the mission starts again with its
  // cut-scene.
  for (int32_t i = 0; i < 3; ++i)
    in.Key(dayOut + 500 + 200 * i, "0x6D");
  in.Key(dayOut + 1500, "Return");
  const std::string restart = in.Shot(dayOut + 4000);
  in.Close(dayOut + 5000);
  ASSERT_EQ(Run(in), 0);
  ExpectCleanLogs();
  const Screen paper = Shot(defeat);
  ASSERT_FALSE(paper.Empty());
  // The end paper (the menus' stone paper) at the screen's middle.
  EXPECT_LT(paper.At(512, 300)[0], 150);
  EXPECT_EQ(paper.Objectives().paper, false);
  ExpectCutScene(restart);
  // The defeat keeps no record of the second mission.
  cRefPtr<cUserProfile> profile = ReadProfile();
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->MaxLevel(), 1);
  EXPECT_FALSE(profile->GetLevel(2, true));
}

// The tests of a saved game of the third mission load the one file that a run saving the mission
// leaves: that run (one input, the same checks) is made once for the suite, whose tests share
// their process.
class CampaignSavedGame : public CampaignGame {
protected:
  // The suite's folder is laid out as a test's: the pack, the profile that has won the first two
  // missions, the configuration; the saving run plays in a run folder under it.
  static void SetUpTestSuite() {
    suite = std::make_unique<fixtures::TempDirectory>();
    fs::copy_file(buildpaths::kContentPack, suite->File("mok.dat"));
    fixtures::WritePlayerProfile(suite->Path());
    fs::create_directories(suite->File("SCRIPT/maps"));
    suite->WriteFile("mok.cfg", "UseSound=no\nResolution=1\n");
    WinTheFirst(2);
    saving = RunFolderIn(*suite, "saving");
    savingStatus = RunIn(saving, SavingTheThirdMission());
  }
  static void TearDownTestSuite() { suite.reset(); }
  // The run folder of that name under the test's own, with the profile and the saved game the
  // saving run left, for a new process to load (empty when no game was saved).
  std::string SavedThirdMission(const std::string& name) const {
    EXPECT_EQ(savingStatus, 0) << "the run that saves the third mission";
    EXPECT_EQ(fixtures::ScriptErrors(saving), "");
    if (!fs::exists(saving + "/PROFILES/Player/treti.sav")) {
      ADD_FAILURE() << "no saved game in the profile's folder";
      return "";
    }
    const std::string folder = RunFolder(name);
    for (const char* file : {"treti.sav", "config.pro"})
      fs::copy_file(saving + "/PROFILES/Player/" + file, folder + "/PROFILES/Player/" + file,
                    fs::copy_options::overwrite_existing);
    return folder;
  }

  static inline std::unique_ptr<fixtures::TempDirectory> suite;
  static inline std::string saving;
  static inline int savingStatus = -1;
};

// A saved game of the third mission, loaded in a new process from the main menu, goes on as a
// mission of the campaign: the old mine's trigger, made before the save, fires; the hall pulled
// down (the cheat blow) wins the mission with its closing cut-scene, its objectives and the
// victory paper, whose "Pokračovat" leads to the campaign paper; the profile then keeps the
// third mission won with the knight, and the episode won.
TEST_F(CampaignSavedGame, ASavedGameOfTheThirdMissionLoadedInANewProcessIsWonAndEndsTheEpisode) {
  const std::string later = SavedThirdMission("later");
  ASSERT_FALSE(later.empty());
  Input in = LoadTheSave();
  constexpr int32_t kBlow = 3600 + 25000;
  in.Click(kBlow - 1000, MinimapX(48), MinimapY(38));
  in.Blow(kBlow, 636, 480);
  const std::string ended = in.Shot(kBlow + 10000);
  in.Key(kBlow + 10500, "Return");
  in.Key(kBlow + 12500, "Return");
  const std::string campaignPaper = in.Shot(kBlow + 14500);
  in.Close(kBlow + 15500);
  ASSERT_EQ(RunIn(later, in), 0);
  EXPECT_EQ(fixtures::ScriptErrors(later), "");
  const Screen::Marks end = Screen(later + "/" + ended).Objectives();
  EXPECT_TRUE(end.paper) << "the objectives at the end";
  EXPECT_GT(end.done, 0u) << "the objectives marked done";
  EXPECT_GT(Screen(later + "/" + campaignPaper).ParchmentIn(112, 84, 912, 684), 120'000u) << "no campaign paper";
  const std::vector<std::map<std::string, int>> records = TriggerRecords(fixtures::ReadWholeFile(later + "/mok.log"));
  ASSERT_EQ(records.size(), 1u);
  for (const char* kind : {"UnitDestroyedTrigger", "UnitsPlayerSeePoint"})
    EXPECT_GE(records[0].count(kind) ? records[0].at(kind) : 0, 1) << kind;
  // The profile the run left, read back as the test's own.
  fs::copy_file(later + "/PROFILES/Player/config.pro", dir.File("PROFILES/Player/config.pro"),
                fs::copy_options::overwrite_existing);
  cRefPtr<cUserProfile> profile = ReadProfile();
  ASSERT_TRUE(profile);
  EXPECT_EQ(Property(*profile, "Epizoda0"), 1) << "the episode won";
  cRefPtr<SingleLevelData> record = profile->GetLevel(3, true);
  ASSERT_TRUE(record) << "no record of the third mission";
  EXPECT_EQ(Property(*record, "Won"), 1);
  EXPECT_TRUE(record->GetHero("Rytir", true)) << "the knight kept";
  EXPECT_FALSE(profile->GetLevel(0, true)) << "a record of no mission";
}

// A saved game of the third mission: the reference plays it from the episode paper (the
// profile has won the first two) and is never saved; a second run saves it through the in-game
// menu (F10, "Uložit", the name, its button) while the men walk to the ford, and ends; a new
// process loads it from the main menu's "Nahrát hru" and plays on without input. From the load
// on its check points are those of the reference, through the old mine seen and the fight at
// the post, and the mine's trigger, made before the save, fires in the loaded game.
TEST_F(CampaignSavedGame, ASavedGameOfTheThirdMissionContinuesInANewProcessAsIfNeverSaved) {
  // Game time played on after the save, in both runs: through the fight at the post; in the
  // sanitizer build, whose games run many times slower, through the old mine seen.
  constexpr int32_t kOn = fixtures::kSanitized ? 20000 : 45000;
  Input reference = ThirdMission();
  reference.Close(kSaved + kOn);
  Input loading = LoadTheSave();
  // The old mine comes in sight some 5 s of game time after the save: pictures about then.
  std::vector<std::string> mine;
  for (int32_t t = 3600 + 5000; t <= 3600 + 17500; t += 2500)
    mine.push_back(loading.Shot(t));
  loading.Close(3800 + kOn);

  WinTheFirst(2);
  const std::string never = RunFolder("reference");
  ASSERT_EQ(RunIn(never, reference, true), 0);
  const std::string later = SavedThirdMission("later");
  ASSERT_FALSE(later.empty());
  ASSERT_EQ(RunIn(later, loading, true), 0);
  for (const std::string& folder : {never, later})
    EXPECT_EQ(fixtures::ScriptErrors(folder), "") << folder;

  const fixtures::CheckPoints a = fixtures::ReadCheckPoints(never), b = fixtures::ReadCheckPoints(later);
  const std::optional<size_t> load = b.LoadedStep();
  ASSERT_TRUE(load.has_value()) << "the loaded game never ran";
  const std::optional<size_t> same = a.StepAt(b.Clock(*load));
  ASSERT_TRUE(same.has_value()) << "the reference never reached the saved step";
  const size_t steps = std::min(b.steps.size() - *load, a.steps.size() - *same);
  EXPECT_GT(steps, static_cast<size_t>(kOn / 40 - 100));
  EXPECT_EQ(fixtures::AgreeingSteps(b, *load, a, *same), steps);
  // The mine seen after the load, by the trigger the mission made before the save: its report's
  // line shows.
  const uint32_t characters = Characters(LanguageText("lRepDul"));
  bool line = false;
  for (const std::string& name : mine)
    line = line || Screen(later + "/" + name).ReportLine(characters);
  EXPECT_TRUE(line) << "the old mine's report did not come in the loaded game";
}

// mok in a real window (1024 x 768 at the top left of a virtual display of 1280 x 1024,
// without a window manager), driven through the X server: its screen taken, the pointer moved
// and clicked. The program ends with the test however it ends (a failed check returns at once):
// asked first, killed when it does not go.
class RealWindow {
public:
  RealWindow(const fixtures::TempDirectory& dir, const std::string& display, const std::vector<std::string>& args)
      : mDir(dir), mDisplay(display),
        mPid(fixtures::StartProgram(buildpaths::kMokProgram, dir.Path(), args,
                                    {"DISPLAY=" + display, "MOK_VIDEO=sdl", "MOK_AUDIO=null",
                                     "MOK_REGISTRY=" + dir.File("registry.reg")})) {}
  ~RealWindow() {
    ::kill(mPid, SIGTERM);
    fixtures::ExitStatusWithin(mPid, 10);
  }
  RealWindow(const RealWindow&) = delete;
  RealWindow& operator=(const RealWindow&) = delete;

  int On(const std::string& command) const { return fixtures::OnDisplay(mDisplay, command); }
  // The screen, kept in the run folder under the name given.
  Screen Shot(const std::string& name) const {
    const std::string path = mDir.File(name);
    return Screen(On("import -window root '" + path + "'") == 0 ? fixtures::ReadPngFile(path) : fixtures::RgbaPicture{});
  }
  void Move(int32_t px, int32_t py) const {
    On("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py));
  }
  // The pointer over the place, then the left button pressed and let go.
  void Click(int32_t px, int32_t py) const {
    Move(px, py);
    fixtures::Sleep(400);
    On("xdotool mousedown 1");
    fixtures::Sleep(200);
    On("xdotool mouseup 1");
  }
  // Waits, taking the screen every quarter of a second, until it shows what the test asks for;
  // on a loaded machine the start and each paper may take minutes.
  bool Await(const std::string& name, const std::function<bool(const Screen&)>& shows) const {
    const int rounds = fixtures::kSanitized ? 2400 : 1200;
    for (int i = 0; i < rounds; ++i) {
      const Screen s = Shot(name);
      if (!s.Empty() && shows(s))
        return true;
      fixtures::Sleep(250);
    }
    return false;
  }
  // The main menu, once Shift has skipped the start's videos: the menu's paper as the headless
  // picture of the content's tests has it (menu.png).
  bool AwaitMainMenu() const {
    const Screen menu(fixtures::ReadPngFile(std::string(buildpaths::kContentPictures) + "/mainmenu-1024x768.png"));
    if (menu.Empty())
      return false;
    return Await("menu.png", [&](const Screen& s) {
      // Two moves, so that the window sees the pointer move (and draws it) even when it was there.
      On("xdotool key shift mousemove 5 5 mousemove 6 6");
      for (uint32_t y = 204; y < 564; ++y)
        for (uint32_t x = 312; x < 712; ++x)
          if (s.At(x, y) != menu.At(x, y))
            return false;
      return true;
    });
  }

private:
  const fixtures::TempDirectory& mDir;
  std::string mDisplay;
  pid_t mPid;
};

// In a real window (1024 x 768 at the top left of a virtual display of 1280 x 1024, without a
// window manager), the clicks and keys given through the X server, the game in real time: the
// campaign paper, the first mission's opening cut-scene and its objectives paper, each taken
// from the X server's screen as soon as it shows. The pictures stay in the run folder
// (campaign.png, cutscene.png, objectives.png).
TEST_F(CampaignGame, InARealWindowTheCampaignPaperACutSceneAndTheObjectivesShow) {
  using fixtures::Sleep;
  const fixtures::VirtualDisplay x(dir);
  if (x.display.empty())
    GTEST_SKIP() << x.why;
  const RealWindow window(dir, x.display, {"-W"});
  const auto click = [&](int32_t px, int32_t py) {
    window.Click(px, py);
    window.Move(5, 5);
  };
  const auto await = [&](const std::string& name, const std::function<bool(const Screen&)>& shows) {
    return window.Await(name, shows);
  };
  ASSERT_TRUE(window.AwaitMainMenu()) << "the main menu did not show (menu.png)";
  click(kMenuX, MenuY(120));
  Sleep(1000);
  click(kMenuX, MenuY(52));
  EXPECT_TRUE(await("campaign.png", [](const Screen& s) { return s.ParchmentIn(112, 84, 912, 684) > 120'000; }))
      << "no campaign paper (campaign.png)";
  click(kFirstTileX, kTileY);
  Sleep(1000);
  click(kMissionButtonX, MissionButtonY(0, 2));
  // The cut-scene: the strips black, the map lit between them.
  EXPECT_TRUE(await("cutscene.png", [](const Screen& s) {
    return s.BlackIn(0, 60) > 1024u * 55 && s.BlackIn(708, 768) > 1024u * 50 && s.BlackIn(200, 500) < 1024u * 150;
  })) << "no cut-scene frame (cutscene.png)";
  EXPECT_TRUE(await("objectives.png", [](const Screen& s) {
    const Screen::Marks marks = s.Objectives();
    return marks.paper && marks.open > 0;
  })) << "no objectives paper (objectives.png)";
}

// The pixels of the box of a screen picture in the colours of the strength's circling rings
// (a light yellowish green over the ground): none on the grass, the soldiers or the knight.
size_t RingPixels(const Screen& s, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
  size_t count = 0;
  for (uint32_t y = top; y < bottom; ++y)
    for (uint32_t x = left; x < right; ++x) {
      const std::array<uint8_t, 3> c = s.At(x, y);
      count += c[1] >= 200 && c[0] >= 140 && c[2] >= 100 && c[2] <= 200 ? 1 : 0;
    }
  return count;
}

// In a real window, as the previous test, in cheat mode (-T): the first mission's knight, who
// stands at the view's middle once its cut-scene and objectives are over, is chosen by a click
// and casts the strength from his panel on his men and himself: the rings circling them show on
// the map. Shift+J over him gives him levels; his unit information paper, from the panel's
// information button, shows over the map, and its properties tab opens his perk tree in its
// place. The pictures stay in the run folder (hero.png, strength.png, info.png, perks.png).
TEST_F(CampaignGame, InARealWindowASpellsEffectAndAHerosInformationAndPerkTreeShow) {
  using fixtures::Sleep;
  const fixtures::VirtualDisplay x(dir);
  if (x.display.empty())
    GTEST_SKIP() << x.why;
  const RealWindow window(dir, x.display, {"-W", "-T"});
  const auto shot = [&](const std::string& name) { return window.Shot(name); };
  const auto move = [&](int32_t px, int32_t py) { window.Move(px, py); };
  const auto click = [&](int32_t px, int32_t py) {
    window.Click(px, py);
    Sleep(300);
  };
  const auto await = [&](const std::string& name, const std::function<bool(const Screen&)>& shows) {
    return window.Await(name, shows);
  };
  if (!window.AwaitMainMenu()) {
    ADD_FAILURE() << "the main menu did not show (menu.png)";
    return;
  }
  click(kMenuX, MenuY(120));
  Sleep(1000);
  click(kMenuX, MenuY(52));
  if (!await("campaign.png", [](const Screen& s) { return s.ParchmentIn(112, 84, 912, 684) > 120'000; })) {
    ADD_FAILURE() << "no campaign paper (campaign.png)";
    return;
  }
  click(kFirstTileX, kTileY);
  Sleep(1000);
  click(kMissionButtonX, MissionButtonY(0, 2));
  // The objectives paper at (292, 124), 440 x 344, after the cut-scene, closed by its OK button
  // (Enter the second time, should the click be lost): the map shows where it stood.
  if (!await("objectives.png", [](const Screen& s) { return s.ParchmentIn(292, 124, 732, 468) > 100'000; })) {
    ADD_FAILURE() << "no objectives paper (objectives.png)";
    return;
  }
  const auto paperGone = [](const Screen& s) { return s.ParchmentIn(292, 124, 732, 468) < 1'000; };
  bool closed = false;
  for (int attempt = 0; attempt < 4 && !closed; ++attempt) {
    Sleep(1000);
    if (attempt % 2 == 0)
      click(512, 372);
    else
      window.On("xdotool key Return");
    move(600, 300);
    for (int i = 0; i < 20 && !closed; ++i) {
      Sleep(250);
      const Screen s = shot("hero.png");
      closed = !s.Empty() && paperGone(s);
    }
  }
  if (!closed) {
    ADD_FAILURE() << "the objectives paper did not close (hero.png)";
    return;
  }
  // The bars in place; the knight, whom the cut-scene chose, kept as group 1 and recalled: the
  // view centred on him.
  Sleep(2000);
  window.On("xdotool keydown ctrl key 1 keyup ctrl");
  Sleep(500);
  window.On("xdotool keydown alt key 1 keyup alt");
  Sleep(1000);

  // The knight at (448, 345) in the view centred on him, his panel's strength (his second
  // spell) at (838, 715), his information button at (983, 647); the rings are looked for in a
  // box about him. A cast the game did not take (a
  // click lost under a heavy load) is given again.
  constexpr int32_t kKnightX = 448, kKnightY = 345;
  constexpr uint32_t kLeft = 300, kTop = 230, kRight = 700, kBottom = 500;
  const Screen before = shot("hero.png");
  ASSERT_FALSE(before.Empty());
  const size_t ringsBefore = RingPixels(before, kLeft, kTop, kRight, kBottom);
  bool rings = false;
  for (int attempt = 0; attempt < 4 && !rings; ++attempt) {
    click(kKnightX, kKnightY);
    Sleep(500);
    click(838, 715);
    Sleep(300);
    click(kKnightX, kKnightY);
    move(600, 80);
    for (int i = 0; i < 40 && !rings; ++i) {
      Sleep(250);
      const Screen s = shot("strength.png");
      rings = !s.Empty() && RingPixels(s, kLeft, kTop, kRight, kBottom) >= ringsBefore + 100;
    }
  }
  EXPECT_TRUE(rings) << "no rings of the strength about the knight (hero.png, strength.png)";

  // Levels for the knight (Shift+J over him), so that his paper offers his perk tree.
  // Each key held a while, so that a slow frame does not miss it.
  for (int i = 0; i < 3; ++i) {
    move(kKnightX, kKnightY);
    Sleep(300);
    window.On("xdotool keydown shift");
    Sleep(100);
    window.On("xdotool keydown j");
    Sleep(300);
    window.On("xdotool keyup j");
    Sleep(100);
    window.On("xdotool keyup shift");
    Sleep(300);
  }
  // His unit information paper (at (194, 66), 635 x 460) over the map: parchment there, also in
  // the strip left of where the perk tree's paper (at (232, 54), 560 x 485) will stand.
  bool info = false;
  for (int attempt = 0; attempt < 4 && !info; ++attempt) {
    click(kKnightX, kKnightY);
    Sleep(500);
    click(983, 647);
    move(600, 80);
    for (int i = 0; i < 20 && !info; ++i) {
      Sleep(250);
      const Screen s = shot("info.png");
      info = !s.Empty() && s.ParchmentIn(194, 66, 829, 526) > 150'000 && s.ParchmentIn(196, 100, 230, 500) > 8'000;
    }
  }
  EXPECT_TRUE(info) << "no unit information paper (info.png)";
  // The properties tab (at (434, 281)): the perk tree in the paper's place.
  bool perks = false;
  for (int attempt = 0; attempt < 4 && info && !perks; ++attempt) {
    click(434, 281);
    move(600, 80);
    for (int i = 0; i < 20 && !perks; ++i) {
      Sleep(250);
      const Screen s = shot("perks.png");
      perks = !s.Empty() && s.ParchmentIn(232, 54, 792, 539) > 200'000 && s.ParchmentIn(196, 100, 230, 500) < 1'000;
    }
  }
  EXPECT_TRUE(perks) << "no perk tree (perks.png)";
}

} // namespace

}  // namespace campaign_tests
