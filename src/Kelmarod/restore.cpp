// Restores: a unit's list built from the restore table, the cooldown on its game timer, the use
// of a restore, the restarts after a command and the saved form.
#include "Kelmarod/restore.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/upgrade.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "utils/serialarchive.h"
#include "utils/utils.h"

#include <cstdint>

namespace {

// The rows whose use the interface may multiply: the race variants of two kinds of restore.
bool IsMultipliableRow(int32_t id) { return id >= 13 && id <= 20; }

bool RowMatchesUnit(const cRestoreType& row, const cUnit& unit) {
  // A building type that matches none of the three ids does not decide the matter; the person test
  // below still runs.
  if (unit.building != nullptr && unit.building->buildingType != nullptr) {
    const int32_t type = unit.building->buildingType->Id;
    if (type == row.Id_Build1 || type == row.Id_Build2 || type == row.Id_Build3)
      return true;
  }
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr &&
         unit.soldier->PersonRow->Id == row.Id_Person1;
}

// The owner has what the row needs: its building, spell and person type available.
bool OwnerHasNeeds(const cRestoreType& row, const cPlayer* owner) {
  // An id of 0 means no need and counts as met.
  const auto available = [](const ResearchStateArray& states, int32_t id) {
    return id == 0 || states.Get(id) == kStateAvailable;
  };
  // A unit without an owner has no states to look in, so it gets only the rows that need nothing.
  if (owner == nullptr)
    return row.Id_Build == 0 && row.Id_spell == 0 && row.Id_Person == 0;
  return available(owner->BuildStates, row.Id_Build) && available(owner->SpellStates, row.Id_spell) &&
         available(owner->PersonStates, row.Id_Person);
}

// Starting for every ready restore whose row passes the test.
template <typename Test> void RestartReady(cUnit& unit, Test test) {
  // A restore still cooling down is skipped and keeps its timer; a ready one without a cooldown
  // simply stays ready.
  for (cRefPtr<cRestore>& restore : unit.restores)
    if (restore->ready && restore->row != nullptr && test(*restore->row))
      restore->Start();
}

} // namespace

cRestore::cRestore(cUnit* owner, cRestoreType* restoreRow) : row(restoreRow), unit(owner) {
  // The restore begins not ready; Start has to be called before Execute does anything.
  autoUse = restoreRow != nullptr ? restoreRow->Auto_Run : 0;
}

cRestore::cRestore() = default;
cRestore::~cRestore() = default;

void cRestore::Clear() {
  row = nullptr;
  unit = nullptr;
  timer = nullptr;
  ready = 0;
  autoUse = 0;
}

void cRestore::Start() {
  if (row == nullptr)
    return;
  if (row->Doba == 0) {
    ready = 1;
    return;
  }
  ready = 0;
  // A timer already held is kept, so a repeated start does not lengthen the wait. The row's time
  // is multiplied by 60: a Doba of 2 asks for 120.
  if (!timer)
    timer = gGame.Timers.CreateTimer(WrapMul(row->Doba, 60), &RestoreRedy, 1);
}

void cRestore::Stop() {
  ready = 0;
  unit = nullptr;
  // The timer is stopped before the reference is dropped, as the restore could not reach it
  // afterwards. With the unit gone, Execute does nothing.
  if (timer)
    timer->Stop();
  timer = nullptr;
}

void cRestore::Execute(int32_t x, int32_t y, int32_t multiplier) {
  if (!ready || row == nullptr || unit == nullptr)
    return;
  cPlayer* owner = unit->GetOwner();
  int32_t m = 1;
  if (multiplier == 10 && owner != nullptr) {
    m = 10;
    // With 500 money and a price of 60, ten uses would cost 600, so m falls back to 1. The raw
    // material test then uses the m already settled, and a multiplier other than 10 counts as 1.
    if (owner->Penize - WrapMul(row->Cena, 10) < 0)
      m = 1;
    if (owner->Surovina - WrapMul(row->Cena_Surov, m) < 0)
      m = 1;
  }
  if (owner != nullptr) {
    owner->Penize -= WrapMul(row->Cena, m);
    owner->Surovina -= WrapMul(row->Cena_Surov, m);
  }
  // A person unit has no building to make the person at: CreatePerson makes none then.
  if (row->Id_Person != 0)
    CreatePerson(*unit, row->Id_Person);
  // The person and the spell are made once whatever the multiplier is; only the prices and the
  // yields are scaled by it.
  if (row->Id_spell != 0) {
    unit->behaviour.SetOrderFlag(1);
    // The cell is packed with x in the low and y in the high 16 bits: (10, 3) becomes 3 * 65536 +
    // 10 = 196618.
    const uint32_t target = (static_cast<uint32_t>(x) & 0xFFFFu) | (static_cast<uint32_t>(y) << 16);
    PushUnitOrder(unit, 24, target, (static_cast<uint32_t>(row->Id_spell) << 16) | 4u, 0);
  }
  if (owner != nullptr) {
    if (row->Get_Penize != 0)
      owner->Penize += WrapMul(row->Get_Penize, m);
    if (row->Get_Surovi != 0)
      owner->Surovina += WrapMul(row->Get_Surovi, m);
  }
  // The cooldown as at a start: a row without one stays ready.
  Start();
}

