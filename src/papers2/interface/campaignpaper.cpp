// The campaign and episode papers, their tiles, faces and map buttons, the callbacks that hand
// the player's choice to "globfunc.scr", and the natives that open them.
#include "papers2/interface/campaignpaper.h"

#include "directx/display.h"
#include "natives/nativetable.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/commovie.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/image.h"
#include "papers2/interface/uniticons.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/menupaper.h"
#include "papers2/paper.h"
#include "papers2/paper2.h"
#include "scripting/calls.h"
#include "scripting/language.h"
#include "scripting/nativeargs.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscript.h"
#include "utils/appservices.h"
#include "utils/timer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

// The one record shared by both papers and the natives: the open paper, and the row position and
// step that EpizodePaper::Build sets and AddMap uses up. It allows for one menu paper at a time.
CampaignMenuState CampaignMenu;

namespace {

constexpr const char* kGlobalScript = "globfunc.scr";
constexpr int32_t kEpisodes = 6;
constexpr int32_t kFaceWidth = 136, kFaceHeight = 146;
constexpr int32_t kFaceInset = 35;
// Just below the face and its shade, which end at 35 + 146 = 181 within the tile.
constexpr int32_t kLabelY = 182;
constexpr int32_t kMenuButtonWidth = 250;
constexpr int32_t kEpisodeWidth = 630, kEpisodeHeight = 510;
// Locked episodes show their face under black of this opacity.
constexpr uint8_t kLockedShade = 200;

struct TilePlace {
  int32_t x, y;
};
constexpr TilePlace kTilePlaces[kEpisodes] = {{46, 45}, {288, 40}, {529, 45}, {46, 295}, {288, 255}, {529, 295}};

// The tiles' UserData points into this array, so the records stay in place after Build returns. A
// new campaign paper overwrites them with its own faces.
EpisodeTile gTiles[kEpisodes];

std::string TextOrKey(const std::string& key) { return gLang.GetTextOrKey(key.c_str()); }

int32_t Ega(int8_t index) { return static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(index)); }

// The width of the label in the 10 x 18 font laid out at the screen's width.
int32_t LabelWidth(const std::string& label) {
  // Measuring sets the shared markup state's current font and leaves it set. The laid-out object
  // serves only to get the width and is freed at once.
  MarkupState& m = Markup();
  m.currentFont = MarkupFont10x18();
  cMarkupScript object;
  int32_t width = 0, height = 0;
  FormatMarkupText(&object, label, gDisplay.BackBuffer.width, &width, &height, false, false);
  object.Free();
  return width;
}

void CentreOnScreen(cPaper& paper) {
  // The paper needs its size first, so the builders call this after SetBackground or SetRect. A
  // paper 800 wide on a screen 1024 wide gets x = 112.
  paper.x = (gDisplay.BackBuffer.width - paper.NativeWidth()) / 2;
  paper.y = (gDisplay.BackBuffer.height - paper.NativeHeight()) / 2;
}

// A new menu paper in the record; one still open closes first, so that its buttons and its
// pause do not outlive the record's reference.
cPaper* NewMenuPaper() {
  CampaignPaper::Close();
  cPaper* paper = gBook.NewPaper();
  CampaignMenu.paper = paper;
  return paper;
}

// A face of the clip from the GUI's faces video, on its first frame.
cComMovie* AddFace(cPaper& paper, int32_t x, int32_t y, int32_t firstFrame, int32_t frameCount) {
  auto* face = new cComMovie;
  face->Setup("", 0, x, y, kFaceWidth, kFaceHeight);
  face->movie.holdAtEnd = 0;
  face->movie.firstFrame = firstFrame;
  // lastFrame is inclusive: a clip of 25 frames from frame 100 ends at 124.
  face->movie.lastFrame = firstFrame + frameCount - 1;
  paper.AddElement(face);
  // The faces read through one shared reader, and its framesPerSecond is therefore a single rate
  // for all of them. Whoever starts a face has to set that rate first.
  face->movie.UseSharedReader(&gBook.facesMovie);
  return face;
}

void RunGlobalFunction(const char* function) { RunScriptFile(kGlobalScript, function); }

EpisodeTile* TileOf(const cComButton* button) {
  return button != nullptr ? static_cast<EpisodeTile*>(button->UserData) : nullptr;
}

