#include "papers2/guiinstall.h"

#include "Kelmarod/gametables.h"
#include "Kelmarod/soldier.h"
#include "SGO/guihooks.h"
#include "SGO/maphooks.h"
#include "SGO/mapservices.h"
#include "directx/display.h"
#include "natives/nativetable.h"
#include "papers2/book.h"
#include "papers2/hintbox.h"
#include "papers2/image.h"
#include "papers2/loadingpaper.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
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

// A soldier's sentence laid out with the papers' common font in both font slots of the
// formatter; the formatter's state is given back afterwards.
std::string LayoutSpeech(const std::string& markup, int32_t width, int32_t* widthOut, int32_t* heightOut) {
  MarkupState& m = Markup();
  cFont* const savedDefault = m.style.defaultFont;
  cFont* const savedCurrent = m.currentFont;
  m.style.defaultFont = m.currentFont = MarkupFont10x18();
  cMarkupScript object;
  const char* text = FormatMarkupText(&object, markup, width, widthOut, heightOut, false, false);
  std::string laidOut = text != nullptr ? text : "";
  object.Free();
  m.style.defaultFont = savedDefault;
  m.currentFont = savedCurrent;
  return laidOut;
}

} // namespace

void InstallGui() {
  gSpeechServices.layoutText = &LayoutSpeech;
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
