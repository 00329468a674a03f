#include "papers2/combase.h"

#include "directx/display.h"
#include "papers2/book.h"
#include "papers2/commove.h"
#include "papers2/hintbox.h"
#include "papers2/paper.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"

cComBase::~cComBase() {
  // Release normally came first; a mover left behind must not keep a timer on a freed element.
  DropMover();
  if (gDisplay.ActiveHint == hint)
    gDisplay.ActiveHint = nullptr;
  delete hint;
  hint = nullptr;
}

void cComBase::Draw(int32_t, int32_t) {
  if (mover && !mover->started)
    mover->Start();
}

void cComBase::OnMouse(int32_t, int32_t) {
  if (closeWithSound && soundIndex != 0 && soundIndex != -1) {
    SoundStream* sound = FindSoundById(soundIndex);
    if (!sound || !sound->IsPlaying())
      ElementClosePaper(this);
  }
}

void cComBase::Release() {
  if (gBook.hoveredElement == this)
    gBook.hoveredElement = nullptr;
  if (gBook.pressedElement == this)
    gBook.pressedElement = nullptr;
  if (hint && gDisplay.ActiveHint == hint)
    gDisplay.ActiveHint = nullptr;
  DropMover();
  if (soundIndex != 0 && soundIndex != -1) {
    // The index is cleared first; the sound it named is the one that fades.
    const int32_t index = soundIndex;
    soundIndex = 0;
    if (GetSoundDevice().directSound && gSoundOn)
      if (SoundStream* sound = FindSoundById(index))
        FadeOutSoundChannel(sound, 2.0f);
  }
}

bool cComBase::PaintArea(sElementRect&) { return false; }

bool cComBase::BoundPaintArea(sElementRect& area) {
  if (mover && !mover->started)
    return false;
  return PaintArea(area);
}

void cComBase::Invalidate() {
  for (cComBase* e = this; e; e = e->parent) {
    e->dirty = 1;
    if (e->paper)
      e->paper->dirty = 1;
  }
}

void cComBase::DropMover() {
  if (!mover)
    return;
  cComMove* old = mover;
  mover = nullptr;
  old->Finish();
  delete old;
}

void cComBase::SetMover(int32_t durationMs, int32_t fromX, int32_t fromY, int32_t toX,
                        int32_t toY, int32_t repeatCount) {
  // An old mover would keep a timer pointing at this element after the element is freed.
  DropMover();
  auto* move = new cComMoveStandart;
  move->Init(durationMs, fromX, fromY, toX, toY, repeatCount);
  move->element = this;
  mover = move;
}

void ElementClosePaper(cComBase* element) {
  if (element && element->paper)
    element->paper->closeRequest = 1;
}

void ElementRedrawPaper(cComBase* element) {
  if (element && element->paper)
    element->paper->dirty = 1;
}