// Paper2 objects for the papers the natives open: the script's reference closes the paper when
// the script lets it go.
void SetPaperResult(ScriptConstant* result) {
  cPaper* paper = CampaignPaper::OpenPaper();
  // With no open paper the script's result is left as it was.
  if (paper == nullptr)
    return;
  cRefPtr<Paper2> object = AdoptRef(new Paper2(true));
  object->LinkPaper(paper);
  SetObjectResult(result, object.Get());
}

int32_t NativeCampaignPaper(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant value;
  const int32_t count = EvaluateNativeArguments(context, 1, &value, arguments, true);
  // Without an argument the value is 0, which leaves only episode 0 open.
  CampaignPaper::Build(count == 1 ? ReadIntegerArg(value) : 0);
  SetPaperResult(result);
  return 0;
}

int32_t NativeEpizodePaper(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  // Missing arguments count as 0; EpizodePaper::Build then treats 0 rows as one.
  const auto number = [&](int32_t i) { return i < count ? ReadIntegerArg(values[i]) : 0; };
  EpizodePaper::Build(number(0), number(1));
  SetPaperResult(result);
  return 0;
}

int32_t NativeAddMap(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                     uint32_t) {
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  CampaignPaper::AddMap(count >= 1 ? ReadTextArg(values[0]) : std::string(),
                        count >= 2 ? ReadIntegerArg(values[1]) : 0);
  return 0;
}

} // namespace

// The recorded pointer is only compared with the papers in the book's list and not followed until
// it is found there, since it may point to a freed paper. A paper already asked to close counts as
// not open; if the list does not hold the paper, the record is cleared.
cPaper* CampaignPaper::OpenPaper() {
  // The script's paper object may have closed the paper and the GUI freed it.
  for (cPaper* paper = gBook.firstPaper; paper != nullptr; paper = paper->next)
    if (paper == CampaignMenu.paper)
      return paper->closeRequest != 0 ? nullptr : paper;
  CampaignMenu.paper = nullptr;
  return nullptr;
}

// This only raises the paper's closeRequest and drops the record at once, so a paper built right
// afterwards is not confused with the closing one. Calling it with nothing open does no harm.
void CampaignPaper::Close() {
  if (cPaper* paper = OpenPaper())
    paper->closeRequest = 1;
  CampaignMenu.paper = nullptr;
}

void CampaignPaper::Build(int32_t highestReachable) {
  cPaper* paper = NewMenuPaper();
  paper->SetBackground("script/image/campaign.bmp", kPaperPausing, 0);
  CentreOnScreen(*paper);
  for (int32_t episode = 0; episode < kEpisodes; ++episode) {
    int32_t first = 0, rate = 0, count = 0;
    GetEpisodeFaceClip(episode, first, rate, count);
    const std::string label = TextOrKey("lEpozida" + std::to_string(episode));
    // With highestReachable 2, episodes 0 to 2 can be chosen and 3 to 5 get -1, which marks a
    // locked tile. A negative value locks them all.
    AddEpisodeTile(kTilePlaces[episode].x, kTilePlaces[episode].y, first, rate, count, label,
                   episode <= highestReachable ? episode : -1);
  }
  if (cComButton* back = MenuPaper::Build(kMenuSkin4, TextOrKey("lZpet"), &PaperSinglePlayer, kMenuButtonWidth)) {
    back->x = 260;
    back->y = 480;
    back->eraseUnder = 0;
    paper->AddElement(back);
  }
  paper->dirty = 1;
}

