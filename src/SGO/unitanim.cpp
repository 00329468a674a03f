// Which definition a unit shows and which of its frames: the running controller's state with the
// facing, or the standing picture of the facing; and the ground picture of flying soldiers.
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/objekty.h"
#include "SGO/unitmoves.h"
#include "SGO/units.h"

#include <algorithm>

namespace {

// Entry index of a definition's frame list, kept inside the list (a saved or table value may
// point past it); 0 for a definition without frames.
int32_t FrameEntry(const sObjectDefinition* definition, int32_t index) {
  if (definition == nullptr || definition->Anim_Count <= 0)
    return 0;
  return std::clamp(index, 0, static_cast<int32_t>(definition->Anim_Count) - 1);
}

void FillRect(int32_t rect[4], const sObjectDefinition* definition) {
  rect[0] = rect[1] = 0;
  rect[2] = definition != nullptr ? definition->Width : 0;
  rect[3] = definition != nullptr ? definition->Height : 0;
}

sObjectDefinition* FromSet(const AnimGroup* group, int32_t index) {
  return group != nullptr ? group->defs[index & 7] : nullptr;
}

bool IsTurningController(const cPersonType& row, const void* controller) {
  return controller != nullptr && (controller == row.PersonSequences[kControllerTurnRight].Get() ||
                                   controller == row.PersonSequences[kControllerTurnLeft].Get());
}

} // namespace

void cUnit::SelectAnimation(int32_t rect[4], int32_t* frameOut) {
  const cPersonType* row = soldier != nullptr ? soldier->PersonRow : nullptr;
  if (row == nullptr) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    return;
  }
  const AnimFrame* state = nullptr;
  if (animationController != nullptr)
    state = static_cast<const cAnimSequence*>(animationController)->GetFrame(animationTime);
  int32_t index;
  if (state != nullptr) {
    animation =
        state->definition != nullptr ? state->definition : FromSet(state->group, direction + state->flag);
    index = state->frame;
  } else {
    animation = row->AnimGroups[kAnimStand].defs[direction & 7];
    index = frame;
  }
  if (frameOut != nullptr)
    *frameOut = FrameEntry(animation, index);
  FillRect(rect, animation);
}

void cUnit::GetDrawFrame(int32_t rect[4], int32_t& frameOut, int32_t offset[2],
                         const sObjectDefinition** definitionOut) const {
  const cPersonType* row = soldier != nullptr ? soldier->PersonRow : nullptr;
  const sObjectDefinition* chosen = nullptr;
  int32_t index = 0;
  if (row != nullptr) {
    const AnimGroup& wings = row->AnimGroups[kAnimDefence];
    const auto* controller = static_cast<const cAnimSequence*>(animationController);
    const bool turning = IsTurningController(*row, controller);
    const AnimFrame* state = controller != nullptr ? controller->GetFrame(animationTime) : nullptr;
    chosen = wings.defs[direction & 7];
    if (row->mava_kridl != 0) {
      if (!turning && state != nullptr) {
        const float duration = controller->GetLength();
        // A sequence without length gives the first wing frame.
        index =
            duration > 0.0f ? static_cast<int32_t>(static_cast<float>(state->frame) * 8.0f / duration) : 0;
        index = std::clamp(index, 0, 7);
      }
    } else if (turning && state != nullptr) {
      chosen = wings.defs[(direction + state->flag) & 7];
      index = state->frame;
    }
  }
  frameOut = FrameEntry(chosen, index);
  if (definitionOut != nullptr)
    *definitionOut = chosen;
  FillRect(rect, chosen);
  offset[0] = chosen != nullptr ? chosen->Relat_X : 0;
  offset[1] = chosen != nullptr ? chosen->Relat_Y : 0;
}
