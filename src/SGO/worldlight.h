// The flags that make the world frame rebuild its cached light. The light itself is the world's
// fog brightness pair (SGO::fogLit, SGO::fogDim), which the game sets from the calendar.
#pragma once

struct WorldLight {
  bool lightChanged = false;
  bool viewCacheValid[2] = {};
};

extern WorldLight gWorldLight;