// Builds a tile from two paper elements: the face, and a button with the frame, shade and label
// that lies over it. The face is not a child of the button, so the hover callbacks reach it
// through the EpisodeTile record. An episode below 0 makes a locked tile, without callbacks or a
// record.
cComButton* CampaignPaper::AddEpisodeTile(int32_t x, int32_t y, int32_t firstFrame, int32_t framesPerSecond,
                                          int32_t frameCount, const std::string& label, int32_t episode) {
  cPaper* paper = OpenPaper();
  if (paper == nullptr)
    return nullptr;
  Image* frame = gBook.LoadImage("script/image/kampan0.dds");
  Image* lit = gBook.LoadImage("script/image/kampan1.dds");
  // The lit frame gives the button its size, which stays 0 by 0 if the image is not there.
  int32_t width = 0, height = 0;
  if (lit != nullptr)
    lit->GetSize(width, height);

  cComMovie* face = AddFace(*paper, x + kFaceInset, y + kFaceInset, firstFrame, frameCount);
  // The shared rate is 0 and the face paused until OnTileHover sets the rate of its own clip.
  gBook.facesMovie.framesPerSecond = 0.0f;
  face->Paused = 1;

  auto* tile = new cComButton;
  tile->Setup(width, height, x, y, 0, nullptr, nullptr, nullptr, nullptr);
  const bool reachable = episode >= 0;
  std::string shown = label;
  HotLabel split;
  // A label with a hot letter gives the tile its key and is recoloured, 15 and 14 for an open
  // episode, 7 and 6 for a locked one. A label that does not split is shown unchanged.
  if (SplitHotLabel(label, split)) {
    if (!split.hot.empty())
      tile->HotKeys[0] = static_cast<uint8_t>(split.hot[0]);
    shown = reachable ? split.Coloured(15, 14) : split.Coloured(7, 6);
  }
  // The string measured is the one shown, colour marks included. A tile 200 wide with a label 80
  // wide puts the label at 60.
  const int32_t labelX = (width - LabelWidth(shown)) / 2;
  cFont* const font = MarkupFont10x18();
  // State 0 has the plain frame and the other two the lit one. The children are added per state,
  // so the label is repeated in each.
  for (int32_t state = 0; state < 3; ++state) {
    tile->AddPictureChild(state, state == 0 ? frame : lit, 0, 0, 0, 0, 1, 0, 0);
    if (state == 0 && !reachable) {
      auto* shade = new cComPicture;
      shade->SetupFill(0, 0, 0, kLockedShade, kFaceInset, kFaceInset, kFaceWidth, kFaceHeight);
      shade->FillAlpha = kLockedShade;
      tile->AddChild(0, shade);
    }
    tile->AddTextChild(state, shown.c_str(), false, Ega(15), font, labelX, kLabelY);
  }
  paper->AddElement(tile);
  if (reachable) {
    // The clamp keeps the index inside gTiles, while the record holds the number as given: episode
    // 7 would use the last record and still run "Epizoda7".
    EpisodeTile& record = gTiles[std::clamp(episode, 0, kEpisodes - 1)];
    record = EpisodeTile{episode, framesPerSecond, face};
    tile->OnClick = &Epizoda;
    tile->OnOver = &OnTileHover;
    tile->OnOut = &OnTileLeave;
    tile->UserData = &record;
  }
  tile->eraseUnder = 0;
  return tile;
}

void CampaignPaper::OnTileHover(cComButton* tile) {
  const EpisodeTile* record = TileOf(tile);
  if (record == nullptr || record->face == nullptr)
    return;
  cComMovie& face = *record->face;
  // The next frame is made due now, so the time spent paused does not count. The shared reader
  // then takes this clip's rate, and the face is released last.
  face.movie.nextFrameTime = static_cast<int32_t>(gGameClock.now);
  gBook.facesMovie.framesPerSecond = static_cast<float>(record->framesPerSecond);
  face.direct = 1;
  tile->direct = 1;
  face.Paused = 0;
}

// Takes back the direct flags and the release made by OnTileHover, then has the whole paper
// redrawn. The clip is not rewound.
void CampaignPaper::OnTileLeave(cComButton* tile) {
  const EpisodeTile* record = TileOf(tile);
  if (record == nullptr || record->face == nullptr)
    return;
  record->face->direct = 0;
  tile->direct = 0;
  record->face->Paused = 1;
  if (tile->paper != nullptr)
    tile->paper->InvalidateAll();
}

// Adds one map button at the next free row and moves the row on. The row and step come from
// EpizodePaper::Build, so that has to run first; with no open paper the call does nothing.
void CampaignPaper::AddMap(const std::string& label, int32_t mapNumber) {
  cPaper* paper = OpenPaper();
  if (paper == nullptr)
    return;
  cComButton* button = MenuPaper::Build(kMenuSkin4, label, &RunMapLevel, kMenuButtonWidth);
  if (button == nullptr)
    return;
  // The map number itself is stored in the pointer field, and RunMapLevel casts it back.
  button->UserData = reinterpret_cast<void*>(static_cast<intptr_t>(mapNumber));
  button->x = 320;
  button->y = CampaignMenu.nextMapRow;
  CampaignMenu.nextMapRow += CampaignMenu.rowStep;
  paper->AddElement(button);
  paper->dirty = 1;
}

void CampaignPaper::PaperSinglePlayer(cComButton*) {
  // Here and in the other callbacks Close comes before the script call: the script may open a new
  // menu paper, and a Close after it would shut that one.
  Close();
  RunGlobalFunction("PaperSinglePlayer");
}

