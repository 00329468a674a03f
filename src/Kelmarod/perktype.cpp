// Perk rows: the hint native, the weakening of repeated purchases and the application of a perk
// to the interface's unit design record.
#include "Kelmarod/game.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/unitdesign.h"
#include "Kelmarod/upgrade.h"
#include "scripting/nativeargs.h"
#include "utils/log.h"
#include "utils/utils.h"

#include <algorithm>
#include <cmath>

namespace {

// A product taken wider than a float and truncated toward zero; a value no 32-bit integer holds
// gives INT32_MIN, as the conversion instruction does.
int32_t TruncateWide(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0))
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The bonus weakened by the factor: the product of the two floats in double precision, which
// gives the same integers as the processor's extended precision (a float product does not).
int32_t Weakened(int32_t bonus, float factor) {
  return TruncateWide(static_cast<double>(static_cast<float>(bonus)) * static_cast<double>(factor));
}

} // namespace

int32_t cPerkType::NativeGetHint(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                                 uint32_t) {
  SetTextResult(result, HintPost);
  return 0;
}

float cPerkType::GetPerkRepeatFactor(int32_t uses) const {
  float factor = 1.0f;
  if (RepeatPercent == 0 || RepeatPercent == 100 || uses < 1)
    return factor;
  const float base = static_cast<float>(static_cast<float>(RepeatPercent) / 100.0);
  for (int32_t i = 0; i < uses; ++i)
    factor = factor * base;
  return factor;
}

void cPerkType::ApplyPerkToTemplate(const cSoldier& soldier) const {
  UnitDesign& design = gUnitDesign;
  const int32_t uses = soldier.Perks && Id >= 0 && Id < soldier.PerkCount ? soldier.Perks[Id] : 0;
  const float factor = GetPerkRepeatFactor(uses);
  if (Id >= 0 && Id < design.perkUses.count)
    design.perkUses.values[Id] = WrapAdd(design.perkUses.values[Id], 1);

  int32_t* p = design.properties.properties;
  const struct {
    int32_t bonus;
    int32_t slot;
  } percentages[] = {{pUtoC, 0},       {pObrC, 1},       {pZivotu, 2},     {pCas, 3},
                     {pDohled, 4},     {pMana, 10},      {pUtoC_Huma, 16}, {pUtoC_Anim, 17},
                     {pUtoC_Mach, 18}, {pUtoC_Unde, 19}, {pObrC_Stre, 20}};
  for (const auto& [bonus, slot] : percentages)
    p[slot] = WrapMul(WrapAdd(Weakened(bonus, factor), 100), p[slot]) / 100;

  p[sProperties::kAim] = std::max(WrapAdd(p[sProperties::kAim], Weakened(pPresnost, factor)), 0);

  const struct {
    int32_t bonus;
    int32_t* value;
  } flats[] = {{bUtoc, &p[0]},       {bObrC, &p[1]},       {bZivotu, &p[2]},     {bCas, &p[3]},
               {bDohled, &p[4]},     {bMana, &p[10]},      {bUtoC_Huma, &p[16]}, {bUtoC_Anim, &p[17]},
               {bUtoC_Mach, &p[18]}, {bUtoC_Unde, &p[19]}, {bObrC_Stre, &p[20]},
               {poison_dmg, &design.properties.poisonDamage}};
  // A flat bonus clamps only the value it changes, so a percentage may leave another below 0.
  for (const auto& [bonus, value] : flats)
    if (bonus != 0)
      *value = std::max(WrapAdd(*value, Weakened(bonus, factor)), 0);

  if (Id_Vliv != 0) {
    UnitDesignArray& auras = design.newAuras;
    int32_t* free = auras.IsSet() ? std::find(auras.values.get(), auras.values.get() + auras.count, 0) : nullptr;
    if (free != nullptr && free != auras.values.get() + auras.count)
      *free = Id_Vliv;
    else
      LogWrite("mok.log", "ApplyPerkToTemplate: no free influence entry for perk " + std::to_string(Id) + "\n");
  }

  design.points = WrapSub(design.points, cena_bodu);
  design.ToTemplate();
}
