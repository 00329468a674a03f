// The hint of a selection panel's upgrade icon while it is on screen: the richest upgrade there
// is (an item, a spell, a person type, every class and every bonus, two missing researches and
// the town level, its money and raw material both short) built by BuildCostText as the panel
// builds it on a rebuild frame, and laid out by FormatMarkupText at the hint's width in the
// hint's font, against FormatMarkupText of the finished text alone. Target: at most 2 times the
// layout alone.
#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/upgrade.h"
#include "directx/font.h"
#include "fixtures/dbfbuilder.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/hintbox.h"
#include "papers2/interface/bookman.h"
#include "papers2/markuplayout.h"
#include "scripting/language.h"
#include "utils/timer.h"
#include "benchmarks.h"
#include "globalstate.h"
#include "markupscene.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace bench {
namespace {

// The hint box lays its description out at this width.
constexpr int32_t kHintWidth = 380;
constexpr int32_t kUpgrades = 40, kRichest = 30;

constexpr const char* kLanguage =
    "lUtok=Attack\nlObrana=Defence\nlProtiStrelam=against shots\nlRychlost=Speed\n"
    "lTimtoPredmetemMuzesVyzbrojitNoveVojaky=New soldiers can carry this\n"
    "lVynalezeniNovehoKouzla=A new spell\nlVylepsiJednotku=Improves\nlUmozniVyrabetJednotku=Lets you train\n"
    "lVylepsiVsechny=Improves all\nlStrelce=archers\nlStroje=machines\nlVojaky=soldiers\nlMagiky=mages\n"
    "lDelniky=workers\nlLode=ships\nlBudovy=buildings\nlHumanoidum=humans\nlZviratum=animals\n"
    "lStrojum=machines\nlNemrtvym=the undead\nlDohled=Sight\nlPresost=Accuracy\nlDostrel=Range\nlMana=Mana\n"
    "lNosnost=Load\nlRegeneraceZivotu=Healing\nlRegeneraceMany=Mana healing\nlZraneniJedem=Poison\n"
    "lCena=Price\nlZl=gold\nlDrevo=Wood\nlMusisVynalezt=First research\nlMusisMitMesto=Needs a town\n";

// The rule tables, the local player and the language texts of the hint, and an upgrade button
// under the mouse on a rebuild frame; all given back at the end.
struct HintScene {
  MarkupScene markup;
  bool ready = false;
  cRaceType humans;
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  cComButton button;
  sBookManSlot slot;

