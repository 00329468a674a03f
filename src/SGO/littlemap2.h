// The minimap as far as the rest of the world reaches it: the per-cell hooks through which the
// fog of war tells it that a cell turned lit or dim. The images, colour tables, surface and
// input come with the minimap code, which installs its own hooks.
#pragma once

#include <cstdint>

struct cLittleMap {
  using CellHook = void (*)(int32_t x, int32_t y);
  static void IgnoreCell(int32_t, int32_t) {}

  // Dim: a cell explored for the first time, or no longer seen. Lit: a cell seen again.
  CellHook DimHook = IgnoreCell;
  CellHook LitHook = IgnoreCell;
  CellHook ClearHook = IgnoreCell;
};
