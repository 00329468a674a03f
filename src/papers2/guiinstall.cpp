#include "papers2/guiinstall.h"

#include "Kelmarod/gametables.h"
#include "SGO/guihooks.h"
#include "SGO/maphooks.h"
#include "SGO/mapservices.h"
#include "directx/display.h"
#include "natives/nativetable.h"
#include "papers2/book.h"
#include "papers2/hintbox.h"
#include "papers2/image.h"
#include "papers2/loadingpaper.h"
#include "papers2/paper.h"
#include "papers2/paper2.h"

namespace {

Image* LoadImageByName(const char* name) { return gBook.LoadImage(name); }

cSurface* SurfaceOfImage(Image* image) { return image ? image->LoadSurface() : nullptr; }

void FreeCachedImages() { gBook.FreeImageList(); }

// Every paper of the desktop, first to last; the first that cannot be rebuilt stops the walk.
bool RebuildPapers() {
  for (cPaper* paper = gBook.firstPaper; paper; paper = paper->next)
    if (!paper->LoadDefaultSkin())
      return false;
  return true;
}

// The loaders' progress steps, shown on the loading paper.
void ShowLoadingProgress(int32_t percent, const char* text) { UpdateLoadingPaper(percent, text ? text : ""); }

} // namespace

void InstallGui() {
  gWorldGuiHooks.loadImage = &LoadImageByName;
  gWorldGuiHooks.imageSurface = &SurfaceOfImage;
  gWorldGuiHooks.freeImageList = &FreeCachedImages;
  gWorldGuiHooks.loadDefaultSkins = &RebuildPapers;
  DisplayServices services = GetDisplayServices();
  services.drawHint = &DrawOverlayHint;
  SetDisplayServices(services);
  InstallNativeBody("NewPapper", &NativeNewPapper);
  gMapServices.showLoadingProgress = &ShowLoadingProgress;
  gRuleTableServices.showLoadingProgress = &ShowLoadingProgress;
  gMapLoadHooks.endLoadingPaper = &EndLoadingPaper;
}
