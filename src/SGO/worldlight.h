// The world's ambient light: the light and shade levels that the world drawing multiplies into
// terrain and objects, with the flags that make the frame rebuild its cached light.
#pragma once

struct WorldLight {
  float lightLevel = 1.0f;
  float shadeLevel = 0.4f;
  bool lightChanged = false;
  bool viewCacheValid[2] = {};
};

extern WorldLight gWorldLight;
