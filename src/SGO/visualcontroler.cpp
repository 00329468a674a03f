// The visual controllers' persistence. Their drawing is not written yet: Draw draws nothing.
#include "SGO/visualcontroler.h"

#include "utils/serialarchive.h"

void cVisualControler::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
}

void cDefaultVC::Draw(cShot&) {}
void cDefaultShotVC::Draw(cShot&) {}
void cOhnivyDestVC::Draw(cShot&) {}
void cArrowVC::Draw(cShot&) {}
void cTorpedoVC::Draw(cShot&) {}
void cRachejtleVC::Draw(cShot&) {}

void RegisterVisualControlerPrototypes(SerialArchive& archive) {
  static cDefaultVC defaultVC;
  static cDefaultShotVC defaultShotVC;
  static cOhnivyDestVC ohnivyDestVC;
  static cArrowVC arrowVC;
  static cTorpedoVC torpedoVC;
  static cRachejtleVC rachejtleVC;
  for (cSerializable* prototype : std::initializer_list<cSerializable*>{
           &defaultVC, &defaultShotVC, &ohnivyDestVC, &arrowVC, &torpedoVC, &rachejtleVC})
    archive.RegisterPrototype(prototype);
}
