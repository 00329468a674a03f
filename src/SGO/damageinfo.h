// The description of one hit that a caller builds on its stack and hands to the victim: what
// kind of hit it is, who dealt it, the shot it came with and its base amount. The victim's
// damage code works out the amount against itself and applies it.
#pragma once

#include <cstdint>

class cShot;
class cUnit;

// How the victim turns the base amount into the damage it takes.
enum class DamageRule : uint8_t {
  Plain,   // the amount as it stands
  ShotHit, // the attack roll: the victim's defence against the attack and an exploding six
};

struct cDamageInfo {
  int32_t damageKind = 0;
  cUnit* attacker = nullptr;
  cShot* shot = nullptr;
  uint32_t* rollSeed = nullptr;
  int32_t amount = 0;
  DamageRule rule = DamageRule::Plain;

  // The amount this hit deals to the victim (null: no roll, no defence). The attack roll draws
  // from the victim's own generator, so every computer rolls alike.
  int32_t GetDamage(cUnit* victim);
};
