// The property block and its saved form.
#include "Kelmarod/sproperties.h"

#include "utils/serialarchive.h"

// Resets and saves the block; saving and loading run the same statements, so the order of the
// calls is the file layout.
void sProperties::Reset() {
  for (int32_t& value : properties)
    value = 0;
  hitPointGain = 1;
  bleeding = 0;
  poisonDamage = 0;
  invisible = 0;
  visibilityOverride = 0;
}

void sProperties::Serialize(SerialArchive& archive) {
  int32_t version = 1;
  archive.SerializeDword(version);
  if (archive.IsLoading() && version < 1)
    return;
  for (int i = 0; i < kPropertyCount; ++i)
    if (i != kRawMaterialPrice)
      archive.SerializeDword(properties[i]);
  archive.SerializeDword(hitPointGain);
  // The flag passes through a bool, so a nonzero value is saved as true and comes back as 1.
  bool hidden = invisible != 0;
  archive.SerializeBool(hidden);
  invisible = hidden ? 1 : 0;
  uint8_t shown = visibilityOverride;
  archive.SerializeByte(shown);
  visibilityOverride = shown;
  archive.SerializeDword(bleeding);
  archive.SerializeDword(poisonDamage);
}
