// The console player pointer.
#include "Kelmarod/consoleplayer.h"

cPlayer* gConsolePlayer = nullptr;
