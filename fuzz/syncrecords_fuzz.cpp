// The check-point reader on any category-7 message from a peer, in compare mode: the walk
// stays inside the message and the received tables stay within their limits.
#include "fuzzsupport.h"

#include "utils/dbgsync.h"

#include <vector>

namespace syncrecords_fuzz {

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::LeaveCrashesToTheFuzzer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20))
    return 0;
  gSyncCompare = true;
  // The exact size, so a reader that strays past the message meets the sanitizer.
  const std::vector<uint8_t> bytes(data, data + size);
  ReceiveSyncRecords(bytes.data(), bytes.size());
  MOK_FUZZ_CHECK(gSyncLog.ExpectedRecordCount() <= SyncPointLog::kMaxExpectedRecords);
  MOK_FUZZ_CHECK(gSyncLog.RemoteNameCount() <= SyncPointLog::kMaxRemoteNames);
  // Entries of 13 bytes are at least 14 bytes of the message each.
  MOK_FUZZ_CHECK(gSyncLog.ExpectedRecordCount() <= size / 14);
  gSyncLog.Reset();
  gSyncCompare = false;
  return 0;
}

}  // namespace syncrecords_fuzz
