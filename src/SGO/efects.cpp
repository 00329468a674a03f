// The effect definitions loaded from their table, and the construction and clearing of the
// shot records.
#include "SGO/efects.h"

#include "SGO/sgo.h"
#include "platform/debugoutput.h"
#include "sound/soundeffects.h"
#include "utils/dbf.h"
#include "utils/log.h"
#include "utils/serialarchive.h"

#include <cstdio>

namespace {

// The six controllers that every definition shares one of.
struct SharedVisualControlers {
  // These references belong to a local of LoadAll. A controller lives on after loading because
  // every definition given one holds a counted reference of its own.
  cRefPtr<cVisualControler> defaultVC = AdoptRef<cVisualControler>(new cDefaultVC);
  cRefPtr<cVisualControler> defaultShotVC = AdoptRef<cVisualControler>(new cDefaultShotVC);
  cRefPtr<cVisualControler> ohnivyDestVC = AdoptRef<cVisualControler>(new cOhnivyDestVC);
  cRefPtr<cVisualControler> arrowVC = AdoptRef<cVisualControler>(new cArrowVC);
  cRefPtr<cVisualControler> torpedoVC = AdoptRef<cVisualControler>(new cTorpedoVC);
  cRefPtr<cVisualControler> rachejtleVC = AdoptRef<cVisualControler>(new cRachejtleVC);

  // The drawing rule of a definition: by whether it flies, by its id, then by the id of its
  // animation record.
  cVisualControler* ChooseFor(const sEffectDefinition& definition) const {
    // A definition that does not fly leaves here before its animation is looked at, so animation
    // 24 cannot give it the arrow controller.
    if (definition.Strela == 0 || definition.Id == 54)
      return defaultVC.Get();
    cVisualControler* choice = nullptr;
    switch (definition.Id) {
    case 5:
      choice = arrowVC.Get();
      break;
    case 36:
      choice = ohnivyDestVC.Get();
      break;
    case 78:
      choice = torpedoVC.Get();
      break;
    case 79:
    case 111:
      choice = rachejtleVC.Get();
      break;
    case 81:
    case 113:
      choice = defaultVC.Get();
      break;
    default:
      choice = defaultShotVC.Get();
      break;
    }
    // A projectile without an animation keeps the choice by its id.
    if (definition.animation != nullptr) {
      // The animation outranks the id: definition 78 would draw with torpedoVC, but with animation
      // 148 it draws with defaultShotVC.
      if (definition.animation->id == 24)
        choice = arrowVC.Get();
      else if (definition.animation->id == 148)
        choice = defaultShotVC.Get();
    }
    return choice;
  }
};

} // namespace

