// The unit design record: its arrays at the table counts, filling it from a soldier, writing it
// into one, sending it to every computer, and its streamed form.
#include "Kelmarod/unitdesign.h"

#include "Kelmarod/game.h"
#include "Kelmarod/soldier.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/units.h"
#include "utils/serialarchive.h"

#include <algorithm>

UnitDesign gUnitDesign;

namespace {

// A copy of the first n entries of an array into a zeroed array of count entries.
void CopyEntries(UnitDesignArray& to, int32_t count, const int32_t* from, int32_t n) {
  to.Allocate(count);
  if (from != nullptr)
    std::copy_n(from, std::clamp(n, 0, to.count), to.values.get());
}

// The first n entries of the record's array over a soldier's array of count entries.
void WriteEntries(std::unique_ptr<int32_t[]>& to, int32_t count, const UnitDesignArray& from) {
  if (to && from.IsSet())
    std::copy_n(from.values.get(), std::min(count, from.count), to.get());
}

} // namespace

void UnitDesignArray::Allocate(int32_t n) {
  count = std::max(n, 0);
  values = std::make_unique<int32_t[]>(static_cast<size_t>(count));
}

void UnitDesignArray::Free() {
  values.reset();
  count = 0;
}

void UnitDesign::Free() {
  perkUses.Free();
  spellLevels.Free();
  newAuras.Free();
}

void UnitDesign::CopyFrom(const UnitDesign& other) {
  properties = other.properties;
  points = other.points;
  owner = other.owner;
  CopyEntries(perkUses, other.perkUses.count, other.perkUses.values.get(), other.perkUses.count);
  CopyEntries(spellLevels, other.spellLevels.count, other.spellLevels.values.get(), other.spellLevels.count);
  CopyEntries(newAuras, other.newAuras.count, other.newAuras.values.get(), other.newAuras.count);
  if (!other.perkUses.IsSet())
    perkUses.Free();
  if (!other.spellLevels.IsSet())
    spellLevels.Free();
  if (!other.newAuras.IsSet())
    newAuras.Free();
}

void UnitDesign::FromUnit(const cSoldier& from) {
  Free();
  properties = from.BaseProps;
  points = from.Bodu;
  CopyEntries(perkUses, gGame.PerkTypeCount, from.Perks.get(), from.PerkCount);
  CopyEntries(spellLevels, gGame.SpellTypeCount, from.SpellAvailable.get(), from.SpellCount);
  newAuras.Allocate(gGame.VlivTypeCount);
  owner = from.UnitPtr;
}

bool UnitDesign::Holds(const cSoldier& s) const {
  const cUnit* unit = owner.Get();
  return unit != nullptr && unit->soldier == &s && perkUses.IsSet();
}

void UnitDesign::ApplyToUnit(cSoldier& to) const {
  // The soldier keeps its share of its lives when its maximum changes; a soldier without a
  // maximum to share counts as whole.
  const int32_t oldMaximum = to.BaseProps.properties[sProperties::kHitPoints];
  const float share = oldMaximum > 0 ? static_cast<float>(to.CurrentProps.properties[sProperties::kHitPoints]) /
                                           static_cast<float>(oldMaximum)
                                     : 1.0f;
  to.BaseProps = properties;
  to.Bodu = points;
  to.CurrentProps.properties[sProperties::kHitPoints] =
      static_cast<int32_t>(static_cast<float>(to.BaseProps.properties[sProperties::kHitPoints]) * share);
  WriteEntries(to.Perks, to.PerkCount, perkUses);
  WriteEntries(to.SpellAvailable, to.SpellCount, spellLevels);
  // Only rows of the influence table: the list comes from other computers too.
  if (cUnit* unit = to.UnitPtr; unit != nullptr && newAuras.IsSet())
    for (int32_t i = 0; i < newAuras.count; ++i)
      if (const int32_t row = newAuras.values[i]; row >= 1 && row < gGame.VlivTypeCount)
        unit->AttachAura(row);
  to.RecalculateProperties();
}

void UnitDesign::ToTemplate() const {
  cUnit* unit = owner.Get();
  if (unit == nullptr)
    return;
  cRefPtr<NS> request = AdoptRef(new NS);
  request->target = unit;
  request->design.CopyFrom(*this);
  cRefPtr<NOC> creation = NetObjectCreateRequest(request.Get(), nullptr);
  QueueNetObjectCreation(creation.Get());
}

void UnitDesign::AllocateArrays() {
  Free();
  perkUses.Allocate(gGame.PerkTypeCount);
  spellLevels.Allocate(gGame.SpellTypeCount);
  newAuras.Allocate(gGame.VlivTypeCount);
}

void UnitDesign::Serialize(SerialArchive& archive) {
  // The entries follow the tables of this program: a saving record without arrays, or one made
  // for other counts, writes zeroes where it has no entry.
  if (archive.IsLoading())
    AllocateArrays();
  archive.SerializeObject(properties);
  archive.SerializeDword(points);
  auto entries = [&](UnitDesignArray& array, int32_t rows) {
    for (int32_t i = 0; i < std::max(rows, 0); ++i) {
      int32_t value = i < array.count ? array.values[i] : 0;
      archive.SerializeDword(value);
      if (i < array.count)
        array.values[i] = value;
    }
  };
  entries(perkUses, gGame.PerkTypeCount);
  entries(spellLevels, gGame.SpellTypeCount);
  entries(newAuras, gGame.VlivTypeCount);
}
