// Two small services of the framework that the running program does not call: the split of a
// float into its whole and its fraction, and the look-up of a soldier by its identifier.
#pragma once

#include <cstdint>

class cSoldier;

// The integer part of value, truncated toward zero; value keeps the fraction that is left
// (-2.75 gives -2 and leaves -0.75).
int32_t SplitFloat(float& value);

// The soldier part of the first unit of the world's soldier list whose flag word is not 0, that
// has a soldier part and whose soldier's identifier (its `tag`) is identifier; null when none.
cSoldier* FindSoldierById(int32_t identifier);