// The animation records must be filled before this runs, because ChooseFor reads the id of the
// record each row points to.
void cEfects::LoadAll(const char* fileName) {
  DbfTable table;
  table.Open(fileName);
  table.First();
  const SharedVisualControlers shared;
  for (; !table.Eof(); table.Next()) {
    const int32_t id = table.GetInt("Id");
    if (id < 0 || id >= kCapacity) {
      char text[128];
      std::snprintf(text, sizeof text, "efects void cEfects::LoadAll Prekrocena hodnota indexu (max%d) %d",
                    kCapacity, id);
      platform::DebugOutput(text);
      return;
    }
    sEffectDefinition& d = definitions[id];
    d.Id = id;
    const int32_t animationId = table.GetInt("Id_Anim");
    // An Id_Anim of 0 means no animation and passes silently. Any other number outside the table
    // is logged, and the row still loads, without an animation.
    d.animation = nullptr;
    if (animationId > 0 && animationId < cAnims::kCapacity) {
      d.animation = &gWorld.anims.records[animationId];
    } else if (animationId != 0) {
      LogPrintf("mok.log", "efects cEfects::LoadAll: effect %d names animation %d outside the table\n", id,
                animationId);
    }
    d.Rychlost = table.GetInt("Rychlost");
    d.Cas = table.GetInt("Cas");
    d.Vrstva = table.GetInt("Vrstva");
    d.next_id_ef = table.GetInt("next_id_ef");
    // The column holds hundredths: 25 becomes 0.25. Dividing by 100.0 rather than 100 keeps the
    // fraction.
    d.MizetRychl = static_cast<float>(table.GetInt("MizetRychl") / 100.0);
    d.Hory_Circl = table.GetInt("Hory_Circl");
    d.Doly_Circl = table.GetInt("Doly_Circl");
    d.poison = table.GetInt("poison");
    d.vyska = static_cast<float>(table.GetInt("vyska"));
    d.loaded = 1;
    d.Strela = table.GetBool("Strela");
    d.circUnitCopy = table.GetInt("Circ_unit");
    d.Circ_strel = table.GetInt("Circ_strel");
    d.Add_id_pol = table.GetInt("Add_id_pol");
    d.Tam_Zpatky = table.GetBool("Tam_Zpatky");
    d.Odzadu = table.GetBool("Odzadu");
    d.Jen_Jednou = table.GetBool("Jen_Jednou");
    d.Zustat = table.GetBool("Zustat");
    d.fogFree = id == 53 || id == 105 || id == 106;
    d.Exploziv = table.GetBool("Exploziv");
    d.dosah_expl = table.GetInt("dosah_expl");
    // The whole chain of comparisons is the condition, so ids 36, 78 and 79 get 0. For them
    // cPrimyLet::Update leaves the heading alone.
    d.turnsToHeading = id == 36 || id == 78 || id == 79 ? 0 : 1;
    d.EACH_A_COU = table.GetInt("EACH_A_COU");
    d.Circ_unit = table.GetInt("Circ_unit");
    d.traileff = table.GetInt("traileff");
    d.noenter = table.GetBool("noenter");
    char wavFile[256] = {};
    table.GetString("Wav_File", wavFile);
    // The name is stored with its folder, so boom.wav becomes Sound\boom.wav. It is kept even when
    // sound is off and nothing is loaded below.
    d.soundName = wavFile[0] != 0 ? std::string("Sound\\") + wavFile : std::string();
    d.Each_Anim = table.GetBool("Each_Anim");
    d.Alpha = table.GetInt("Alpha");
    d.add_Person = table.GetInt("add_Person");
    d.add_Build = table.GetInt("add_Build");
    d.arcAcceleration = id == 79 ? 0.95f : 0.0125f;
    if (d.Odzadu != 0)
      d.Tam_Zpatky = 1;
    // A zero in the table stands for fully opaque, so no loaded definition ends up with an Alpha
    // of 0.
    if (d.Alpha == 0)
      d.Alpha = 255;
    if (!d.soundName.empty() && gSoundOn)
      LoadSoundFile(d.soundName, d.soundName, 0, 1, 8);
    // This comes after Id, Strela and animation are set, since ChooseFor decides by these three.
    d.visualController = shared.ChooseFor(d);
  }
  table.Close();
}

cShot::cShot() = default;

cShot::~cShot() = default;

// Leaves the timer, the action, the flight, seedStart and tableIndex alone; Clear handles the
// first three itself.
void cShot::ResetOwnFields() {
  slot = 0;
  definition = nullptr;
  bodyObject = nullptr;
  bodyWordA = bodyWordB = 0;
  bodyFacing = 0;
  // A record linked to itself counts as unlinked in Removed. The neighbours are not touched, so a
  // record still in a list must be taken out of it first.
  next = prev = this;
  damage = 0;
  source.Reset();
  originX = originY = -999.0f;
  originHeight = 0;
  target.Reset();
  ownerIndex = 0;
  // Just the pointer is dropped. The unit's list keeps this slot number if nobody has erased it
  // before.
  attachList = nullptr;
  cellBlock = nullptr;
  frame = 0;
  backwards = followTerrain = 0;
  tag = 0;
  stepCount = 0;
  alpha = 0;
  fogShade = 0;
  tintR = tintG = tintB = tintA = 0;
  drawMode = 0;
  layer = 0;
  visible = 1;
  alwaysVisible = 0;
  deployers.clear();
  seed = seedStart;
  thingDamage = 0;
  underObjects = 0;
  lastDrawnFrame = 0;
}

void cShot::Clear() {
  // The timer is counted and may have other holders, so letting go of this reference need not end
  // it; it is stopped first.
  if (timer)
    timer->Stop();
  timer = nullptr;
  action = nullptr;
  ResetOwnFields();
  // This also drops the flight's pointer back to its shot, so a reused record must set it again
  // before a controller relies on it.
  flight.Clear();
}
