// The report table as the start-up loads it, then every definition posted once at a cell and
// without one, a frame of the queue and the minimap marks. A table the reader rejects gives no
// definitions; every definition kept has the id it is filed under, is not id 0 and has never
// been shown.
#include "fuzzsupport.h"

#include "natives/reports.h"

#include <cstddef>
#include <cstdint>

namespace reports_fuzz {

namespace {

constexpr const char* kTable = "DATA/reports.dbf";

void LoadAndPost() {
  cReports reports;
  reports.Load(kTable);
  for (const auto& [id, definition] : reports.definitions) {
    MOK_FUZZ_CHECK(id != 0 && definition.id == id);
    MOK_FUZZ_CHECK(definition.lastShown == kReportNever && definition.lastSound == kReportNever);
    MOK_FUZZ_CHECK(!definition.stream);
  }
  for (const auto& [id, definition] : reports.definitions) {
    reports.Post(id, true, id & 63, (id >> 6) & 63, 0, 0, 0);
    reports.Post(id, false, 0, 0, 1, 2, 3);
    reports.Update();
    reports.Update();
  }
  MOK_FUZZ_CHECK(reports.lines.size() <= reports.maxLines);
  reports.DrawMinimapMarks(0, 0, 64, 64);
  reports.Release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  fuzz::MakeDirectory("DATA");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  fuzz::WriteFile(kTable, data, size);
  fuzz::RunGuarded(LoadAndPost);
  return 0;
}

}  // namespace reports_fuzz