void cRestore::CooldownEnded() {
  // Both lines must precede Execute: it refuses a restore that is not ready, and its closing Start
  // would make no new timer while the old one is still held.
  ready = 1;
  timer = nullptr;
  if (row != nullptr && row->Auto_Run && unit != nullptr)
    Execute(unit->cellX, unit->cellY, 1);
}

void cRestore::Serialize(SerialArchive& archive) {
  uint8_t version = 2;
  archive.SerializeByte(version);
  if (archive.IsLoading() && version != 1 && version != 2)
    throw -10;
  // Row and unit are saved one higher so that 0 can stand for none, which keeps slot 0 distinct
  // from no unit.
  uint32_t rowNumber = row != nullptr ? static_cast<uint32_t>(row->Id) + 1 : 0;
  uint32_t unitNumber = unit != nullptr ? unit->slotIndex + 1 : 0;
  uint32_t timerNumber = timer && timer->Active ? cGameTimers::TimerIdentity(timer.Get()) : 0;
  archive.SerializeDword(rowNumber);
  archive.SerializeDword(unitNumber);
  archive.SerializeDword(timerNumber);
  bool readyFlag = ready != 0, autoFlag = autoUse != 0;
  archive.SerializeBool(readyFlag);
  archive.SerializeBool(autoFlag);
  if (!archive.IsLoading())
    return;
  cRestoreType* loadedRow = nullptr;
  if (rowNumber != 0) {
    // The range is tested before the cast, so a damaged large number cannot turn into a negative
    // row id.
    loadedRow = rowNumber <= static_cast<uint32_t>(INT32_MAX)
                    ? RowAt(gGame.RestoreTypes, gGame.RestoreTypeCount, static_cast<int32_t>(rowNumber - 1))
                    : nullptr;
    if (loadedRow == nullptr)
      throw -1;
  }
  // The number is the slot plus 1, so the table size itself is still valid. Both checks come
  // before the first assignment, and damaged data leaves the members unchanged.
  if (unitNumber > static_cast<uint32_t>(kUnitTableSlots))
    throw -1;
  row = loadedRow;
  unit = unitNumber != 0 ? &gWorld.objekty.units[unitNumber - 1] : nullptr;
  // A saved identity that no loaded timer carries leaves the restore without one.
  timer = gGame.Timers.ClaimTimer(timerNumber);
  ready = readyFlag ? 1 : 0;
  autoUse = autoFlag ? 1 : 0;
}

int32_t RestoreMultiplier(const cRestore& restore, bool ctrlHeld) {
  if (!ctrlHeld || restore.row == nullptr || restore.unit == nullptr || !IsMultipliableRow(restore.row->Id))
    return 1;
  const cPlayer* owner = restore.unit->GetOwner();
  return owner != nullptr && owner == gGame.ConsolePlayer ? 10 : 1;
}

cRestore* FindRestoreOfTimer(const cGameTimer* timer) {
  // Without this test a null timer would match the first restore that has no timer running.
  if (timer == nullptr)
    return nullptr;
  for (int32_t slot = 0; slot < kUnitTableSlots; ++slot)
    for (cRefPtr<cRestore>& restore : gWorld.objekty.units[slot].restores)
      if (restore->timer.Get() == timer)
        return restore.Get();
  return nullptr;
}

void RestoreRedy(cGameTimer* timer) {
  // A timer that no restore holds any more is ignored.
  if (cRestore* restore = FindRestoreOfTimer(timer))
    restore->CooldownEnded();
}

// ---- the unit's restore list ---------------------------------------------------------------------

void cUnit::SetupRestores() {
  // Clearing first keeps a repeated setup from doubling the rows. The new restores are not ready
  // until StartRestores runs.
  ClearRestores();
  const cPlayer* owner = GetOwner();
  for (int32_t i = 1; i < gGame.RestoreTypeCount; ++i) {
    cRestoreType* row = RowAt(gGame.RestoreTypes, gGame.RestoreTypeCount, i);
    if (row == nullptr || row->Id == 0 || !RowMatchesUnit(*row, *this) || !OwnerHasNeeds(*row, owner))
      continue;
    restores.push_back(AdoptRef(new cRestore(this, row)));
  }
}

void cUnit::StartRestores() {
  for (cRefPtr<cRestore>& restore : restores)
    restore->Start();
}

void cUnit::ClearRestores() {
  while (!restores.empty()) {
    // Stopped before removal, so that no timer runs on for a restore that has left the list.
    restores.front()->Stop();
    restores.pop_front();
  }
}

void cUnit::RestartSpellRestores() {
  RestartReady(*this, [](const cRestoreType& row) { return row.Id_spell != 0; });
}

void cUnit::RestartBuildingRestores() {
  RestartReady(*this, [](const cRestoreType& row) { return row.Id_Build != 0; });
}
