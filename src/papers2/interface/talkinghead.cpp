// The talking head: the portrait button in the bottom-left bar, playing the selected unit's
// clip of the shared faces video.
#include "papers2/interface/desktop.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/house.h"
#include "SGO/units.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/commovie.h"
#include "papers2/paper.h"
#include "sound/avireader.h"

#include <cstdint>

// Shows a unit's face by playing a stretch of frames from one video that all clips share. Create
// puts a single movie under the three looks of a button, so the face stays the same whichever look
// is drawn. Show picks the frames and rate from the soldier or building and hands the movie the
// shared reader, or takes it away for no unit. Update reports the unit as hovered while the mouse
// is on the button.
void TalkingHead::Create(int32_t atX, int32_t atY, int32_t width, int32_t height) {
  cPaper* paper = gDesktop->barPapers[cDesktop::kBarBottomLeft];
  if (paper == nullptr)
    return;
  button = paper->AddButton(width, height, atX, atY, 0, nullptr, nullptr, nullptr, nullptr);
  auto* movie = new cComMovie;
  movie->Setup("", 0, 0, 0, width, height);
  movie->movie.Create(width, height);
  movie->movie.FillRect(0, nullptr);
  movie->movie.holdAtEnd = 0;
  for (int32_t state = 0; state < 3; ++state)
    button->AddChild(state, movie);
  button->direct = 1;
  button->IgnoreInCommandMode = 1;
  button->OnClick = &OnIconSlotClick;
  button->UserData = nullptr;
  unit = nullptr;
  size = width;
}

// Found through the button each time, so it is null before Create and after Release.
cComMovie* TalkingHead::Movie() const {
  if (button == nullptr || button->NormalChildren.empty())
    return nullptr;
  return dynamic_cast<cComMovie*>(button->NormalChildren.front());
}

void TalkingHead::SetReader(AviReader* reader) {
  if (cComMovie* movie = Movie()) {
    movie->movie.UseSharedReader(reader);
    movie->Invalidate();
  }
}

void TalkingHead::Update() {
  if (unit != nullptr && unit->IsAlive() && button != nullptr && gBook.hoveredElement == button)
    gDesktop->hoveredUnit = unit;
}

void TalkingHead::Show(cUnit* shown) {
  // The same unit again leaves its running clip alone.
  if (shown == unit)
    return;
  if (shown == nullptr) {
    if (button != nullptr)
      button->UserData = nullptr;
    SetReader(nullptr);
    unit = nullptr;
    return;
  }
  if (button != nullptr)
    button->UserData = reinterpret_cast<void*>(static_cast<intptr_t>(shown->slotIndex));
  unit = shown;
  cComMovie* movie = Movie();
  if (movie == nullptr)
    return;
  cMovieOnPaper& clip = movie->movie;
  int32_t rate = 0;
  const cPersonType* person = shown->soldier != nullptr ? shown->soldier->PersonRow : nullptr;
  const cBuildingType* house = shown->building != nullptr ? shown->building->buildingType : nullptr;
  if (person != nullptr && person->Xicht_Pos != 0) {
    const cSoldier& soldier = *shown->soldier;
    // The last frame is included: a start of 100 and a length of 25 play frames 100 to 124.
    clip.firstFrame = soldier.FacePos;
    clip.lastFrame = soldier.FacePos + soldier.FaceLen - 1;
    clip.holdAtEnd = 0;
    rate = soldier.FaceFps;
  } else if (house != nullptr && house->Xicht_Pos != 0) {
    clip.firstFrame = house->Xicht_Pos;
    clip.lastFrame = house->Xicht_Pos + house->Xicht_Len - 1;
    clip.holdAtEnd = house->Xicht_Repe != 0 ? 0 : 1;
    rate = house->Xicht_FPS;
  } else {
    // No clip: the movie goes on showing what it showed.
    return;
  }
  SetReader(&gBook.facesMovie);
  // The rate belongs to the shared video and not to the clip, so it is set anew for each unit.
  gBook.facesMovie.framesPerSecond = rate;
}

void TalkingHead::Release() {
  // Comes first, since the movie can be reached only while the button exists.
  Show(nullptr);
  if (button != nullptr && button->paper != nullptr)
    button->paper->EraseElement(button, false);
  button = nullptr;
  unit = nullptr;
}
