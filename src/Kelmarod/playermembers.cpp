// The player's script members: the registration of its fields and natives, and the small
// member natives that change the view, the shared sight, the veto flags and the text colour or
// ask the network session for a name.
#include "Kelmarod/game.h"
#include "Kelmarod/memberglue.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/rowmembers.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "directx/surface.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/nativevariable.h"

// Binds the player's fields and natives to the names scripts use, so that a script works on the
// live fields and on the race row behind them. The natives that take a number get it through one
// helper, which turns a missing argument into 0. The sight and veto natives evaluate their
// argument first and then leave a network game unchanged. The property natives pass the player's
// ScriptVariables on to common helpers, and the profile name comes from a session hook in
// gPlayerServices that may be unset.
PlayerServices gPlayerServices;

// Clears the old members first, so a repeated call rebuilds the set instead of adding to it. The
// bindings hold addresses of this player and of its race row, so Race has to be set before the
// call, and a later change of Race needs another call.
void cPlayer::RegisterMembers() {
  ClearMembers();
  BindRowMember(this, "Id", &ID);
  BindRowMember(this, "Name", &Name);
  BindRowMember(this, "Penize", &Penize);
  BindRowMember(this, "Surovina", &Surovina);
  BindRowMember(this, "tag", &tag);
  // The race's members write the race row itself, which every player of the race shares.
  if (Race != nullptr) {
    BindRowMember(this, "Race", &Race->Name);
    BindRowMember(this, "IdRace", &Race->Id);
  }
  BindRowMember(this, "Povaha", &Povaha);
  BindRowMember(this, "AIEnabled", &AIEnabled);
  BindRowMember(this, "NatezilSuroviny", &NatezilSuroviny);
  BindRowMember(this, "NatezilZlata", &NatezilZlata);
  BindRowMember(this, "PostavilDomu", &PostavilDomu);
  BindRowMember(this, "VycvicilJednotek", &VycvicilJednotek);
  BindRowMember(this, "ZabilJednotek", &ZabilJednotek);
  BindRowMember(this, "ZborilDomu", &ZborilDomu);
  BindRowMember(this, "MneZabiliJednotek", &MneZabiliJednotek);
  BindRowMember(this, "MneZboriliDomu", &MneZboriliDomu);
  BindRowMember(this, "MaskaRasyVerbovanychHrdinu", &MaskaRasyVerbovanychHrdinu);
  // Without a race these four names stay unbound, just like Race and IdRace above.
  if (Race != nullptr) {
    BindRowMember(this, "UtocneCislo", &Race->UtoC);
    BindRowMember(this, "ObraneCislo", &Race->ObrC);
    BindRowMember(this, "Zivotu", &Race->Zivotu);
    BindRowMember(this, "Cas", &Race->Cas);
  }
  BindRowMember(this, "ComputerId", &ComputerId);
  RegisterNativeMember(this, "rsBuild", &cPlayer::NativeRsBuild);
  RegisterNativeMember(this, "rsPerson", &cPlayer::NativeRsPerson);
  RegisterNativeMember(this, "rsItem", &cPlayer::NativeRsItem);
  RegisterNativeMember(this, "rsSpell", &cPlayer::NativeRsSpell);
  RegisterNativeMember(this, "rsUpgrade", &cPlayer::NativeRsUpgrade);
  RegisterNativeMember(this, "ExistujeBudova", &cPlayer::NativeExistujeBudova);
  RegisterNativeMember(this, "Populace", &cPlayer::NativePopulace);
  RegisterNativeMember(this, "Domu", &cPlayer::NativeDomu);
  RegisterNativeMember(this, "SetProperty", &cPlayer::NativeSetProperty);
  RegisterNativeMember(this, "GetProperty", &cPlayer::NativeGetProperty);
  RegisterNativeMember(this, "BuildWall", &cPlayer::NativeBuildWall);
  // Scripts look members up by the string, which differs from the field name here; renaming the
  // field is harmless, renaming the string breaks scripts.
  BindRowMember(this, "MaximumUnits", &MaxUnitsCount);
  BindRowMember(this, "MaximumDelniku", &MaxWorkersCount);
  BindRowMember(this, "MaximumBuildings", &MaxHousesCount);
  RegisterNativeMember(this, "Hero", &cPlayer::NativeHero);
  RegisterNativeMember(this, "SetVisCicleMode", &cPlayer::NativeSetVisCicleMode);
  RegisterNativeMember(this, "ProbudCampaignHrdiny", &cPlayer::NativeProbudCampaignHrdiny);
  // The script name is SpecVeto although the method is called NativeSecVeto.
  RegisterNativeMember(this, "SpecVeto", &cPlayer::NativeSecVeto);
  RegisterNativeMember(this, "SetColor", &cPlayer::NativeSetColor);
  RegisterNativeMember(this, "GetProfileName", &cPlayer::NativeGetProfileName);
}

