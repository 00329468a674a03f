// The one place where the natives library connects itself to the game library below it: the
// start-up calls it once, beside the GUI's install, and tests call it as the start-up does.
#pragma once

// Points the game library's hooks at the trigger manager (the special map objects' triggers,
// the unload's clearing, the notes' links, unit deaths and new soldiers, the saved game's
// manager) and at the game reports (the game's posts, the world frame's and the minimap's
// drawing, the unload's clearing), and adds the trigger classes to the game load's prototype
// table.
void InstallNatives();