void CampaignPaper::Epizoda(cComButton* button) {
  const EpisodeTile* record = TileOf(button);
  if (record == nullptr)
    return;
  char name[32];
  // Episode 2 runs the script function "Epizoda2", so the script needs one function for each
  // episode that can be chosen.
  std::snprintf(name, sizeof name, "Epizoda%d", record->episode);
  Close();
  RunGlobalFunction(name);
}

void CampaignPaper::VyberMapy(cComButton*) {
  Close();
  RunGlobalFunction("VyberMapy");
}

void CampaignPaper::RunMapLevel(cComButton* button) {
  // The number is taken from the button before Close gives up the paper that holds it.
  const auto mapNumber = static_cast<int32_t>(reinterpret_cast<intptr_t>(button != nullptr ? button->UserData : nullptr));
  Close();
  // The function takes the map number as an argument, so the script is opened and called here and
  // not through RunGlobalFunction. If it cannot be opened, CrashSave runs and no level starts; the
  // menu has already been closed by then.
  cRefPtr<ScriptScript> script = OpenScriptFile(kGlobalScript);
  if (!script) {
    CrashSave();
    return;
  }
  ScriptConstant values[2];
  values[0].AssignInt(mapNumber);
  ScriptConstant result;
  CallScriptFunction(script->functions.Get(), "RunMapLevel", &result, values, &script->scope, script.Get());
}

void EpizodePaper::Build(int32_t episode, int32_t rowCount) {
  cPaper* paper = NewMenuPaper();
  paper->SetRect(kEpisodeWidth, kEpisodeHeight, kPaperPausing, 0);
  paper->SetSkin("script/image/campaign.bmp", "", true);
  CentreOnScreen(*paper);

  int32_t first = 0, rate = 0, count = 0;
  GetEpisodeFaceClip(episode, first, rate, count);
  // The title as the original buffer held it: at most 255 characters, without "&".
  std::string title = TextOrKey("lEpozida" + std::to_string(episode)).substr(0, 255);
  title.erase(std::remove(title.begin(), title.end(), '&'), title.end());

  Image* frame = paper->AddPicture("script/image/kampan0.dds", 68, 56, 0, 0, 1, 0)->image;
  int32_t frameWidth = 0, frameHeight = 0;
  if (frame != nullptr)
    frame->GetSize(frameWidth, frameHeight);
  // The title is centred on the frame, whose left edge is 68: a frame 206 wide and a title 100
  // wide give 68 + 53 = 121.
  paper->AddText(title, false, Ega(15), MarkupFont10x18(), 68 + (frameWidth - LabelWidth(title)) / 2, 240);
  // The face sits at the tile's inset from the frame, 68 + 35 and 56 + 35. It plays from the
  // start, so the shared rate is set here and not by a hover.
  cComMovie* face = AddFace(*paper, 103, 91, first, count);
  gBook.facesMovie.framesPerSecond = static_cast<float>(rate);
  face->Paused = 0;
  face->direct = 1;

  // The rows of the maps; the back button stands beside the last one.
  const int32_t rows = std::max(rowCount, 1);
  cComButton* back = MenuPaper::Build(kMenuSkin4, TextOrKey("lZpet"), &CampaignPaper::VyberMapy, kMenuButtonWidth);
  const int32_t backHeight = back != nullptr ? back->Height : 0;
  // With 4 rows the step is 430 / 5 = 86. For a button 40 high the first row is 86 - 20 + 40 =
  // 106, and the AddMap calls that follow take 106, 192, 278 and 364.
  CampaignMenu.rowStep = (kEpisodeHeight - 80) / (rows + 1);
  CampaignMenu.nextMapRow = CampaignMenu.rowStep - backHeight / 2 + 40;
  if (back != nullptr) {
    back->x = 50;
    // Worked out without moving nextMapRow, so the maps still begin at the first row: in the same
    // example 106 + 3 * 86 = 364, level with the fourth map.
    back->y = CampaignMenu.nextMapRow + (rows - 1) * CampaignMenu.rowStep;
    paper->AddElement(back);
  }
  paper->dirty = 1;
}

void InstallCampaignPapers() {
  // The names are the ones scripts call, so changing one here breaks the scripts that use it.
  InstallNativeBody("CampaignPaper", &NativeCampaignPaper);
  InstallNativeBody("EpizodePaper", &NativeEpizodePaper);
  InstallNativeBody("AddMap", &NativeAddMap);
}
