// The navigation file at map load: the map's precomputed regions and routes read back when the
// file is there and current, otherwise generated with the loading screen and written for the
// next load.
#include "ai/globalmapastardata.h"

#include "SGO/mapservices.h"
#include "directx/display.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scripting/language.h"
#include "utils/dataarchive.h"
#include "utils/serialarchive.h"

namespace {

// The percent of route pairs last shown. It is kept from one load to the next, so a load whose
// first percent equals the last one of the previous load does not show it again.
int32_t sLastPercentShown = 0;

void ShowLoading(int32_t percent, const char* text) {
  if (gMapServices.showLoadingProgress != nullptr)
    gMapServices.showLoadingProgress(percent, text);
}

void ShowPairProgress(uint32_t done, uint32_t total) {
  const int32_t percent = static_cast<int32_t>(static_cast<uint64_t>(done) * 100u / total);
  if (percent == sLastPercentShown)
    return;
  sLastPercentShown = percent;
  ShowLoading(percent, "");
  gDisplay.UpdateCursor();
}

// Reads the map's navigation data from the file; false when it is not there or cannot be read.
bool ReadNavigationFile(cGlobalMapAStarData& nav, const std::string& fileName) {
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  if (!buffer->Open(fileName, 1))
    return false;
  bool loaded = false;
  {
    SerialArchive archive(buffer.Get(), 1, 0);
    cGlobalMapAStarData prototype;
    archive.RegisterPrototype(&prototype);
    try {
      archive.SerializeObject(nav);
      loaded = true;
    } catch (int) {
      platform::DebugOutput("Load of precomputed AI nav paths failed\n");
    }
  }
  buffer->Close();
  return loaded;
}

// Writes the navigation data; a file that cannot be created or written keeps its previous
// content, and the data stays in memory for this game either way.
void WriteNavigationFile(cGlobalMapAStarData& nav, const std::string& fileName) {
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  bool written = false;
  if (buffer->Open(fileName, 0)) {
    SerialArchive archive(buffer.Get(), 0, 0);
    try {
      archive.SerializeObject(nav);
      written = true;
    } catch (int) {
      buffer->MarkFailed();
    }
  }
  if (!buffer->Close() || !written)
    platform::DebugOutput("Save of precomputed AI nav paths failed\n");
}

} // namespace

void cGlobalMapAStarData::Generate() {
  // A language file without the key shows an empty text.
  const char* text = gLang.GetText("lRegenerateNavigation");
  ShowLoading(0, text != nullptr ? text : "");
  Allocate();
  SeedRegionsOfMap();
  ComputeRegionGrid();
  Invalidate();
  while (IsBuilding())
    BuildRegions(200000);
  ComputeAllRoutes(ShowPairProgress);
}

void cGlobalMapAStarData::PrepareForMap(const std::string& terrainFile, const std::string& navigationFile) {
  Allocate();
  bool loaded = false;
  if (!navigationFile.empty()) {
    // A file older than the terrain it was made from is stale. A file that is not on the disk
    // (write time 0, as one in a data archive) is never stale.
    const uint64_t navigationTime = GetFileWriteTime(navigationFile);
    if (navigationTime > 0 && GetFileWriteTime(terrainFile) > navigationTime) {
      if (gDisplay.FullScreen)
        DeleteFileByName(navigationFile);
      else if (platform::ShowMessageBox("Regenerate navigation?", "MOK", platform::kMbYesNo) == platform::kIdYes)
        DeleteFileByName(navigationFile);
    }
    loaded = ReadNavigationFile(*this, navigationFile);
  }
  if (loaded)
    return;
  Generate();
  if (!navigationFile.empty())
    WriteNavigationFile(*this, navigationFile);
}
