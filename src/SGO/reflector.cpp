// Value sources, the use count of light sources and the circular reflector.
#include "SGO/reflector.h"

#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "utils/serialarchive.h"

#include <algorithm>

namespace {

// A version byte 1; any other byte read back throws -10.
void SerializeVersionOne(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (archive.IsLoading() && version != 1)
    throw -10;
}

// The count of a source; a saved count outside 0..10 would overrun the value arrays, so it is
// refused as short data.
void ReflectorSerializeCount(SerialArchive& archive, int32_t& count, int32_t most) {
  archive.SerializeDword(count);
  if (archive.IsLoading() && (count < 0 || count > most))
    throw -1;
}

} // namespace

void cParametrSource::Serialize(SerialArchive& archive) { SerializeVersionOne(archive); }

// The cast goes sideways to the counted base and gives null for a null pointer or an uncounted
// object, which is then left alone. A counted object is deleted whatever its count, so no
// reference may remain.
void cParametrSource::DestroyInstance(cSerializable* p) {
  if (auto* counted = dynamic_cast<cRefCounted*>(p))
    delete counted;
}

void cStaticParametrSource::Serialize(SerialArchive& archive) {
  // The base part comes first, so a saved source starts with two version bytes, the base's and its
  // own. Loading reads in this same order.
  cParametrSource::Serialize(archive);
  SerializeVersionOne(archive);
  // Checked before the loop: a saved count of 11 throws before values[10] could be written. Slots
  // past the count keep what they held, and GetValues gives out only those below it.
  ReflectorSerializeCount(archive, count, kMaxValues);
  for (int32_t i = 0; i < count; ++i)
    archive.SerializeDword(values[i]);
}

cParametrSource* cStaticParametrSource::Clone() {
  auto* copy = new cStaticParametrSource;
  copy->count = count;
  std::copy_n(values, kMaxValues, copy->values);
  return copy;
}

void cTwoFrameParametrSource::Serialize(SerialArchive& archive) {
  cParametrSource::Serialize(archive);
  SerializeVersionOne(archive);
  ReflectorSerializeCount(archive, count, kMaxValues);
  for (int32_t i = 0; i < count; ++i)
    archive.SerializePair(startValues[i], endValues[i]);
  archive.SerializeDword(startTime);
  archive.SerializeDword(endTime);
}

cParametrSource* cTwoFrameParametrSource::Clone() {
  auto* copy = new cTwoFrameParametrSource;
  copy->count = count;
  std::copy_n(startValues, kMaxValues, copy->startValues);
  std::copy_n(endValues, kMaxValues, copy->endValues);
  copy->startTime = startTime;
  copy->endTime = endTime;
  return copy;
}

void cStaticParametrSource::Clear() { count = 0; }

void cTwoFrameParametrSource::Clear() {
  count = 0;
  startTime = endTime = 0;
}

void cReflector::SerializeReflector(SerialArchive& archive) {
  SerializeVersionOne(archive);
  uint32_t running = started ? 1 : 0;
  archive.SerializeDword(running);
  started = running != 0;
  archive.SerializeDword(users);
  // The writer always writes its twenty slots; another number would not fit them.
  int32_t slots = kSources;
  archive.SerializeDword(slots);
  if (archive.IsLoading() && slots != kSources)
    throw -1;
  if (!archive.IsLoading()) {
    for (cRefPtr<cParametrSource>& source : sources) {
      cSerializable* saved = source.Get();
      archive.SerializeObjectPtr(saved);
    }
    return;
  }
  // Empty saved slots are skipped below, so the old sources must go first or they would survive
  // the load in those slots.
  ReleaseSources();
  for (cRefPtr<cParametrSource>& source : sources) {
    cSerializable* loaded = nullptr;
    archive.SerializeObjectPtr(loaded);
    if (loaded == nullptr)
      continue;
    auto* counted = dynamic_cast<cParametrSource*>(loaded);
    if (counted == nullptr) {
      loaded->DestroyInstance(loaded);
      throw -2;
    }
    // Takes over the reference the object was born with; adding another would keep it alive after
    // its release.
    source = AdoptRef(counted);
  }
}

void cReflector::ClearReflector() {
  users = 0;
  started = false;
  ReleaseSources();
}