int32_t cPlayer::NativeGetProperty(ScriptCallContext* context, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return GetPropertyNative(ScriptVariables, context, result, arguments);
}

int32_t cPlayer::NativeSetProperty(ScriptCallContext* context, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // The helper's return value is dropped and 0 is returned, while NativeGetProperty passes its
  // helper's value on.
  SetPropertyNative(ScriptVariables, context, result, arguments);
  return 0;
}

namespace {

// The one integer argument of a native; 0 when it is missing.
int32_t OneIntegerArgument(ScriptCallContext* context, const cRefPtr<ScriptExpressionList>& arguments,
                           bool* given = nullptr) {
  ScriptConstant value;
  const bool evaluated = EvaluateNativeArguments(context, 1, &value, arguments, true) == 1;
  if (given != nullptr)
    *given = evaluated;
  // A missing argument and an explicit 0 both give 0; a caller that must tell them apart passes
  // given.
  return evaluated ? ReadIntegerArg(value) : 0;
}

} // namespace

int32_t cPlayer::NativeBuildWall(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // A call without an argument starts the placement with 0.
  gGame.Overlay.BeginWallPlacement(OneIntegerArgument(context, arguments));
  result->AssignInt(0);
  return 0;
}

int32_t cPlayer::NativeSetVisCicleMode(ScriptCallContext* context, ScriptConstant* result,
                                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  // Evaluated before the network check, so whatever the argument expression does happens in a
  // network game too.
  const bool on = OneIntegerArgument(context, arguments) != 0;
  if (gWorld.IsNetworkGame())
    return 0;
  const cPlayer* local = gGame.ConsolePlayer;
  // Both IDs index the square SharedVision table, so both are checked. The relation is written in
  // both directions to keep the table symmetric.
  if (local != nullptr && ID >= 0 && ID < cGame::kPlayerSlots && local->ID >= 0 &&
      local->ID < cGame::kPlayerSlots)
    gGame.SharedVision[ID][local->ID] = gGame.SharedVision[local->ID][ID] = on;
  // Every unit in use shows or hides its circle again under the new relation.
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
    cUnit& unit = gWorld.objekty.units[slot];
    if (unit.flags != 0)
      unit.UpdateSight(unit.RelationToConsole(), -1, -1, -1, -1);
  }
  // 1 means the call ran outside a network game; it is also the result when there was no console
  // player and the relation stayed as it was.
  result->AssignInt(1);
  return 0;
}

int32_t cPlayer::NativeSecVeto(ScriptCallContext* context, ScriptConstant* result,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  const int32_t mask = OneIntegerArgument(context, arguments);
  if (gWorld.IsNetworkGame())
    return 0;
  // Bit 0 goes to Veto[0], bit 1 to Veto[1], bit 2 to Veto[2]: a mask of 5 gives 1, 0, 1. Higher
  // bits are ignored, and a call without an argument clears all three flags.
  for (int bit = 0; bit < 3; ++bit)
    Veto[bit] = static_cast<uint8_t>((mask >> bit) & 1);
  return 0;
}

int32_t cPlayer::NativeSetColor(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&,
                                uint32_t) {
  // The style is global, so the colour applies beyond this player until something sets it again.
  // It is stored already converted to the back buffer's pixel format, not as three components.
  gScriptFileGlobals.style.defaultRGB = static_cast<int32_t>(
      rGBToColor(gDisplay.BackBuffer.pixelFormat, Colour[0], Colour[1], Colour[2], 255));
  return 0;
}

int32_t cPlayer::NativeGetProfileName(ScriptCallContext*, ScriptConstant* result,
                                      const cRefPtr<ScriptExpressionList>&, uint32_t) {
  std::string name;
  // The name stays empty when the player has no computer or no hook is installed. When the hook
  // reports failure, anything it may have written is cleared.
  if (ComputerId != -1 && gPlayerServices.sessionPlayerName != nullptr &&
      !gPlayerServices.sessionPlayerName(ComputerId, &name))
    name.clear();
  SetTextResult(result, std::move(name));
  return 0;
}
