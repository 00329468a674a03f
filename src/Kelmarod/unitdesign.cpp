// The unit design record: its arrays at the table counts and its streamed form.
#include "Kelmarod/unitdesign.h"

#include "Kelmarod/game.h"
#include "utils/serialarchive.h"

#include <algorithm>

UnitDesign gUnitDesign;
UnitDesignServices gUnitDesignServices;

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