void cReflector::ReleaseSources() {
  for (cRefPtr<cParametrSource>& source : sources)
    source = nullptr;
}

void cCircularReflector::Serialize(SerialArchive& archive) {
  SerializeVersionOne(archive);
  SerializeReflector(archive);
  archive.SerializeDword(x);
  archive.SerializeDword(y);
  archive.SerializeDword(r);
}

void cCircularReflector::Clear() {
  ClearReflector();
  x = 0;
  r = 0;
}

void cStaticParametrSource::GetValues(uint32_t, int32_t max, float* out) {
  std::fill_n(out, std::max(max, 0), 0.0f);
  // A negative count or max gives 0 here. With count 3 and max 5, three values are copied and the
  // last two stay 0.
  const int32_t n = std::clamp(std::min(count, max), 0, kMaxValues);
  std::copy_n(values, n, out);
}

void cTwoFrameParametrSource::GetValues(uint32_t time, int32_t max, float* out) {
  std::fill_n(out, std::max(max, 0), 0.0f);
  const int32_t n = std::clamp(std::min(count, max), 0, kMaxValues);
  // With both outer cases tested first, the division below runs only for startTime < time <
  // endTime, so neither a zero length nor an unsigned wrap can occur.
  if (time <= startTime) {
    std::copy_n(startValues, n, out);
  } else if (time >= endTime) {
    std::copy_n(endValues, n, out);
  } else {
    // From 1000 to 3000, time 1500 gives f = 0.25, and a value going from 10 to 20 is then 12.5.
    const float f = static_cast<float>(time - startTime) / static_cast<float>(endTime - startTime);
    for (int32_t i = 0; i < n; ++i)
      out[i] = (endValues[i] - startValues[i]) * f + startValues[i];
  }
}

int32_t AddRefAndStart(cReflector& object) {
  ++object.users;
  if (!object.started && object.users >= 1) {
    const bool result = object.Start();
    // Set even when Start fails, so a second user does not start it again. The first user gets 1
    // or 0, the second gets the count 2.
    object.started = true;
    return result ? 1 : 0;
  }
  return object.users;
}

bool UpdateIfStarted(cReflector& object) { return object.started ? object.Update() : true; }

void cCircularReflector::Read(float& px, float& py, float& radius) {
  const uint32_t now = GameTimeMs();
  float position[2] = {0, 0};
  if (sources[0])
    sources[0]->GetValues(now, 2, position);
  px = position[0];
  py = position[1];
  radius = 0;
  if (sources[1])
    sources[1]->GetValues(now, 1, &radius);
}

void cCircularReflector::MoveTo(int32_t nx, int32_t ny, int32_t nr) {
  // Hands the map the old circle together with the new one, so x, y and r must still hold the
  // circle last handed over and are replaced only afterwards.
  gWorld.mapa.UncoverArea(x, y, r, nx, ny, nr, nr + 2, 0, 0, 0);
  x = nx;
  y = ny;
  r = nr;
}

bool cCircularReflector::Start() {
  float px, py, radius;
  Read(px, py, radius);
  if (radius < 0.1f)
    radius = 0;
  // Revealed from no circle.
  x = y = r = 0;
  MoveTo(static_cast<int32_t>(px), static_cast<int32_t>(py), static_cast<int32_t>(radius));
  return true;
}

bool cCircularReflector::Update() {
  float px, py, radius;
  Read(px, py, radius);
  // Exactly 0 means the light is out: x, y and r stay as they are, so Stop still knows the circle
  // to give back. A radius of 0.05 becomes 0 below, yet returns true.
  if (radius == 0.0f)
    return false;
  if (radius < 0.1f)
    radius = 0;
  const int32_t nx = static_cast<int32_t>(px), ny = static_cast<int32_t>(py),
                nr = static_cast<int32_t>(radius);
  // Compared after cutting to whole cells: a move from 12.2 to 12.9 does not reach the map.
  if (nx != x || ny != y || nr != r)
    MoveTo(nx, ny, nr);
  return true;
}

void cCircularReflector::Stop() {
  // The new circle is empty; started and users are left as they are.
  gWorld.mapa.UncoverArea(x, y, r, 0, 0, 0, 0, 0, 0, 0);
  x = y = r = 0;
}
