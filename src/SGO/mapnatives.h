// The script natives of the map files.
#pragma once

// Enters LoadMap, SaveMap and CalculateMapFileChecksum in the script global table.
void RegisterMapNatives();
