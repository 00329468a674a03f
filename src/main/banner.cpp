// The version banner, alone in its file: it takes the date and time of the build, which keeps
// the compiler cache from reusing this one object.
#include "main/globals.h"

char gVersionBanner[kVersionBannerSize] = "MOK base version 1.01C patched version _.__ Compiled:" __DATE__ " " __TIME__;