  HintScene() {
    if (!markup.ready)
      return;
    namespace fs = std::filesystem;
    fs::create_directories(WorkDirectory() + "/DATA");
    fixtures::DbfBuilder names;
    names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
    names.Write(WorkDirectory() + "/DATA/names.dbf");
    std::ofstream(WorkDirectory() + "/DATA/hint.txt", std::ios::binary) << kLanguage;
    gLang.Load("DATA/hint.txt", false);

    gGame.UpgradeTypeCount = kUpgrades;
    gGame.UpgradeTypes = std::make_unique<cRefPtr<cUpgradeType>[]>(kUpgrades + 1);
    for (int32_t id = 1; id <= kUpgrades; ++id) {
      gGame.UpgradeTypes[id] = AdoptRef(new cUpgradeType);
      gGame.UpgradeTypes[id]->Id = id;
      gGame.UpgradeTypes[id]->Name = "Upgrade " + std::to_string(id);
    }
    gGame.ItemTypeCount = 2;
    gGame.ItemTypes = std::make_unique<cRefPtr<cItemType>[]>(3);
    for (int32_t id = 1; id <= 2; ++id) {
      gGame.ItemTypes[id] = AdoptRef(new cItemType);
      gGame.ItemTypes[id]->Id = id;
    }
    cItemType& sword = *gGame.ItemTypes[1];
    sword.Name = "Long sword";
    sword.UtoC = 6;
    sword.OBRC = 2;
    sword.OBRC_strel = 3;
    sword.CAS = -1;
    gGame.PersonTypeCount = 2;
    gGame.PersonTypes = std::make_unique<cRefPtr<cPersonType>[]>(3);
    for (int32_t id = 1; id <= 2; ++id) {
      gGame.PersonTypes[id] = AdoptRef(new cPersonType);
      gGame.PersonTypes[id]->Id = id;
    }
    gGame.PersonTypes[1]->Name = "Knight";

    cUpgradeType& rich = *gGame.UpgradeTypes[kRichest];
    rich.HintPost = "The smiths of the town learn to forge the long sword and teach every fighter";
    rich.Id_Item = 1;
    rich.Id_Spell = 3;
    rich.Id_Persone = 1;
    rich.Id_Class = 127;
    int32_t value = 1;
    for (int32_t* bonus :
         {&rich.bUtoC, &rich.pUtoC, &rich.bUtoC_huma, &rich.pUtoC_Huma, &rich.bUtoC_anim, &rich.pUtoC_Anim,
          &rich.bUtoC_mach, &rich.pUtoC_Mach, &rich.bUtoC_unde, &rich.pUtoC_Unde, &rich.bObrC, &rich.pObrC,
          &rich.bObrC_stre, &rich.pObrC_stre, &rich.bCas, &rich.pCas, &rich.bZivotu, &rich.pZivotu, &rich.bDohled,
          &rich.pDohled, &rich.pPresnost, &rich.bDostrel, &rich.pDostrel, &rich.bmana, &rich.pMana,
          &rich.Bag_Penize, &rich.BDoba_Zivo, &rich.BDoba_Many, &rich.Poison_dmg})
      *bonus = value++ % 2 == 0 ? value * 3 : -value;
    rich.Cena = 1500;
    rich.Cena_surov = 700;
    rich.Id_U_ex1 = 11;
    rich.Id_U_ex2 = 12;
    rich.Id_idx_ex = 3;

    humans.Id = 1;
    player->Race = &humans;
    player->Penize = 1000;
    player->Surovina = 500;
    player->UpgradeStates.Allocate(kUpgrades + 1);
    player->PersonStates.Allocate(3);
    gGame.ConsolePlayer = player.Get();

    button.SetHint("&Long sword", rich.HintPost);
    slot.kind = kSlotUpgrade;
    slot.id = kRichest;
    slot.moneyCost = rich.Cena;
    slot.rawMaterialCost = rich.Cena_surov;
    slot.button = &button;
    gBook.hoveredElement = &button;
    gGameClock.framesThisSecond = 1;
    ready = true;
  }
  ~HintScene() {
    slot.button = nullptr;
    gBook.hoveredElement = nullptr;
    gGameClock.framesThisSecond = 0;
    gGame.ConsolePlayer = nullptr;
    gGame.UpgradeTypes.reset();
    gGame.UpgradeTypeCount = 0;
    gGame.ItemTypes.reset();
    gGame.ItemTypeCount = 0;
    gGame.PersonTypes.reset();
    gGame.PersonTypeCount = 0;
    gLang.Free();
  }
  HintScene(const HintScene&) = delete;
  HintScene& operator=(const HintScene&) = delete;

  // The hint box's own state for its description: the small font.
  static void HintState() {
    MarkupScene::StartState();
    Markup().currentFont = Markup().style.defaultFont = MarkupFont7x13();
  }
  static int32_t Layout(const std::string& text) {
    HintState();
    cMarkupScript object;
    int32_t w = 0, h = 0;
    benchmark::DoNotOptimize(FormatMarkupText(&object, text, kHintWidth, &w, &h, false, false));
    object.Free();
    return h;
  }
};

void BM_HintUpgradeBuildAndLayout(benchmark::State& state) {
  GlobalStateScope scope(state);
  HintScene scene;
  if (!scene.ready) {
    SkipRun(state, "display or font set-up failed");
    return;
  }
  BuildCostText(&scene.slot, true);
  const std::string& text = scene.button.hint->description;
  // Every part of the richest hint is there, or the figure measures a shorter text.
  for (const char* part : {"New soldiers can carry this", "A new spell", "Lets you train Knight", "buildings",
                           "Poison", "First research", "Needs a town", "<EGA(12)>1500"})
    if (text.find(part) == std::string::npos) {
      SkipRun(state, (std::string("the hint lacks \"") + part + "\"").c_str());
      return;
    }
  int32_t height = 0;
  for (auto _ : state) {
    BuildCostText(&scene.slot, true);
    height = HintScene::Layout(scene.button.hint->description);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["height"] = height;
}
BENCHMARK(BM_HintUpgradeBuildAndLayout)->Unit(benchmark::kMicrosecond);

// The peer: the layout of the same finished text alone.
void BM_HintUpgradeLayoutAlone(benchmark::State& state) {
  GlobalStateScope scope(state);
  HintScene scene;
  if (!scene.ready) {
    SkipRun(state, "display or font set-up failed");
    return;
  }
  BuildCostText(&scene.slot, true);
  const std::string text = scene.button.hint->description;
  int32_t height = 0;
  for (auto _ : state)
    height = HintScene::Layout(text);
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["height"] = height;
}
BENCHMARK(BM_HintUpgradeLayoutAlone)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
