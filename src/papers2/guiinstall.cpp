#include "papers2/guiinstall.h"

#include "SGO/guihooks.h"
#include "directx/display.h"
#include "papers2/book.h"
#include "papers2/hintbox.h"
#include "papers2/image.h"
#include "papers2/paper.h"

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

} // namespace

void InstallGui() {
  gWorldGuiHooks.loadImage = &LoadImageByName;
  gWorldGuiHooks.imageSurface = &SurfaceOfImage;
  gWorldGuiHooks.freeImageList = &FreeCachedImages;
  gWorldGuiHooks.loadDefaultSkins = &RebuildPapers;
  DisplayServices services = GetDisplayServices();
  services.drawHint = &DrawOverlayHint;
  SetDisplayServices(services);
}
