// The order in which the display and the graphics objects that hang on it are built and
// destroyed: the display first of all the program's global objects and last at exit, then the
// cursor pictures, then the fonts, whose destructors still reach the display. Every other global
// of the program is built after these and destroyed before them. Lower priorities are built
// earlier; objects of one priority keep the order of their definitions in one source file.
#pragma once

#define MOK_GLOBAL_ORDER(priority) __attribute__((init_priority(priority)))
#define MOK_DISPLAY_ORDER 1000
#define MOK_CURSORS_ORDER 1001
#define MOK_FONTS_ORDER 1002
