// The check-point recorder: numbering, the block stream and its writer thread.
#include "utils/dbgsync.h"

#include "net/syncplace.h"
#include "platform/hash.h"
#include "platform/messagebox.h"
#include "utils/log.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The check-point files: the folder (empty for none), the last file written and whether writing
// failed. Defined before the recorder, so it outlives the writer the recorder ends on exit.
struct SyncFiles {
  std::string folder;
  std::string lastFile;
  // Once set, each later block is dropped without opening a file. It stays set until
  // StartSyncFiles replaces the whole struct, so a stream with a hole in its middle is not
  // continued.
  bool failed = false;
  std::vector<std::string> written; // every file of the stream, in its order
  // Only each block's digest is written (a line of 16 hexadecimal digits, in "<file>.digest"):
  // two long games compare alike, their files a 16,000th of the size.
  bool digests = false;
} sSyncFiles;

// The block sink that StartSyncFiles installs, called on the writer thread. It takes no lock for
// sSyncFiles: StartSyncFiles replaces the struct only after Shutdown has joined that thread.
void WriteBlockToFile(const std::string& fileName, const uint8_t* data, size_t size) {
  SyncFiles& files = sSyncFiles;
  if (files.failed || files.folder.empty())
    return;
  const std::string path = files.folder + "/" + fileName + (files.digests ? ".digest" : "");
  char digest[24];
  if (files.digests) {
    std::snprintf(digest, sizeof digest, "%016llx\n", static_cast<unsigned long long>(platform::Fnv1a64(data, size)));
    // From here the digest line stands in for the block, so both modes share the one write below.
    // The line is 17 characters: 16 digits and the newline.
    data = reinterpret_cast<const uint8_t*>(digest);
    size = std::strlen(digest);
  }
  // The first block of a file starts it afresh; the others are appended.
  std::FILE* file = std::fopen(path.c_str(), path == files.lastFile ? "ab" : "wb");
  // A short write counts as a failure. The result of fclose is checked as well, because buffered
  // bytes may reach the disk only there.
  const bool written = file != nullptr && std::fwrite(data, 1, size, file) == size;
  if (file != nullptr && std::fclose(file) != 0)
    files.failed = true;
  if (!written || files.failed) {
    files.failed = true;
    LogWrite("mok.log", "Check points: cannot write " + path + "; later blocks are dropped\n");
    return;
  }
  if (path != files.lastFile)
    files.written.push_back(path);
  files.lastFile = path;
}

} // namespace

SyncPointLog gSyncLog;

namespace {

SyncServerQuery sServerQuery = nullptr;
// Read by the writer thread for every block; set by the main thread before recording starts.
std::atomic<SyncBlockSink> sBlockSink{nullptr};

// This file's own path below the source root; what precedes it in __FILE__ is the root.
constexpr std::string_view kOwnRelativePath = "utils/dbgsync.cpp";

// Each block is allocated with this many bytes, and its data starts at the first 512-byte
// boundary at or below the allocation + 512, so it lies whole inside the allocation.
constexpr size_t kBlockAllocation = SyncPointLog::kBlockSize + 1024;

// The shift is 1 to 512 bytes: address 1000 gives 1512, rounded down to 1024, while address 1024
// gives 1536. The shift is not stored, so each user of a block calls this again, and FreeBlock
// needs the unaligned address.
uint8_t* AlignToSector(uint8_t* address) {
  uintptr_t p = reinterpret_cast<uintptr_t>(address) + 512;
  return reinterpret_cast<uint8_t*>(p & ~uintptr_t{511});
}

// Low byte first whatever the machine's own order, so files and network messages read the same
// everywhere. GetU16 and GetU32 are the inverses of the two Put functions.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void SyncPutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened to unsigned before its shift; a plain uint8_t would become an int, and a
// top byte of 128 or more would not fit it after the shift by 24.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

// The sum modulo 256 of the characters before the first dot: "ab.cpp" gives 97 + 98 = 195. "ab.h"
// and "ba.cpp" give 195 too, so the value picks a slot but does not identify a name.
uint8_t SourceNameChecksum(std::string_view name) {
  uint32_t sum = 0;
  for (char c : name) {
    if (c == '.')
      break;
    sum += static_cast<uint8_t>(c);
  }
  return static_cast<uint8_t>(sum);
}

// Like the other setters here, it returns the previous function, so a caller can put it back
// later.
SyncActiveQuery SetSyncActiveQuery(SyncActiveQuery query) { return std::exchange(gSyncActiveQuery, query); }
SyncServerQuery SetSyncServerQuery(SyncServerQuery query) { return std::exchange(sServerQuery, query); }
bool IsNetServer() { return sServerQuery != nullptr && sServerQuery(); }
SyncBlockSink SetSyncBlockSink(SyncBlockSink sink) { return sBlockSink.exchange(sink); }

namespace {
std::atomic<SyncNetSend> sNetSend{nullptr};

// The outgoing message: the category byte, the entries, and room for the end byte.
uint8_t sNetBuffer[1 + kSyncNetRoom + 1];
// Byte 0 is kept for the category, so an empty message has one byte used. sNetUsed + sNetRoom
// stays at 1 + kSyncNetRoom, which leaves the last byte of the buffer for the end mark.
size_t sNetUsed = 1;
size_t sNetRoom = kSyncNetRoom;
} // namespace

SyncNetSend SetSyncNetSend(SyncNetSend send) { return sNetSend.exchange(send); }

void EmptySyncNetBuffer() {
  sNetUsed = 1;
  sNetRoom = kSyncNetRoom;
}

// Adds one entry to the outgoing message, or with null or length 0 sends what has gathered.
// Lengths stop at 254 because a length byte of 255 is the end mark that ReceiveSyncRecords looks
// for.
void AppendSyncRecordToNet(const uint8_t* bytes, size_t length) {
  if (length > 254)
    return; // one length byte per entry
  // An entry takes its length byte too, hence length + 1. If it does not fit, the gathered message
  // goes out first and the entry opens the next one, so an entry is not split between messages.
  if (bytes == nullptr || length == 0 || length + 1 > sNetRoom) {
    sNetBuffer[0] = 7;
    sNetBuffer[sNetUsed] = 255;
    // With no sender set the gathered entries are discarded, since the buffer is emptied either
    // way.
    if (SyncNetSend send = sNetSend.load())
      send(sNetBuffer, sNetUsed + 1, kSyncNetSendFlags);
    EmptySyncNetBuffer();
  }
  if (bytes != nullptr && length != 0) {
    sNetBuffer[sNetUsed] = static_cast<uint8_t>(length);
    std::memcpy(sNetBuffer + sNetUsed + 1, bytes, length);
    sNetUsed += length + 1;
    sNetRoom -= length + 1;
  }
}

// Walks the entries behind the category byte, which is not checked here. For 7, 2, a, b, 255 the
// entry of length 2 starts at index 2, the next length is read at index 4, and the 255 there ends
// the walk.
void ReceiveSyncRecords(const uint8_t* message, size_t size) {
  if (message == nullptr)
    return;
  size_t at = 1;
  while (at < size && message[at] != 255) {
    const size_t length = message[at];
    if (at + 1 + length > size)
      break; // an entry that runs past the packet's end is dropped
    gSyncLog.QueueRemoteRecord(message + at + 1, length);
    at += 1 + length;
  }
}

// Finds the source root by cutting the 17 characters of kOwnRelativePath off __FILE__:
// "/src/utils/dbgsync.cpp" leaves the 5 characters "/src/". A shorter __FILE__ leaves an empty
// root, and RelativeName then returns paths whole.
SyncPointLog::SyncPointLog() {
  std::string_view own = __FILE__;
  size_t prefix = own.size() >= kOwnRelativePath.size() ? own.size() - kOwnRelativePath.size() : 0;
  mPrefixLength = prefix;
  mRoot.assign(own.substr(0, prefix));
}

// Shutdown comes first: it has the last block written and joins the writer, so no other thread
// uses the queue while its leftovers are freed.
SyncPointLog::~SyncPointLog() {
  Shutdown();
  RestartReference();
  std::lock_guard<std::mutex> lock(mBlockLock);
  for (const QueuedBlock& queued : mBlockQueue)
    FreeBlock(queued.block);
  mBlockQueue.clear();
}

// The result points into the caller's string and is not a copy, so it is valid only as long as
// that path is.
const char* SyncPointLog::RelativeName(const char* path) const {
  // A path from another root (a name that is relative already) is kept whole rather than cut
  // at a position that means nothing in it.
  if (mPrefixLength > 0 && std::strncmp(path, mRoot.c_str(), mPrefixLength) == 0)
    return path + mPrefixLength;
  return path;
}

// The number is padded to at least three digits: 3 gives "syncpoints003", or "syncpointssrv003"
// for the server, and 1000 simply takes four.
std::string SyncPointLog::FileName(int32_t number, bool server) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%3.3d", server ? "syncpointssrv" : "syncpoints", number);
  return name;
}

std::string SyncPointLog::FileName(int32_t number) { return FileName(number, IsNetServer()); }

// The number is taken before HandleRecord looks at the switches, so numbering goes on while
// recording is disabled.
void SyncPointLog::Record(const char* path, uint16_t line, uint16_t kind, uint32_t value) {
  SyncPointRecord record;
  record.sequence = mSequence++;
  record.sourceName = RelativeName(path);
  // The low five bits hold the kind and the next eight the checksum: kind 2 with checksum 195
  // gives 195 * 32 + 2 = 6242. A kind must therefore stay below 32.
  record.tag = static_cast<uint16_t>(kind | (SourceNameChecksum(record.sourceName) << 5));
  record.line = line;
  record.value = value;
  HandleRecord(record);
}

// Records a run of bytes as one check point each, numbered in order. Count must be at least 1,
// because the first value is read before count is looked at.
void SyncPointLog::RecordRun(const char* path, uint16_t line, uint16_t kind, const uint8_t* values, size_t count) {
  SyncPointRecord record;
  record.sourceName = RelativeName(path);
  record.tag = static_cast<uint16_t>(kind | (SourceNameChecksum(record.sourceName) << 5));
  record.line = line;
  size_t done = 0;
  // The first record goes the whole way: it starts the writer and writes the name's entry when
  // the stream has none yet. While nothing but the block stream takes the records, the rest are
  // only their entries, appended a batch at a time.
  const bool streamOnly = !gSyncDisabled && !gSyncOverNetwork && gSyncOutput && !gSyncCompare;
  // With streamOnly this body runs once and the batches below take the rest; otherwise it handles
  // the whole run and the batch loop finds nothing left. A stream-only run of 100 is split into 1,
  // 64 and 35.
  do {
    record.sequence = mSequence++;
    record.value = values[done++];
    HandleRecord(record);
  } while (!streamOnly && done < count);
  constexpr size_t kBatch = 64;
  uint8_t entries[kBatch * kRecordEntrySize];
  while (done < count) {
    const size_t n = std::min(kBatch, count - done);
    for (size_t i = 0; i < n; ++i) {
      // The same entry layout as in HandleRecord; the two must change together, or
      // ReadReferenceRecord would misread a run.
      uint8_t* entry = entries + i * kRecordEntrySize;
      entry[0] = 0;
      SyncPutU32(entry + 1, mSequence++);
      PutU16(entry + 5, record.tag);
      PutU16(entry + 7, record.line);
      SyncPutU32(entry + 9, values[done + i]);
    }
    AppendToBlock(entries, n * kRecordEntrySize);
    done += n;
  }
}

// Passes a record to the network if that is on, otherwise to the block stream and then to the
// reference comparison. False means that a difference or a missing record was reported; a disabled
// recorder returns true.
bool SyncPointLog::HandleRecord(const SyncPointRecord& record) {
  if (gSyncDisabled)
    return true;
  if (gSyncOverNetwork)
    return gSyncOutput ? HandleNetworkRecord(record) : true;
  if (gSyncOutput) {
    // mWriterRunning is also changed by the writer thread, so it is tested and set under the lock.
    std::lock_guard<std::mutex> lock(mBlockLock);
    if (!mWriterRunning)
      StartWriterLocked();
  }
  if (mReference == nullptr && gSyncCompare && !mReferenceEnded)
    OpenReference();
  if (gSyncOutput) {
    // A name is written once per checksum and stream, ahead of the first record that uses it, so a
    // reader going forward has it in time. The first name to take a slot keeps it.
    std::string& slot = mNameSlots[(record.tag >> 5) & 0xFF];
    if (slot.empty()) {
      slot.assign(record.sourceName, std::min(std::strlen(record.sourceName), kMaxNameLength));
      uint8_t entry[kNameEntrySize] = {};
      entry[0] = 1;
      std::memcpy(entry + 1, slot.data(), slot.size());
      AppendToBlock(entry, sizeof entry);
    }
    uint8_t entry[kRecordEntrySize];
    // Entry layout: type 0, sequence at byte 1, tag at 5, line at 7 and value at 9, with numbers
    // low byte first.
    entry[0] = 0;
    SyncPutU32(entry + 1, record.sequence);
    PutU16(entry + 5, record.tag);
    PutU16(entry + 7, record.line);
    SyncPutU32(entry + 9, record.value);
    AppendToBlock(entry, sizeof entry);
  }
  if (mReference != nullptr && gSyncCompare && !mReferenceEnded)
    return CompareWithReference(record);
  return true;
}

void SyncPointLog::OpenReference() {
  // A missing reference is logged once; the later tries at each check point stay quiet.
  const uint8_t quiet = QuietFileOpen;
  if (mReferenceMissing)
    QuietFileOpen = 1;
  mReference = OpenFileLogged(kSyncReferenceFile, "rb");
  QuietFileOpen = quiet;
  mReferenceMissing = mReference == nullptr;
  if (mReference != nullptr)
    LogWrite("mok.log", std::string("Check points: compared with ") + kSyncReferenceFile + "\n");
}

// Puts the comparison back to its start. The file is not reopened here: the next HandleRecord does
// that if comparing is on, and a missing file is then logged anew.
void SyncPointLog::RestartReference() {
  if (mReference != nullptr)
    std::fclose(mReference);
  mReference = nullptr;
  for (std::string& name : mReferenceNames)
    name.clear();
  mReferenceBytes = 0;
  mPlaceTick = -1;
  mPlaceSlot = -1;
  mReferenceEnded = false;
  mReferenceMissing = false;
}

// Returns 1 with a record, 0 at the end of the stream and -1 for damage. Name entries met on the
// way are stored and skipped over.
int SyncPointLog::ReadReferenceRecord(SyncPointRecord* record, std::string* sourceName) {
  for (;;) {
    const int type = std::fgetc(mReference);
    if (type == EOF)
      return 0;
    if (type == 1) {
      char name[kNameEntrySize - 1];
      if (std::fread(name, 1, sizeof name, mReference) != sizeof name)
        return -1;
      const std::string text(name, strnlen(name, sizeof name));
      // A name entry carries no slot number, so the slot is worked out from the text, in the way
      // the tags were made.
      mReferenceNames[SourceNameChecksum(text)] = text;
      mReferenceBytes += kNameEntrySize;
      continue;
    }
    if (type != 0)
      return -1;
    uint8_t entry[kRecordEntrySize - 1];
    // The type byte is already consumed, so the offsets below are one less than where the entry
    // was written. If the file ends right after that byte, got is 0, the test for zeros holds and
    // the stream counts as ended.
    const size_t got = std::fread(entry, 1, sizeof entry, mReference);
    const bool zeros = std::all_of(entry, entry + got, [](uint8_t b) { return b == 0; });
    if (got != sizeof entry)
      return zeros ? 0 : -1; // the padding of the last block may end in the middle of an entry
    record->sequence = GetU32(entry);
    record->tag = GetU16(entry + 4);
    record->line = GetU16(entry + 6);
    record->value = GetU32(entry + 8);
    // Padding is made of zeros and 0 is also the type of a record, so padding reads as a record of
    // kind 0. Real records need a kind from 1 to kSyncValue.
    const uint16_t kind = record->tag & 0x1F;
    if (kind == 0)
      return zeros ? 0 : -1; // the zero padding after the last record
    if (kind > kSyncValue)
      return -1;
    *sourceName = mReferenceNames[(record->tag >> 5) & 0xFF];
    mReferenceBytes += kRecordEntrySize;
    return 1;
  }
}

// Reads one reference record for each current one and stops comparing at the first difference, so
// only that one is logged and shown. Two streams that part would otherwise differ at nearly every
// later point.
bool SyncPointLog::CompareWithReference(const SyncPointRecord& record) {
  // The place is rebuilt from the two stored numbers, moved on by this record and stored again.
  // That happens before the reference is read, so the report names the current record's place.
  net::SyncPlace place{mPlaceTick, mPlaceSlot};
  place.Pass(record.sourceName, record.tag & 0x1F, record.line, record.value);
  mPlaceTick = place.tick;
  mPlaceSlot = place.slot;
  const std::string where = place.Describe(record.sourceName, record.line);

  SyncPointRecord expected;
  std::string expectedName;
  const int read = ReadReferenceRecord(&expected, &expectedName);
  std::string text;
  if (read < 0) {
    // A damaged reference names nothing about the run: the comparison ends without a box.
    mReferenceEnded = true;
    LogWrite("mok.log", std::string("Check points: ") + kSyncReferenceFile + " is damaged at byte " +
                            std::to_string(mReferenceBytes) + "; the comparison ends\n");
    return true;
  }
  if (read == 0) {
    text = "Missing syncpoint Current:\"" + FormatRecord(record) + "\" ";
  } else {
    // The reader returns the name as a separate string; the record only points to it, so
    // expectedName has to live until the text is made.
    expected.sourceName = expectedName.c_str();
    text = DifferenceText(expected, record);
    if (text.empty())
      return true;
  }
  mReferenceEnded = true;
  LogWrite("mok.log",
           std::string("Check points part from ") + kSyncReferenceFile + " at " + where + ": " + text + "\n");
  const std::string box = text + "(" + where + ")";
  platform::ShowMessageBox(box.c_str(), "SP error", platform::kMbOk);
  return false;
}

uint8_t* SyncPointLog::NewBlock() { return new uint8_t[kBlockAllocation]; }

void SyncPointLog::FreeBlock(uint8_t* block) { delete[] block; }

// The caller holds mBlockLock. A null block is the writer's signal to end and, being queued last,
// leaves the blocks before it to be written.
void SyncPointLog::QueueBlockLocked(uint8_t* block) {
  // The role is asked here, on the recording thread, when the block is full: a game recorded
  // from its map's loading on is named by what the computer is once the session stands.
  mBlockQueue.push_back({block, block != nullptr && IsNetServer()});
  mBlockEvent.notify_one();
}

// Fills the current block without the lock, as the writer sees a block only once it is queued. An
// entry may span two blocks: with 5 bytes of room, a 13-byte entry puts 5 in this one and 8 in the
// next.
void SyncPointLog::AppendToBlock(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    if (mCurrentBlock == nullptr) {
      mCurrentBlock = NewBlock();
      mRoomLeft = kBlockSize;
    }
    size_t n = std::min(count, mRoomLeft);
    std::memcpy(AlignToSector(mCurrentBlock) + (kBlockSize - mRoomLeft), bytes, n);
    mRoomLeft -= n;
    bytes += n;
    count -= n;
    if (mRoomLeft == 0) {
      std::unique_lock<std::mutex> lock(mBlockLock);
      QueueBlockLocked(std::exchange(mCurrentBlock, nullptr));
      // A writer that falls behind holds the recording back rather than letting blocks pile up.
      while (mBlockQueue.size() > kMaxQueuedBlocks && mWriterRunning) {
        // The lock is released during the sleep, or the writer could never take a block and the
        // queue would not shrink. Without a running writer there is no wait, since nothing would
        // empty the queue.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lock.lock();
      }
    }
  }
}

// Called with mBlockLock held. The join cannot deadlock: an ending writer clears mWriterRunning
// under that lock and needs it no more. It is required, because assigning to a joinable
// std::thread ends the program.
void SyncPointLog::StartWriterLocked() {
  if (mWriter.joinable())
    mWriter.join(); // a writer that has ended: only its thread object is left
  mWriterRunning = true;
  mWriter = std::thread(&SyncPointLog::WriterThread, this);
}

// Takes blocks in queue order, hands each to the sink and frees it. mFileNumber and mFileBytes are
// used here without the lock, so other code may change them only while no writer runs.
void SyncPointLog::WriterThread() {
  std::string fileName; // named by the file's first block
  for (;;) {
    std::unique_lock<std::mutex> lock(mBlockLock);
    mBlockEvent.wait(lock, [this] { return !mBlockQueue.empty(); });
    const QueuedBlock queued = mBlockQueue.front();
    uint8_t* block = queued.block;
    mBlockQueue.pop_front();
    if (block == nullptr) {
      mWriterRunning = false;
      mWriterDone.notify_all();
      return;
    }
    // The sink runs without the lock, so a slow disk does not block a recorder that only wants to
    // queue a block.
    lock.unlock();
    if (fileName.empty())
      fileName = FileName(mFileNumber, queued.server);
    if (SyncBlockSink sink = sBlockSink.load())
      sink(fileName, AlignToSector(block), kBlockSize);
    mFileBytes += kBlockSize;
    // The test comes after the block is counted, so the block that passes the limit still belongs
    // to the old file. Blocks are counted even without a sink.
    if (mFileBytes > mFileRollover) {
      ++mFileNumber;
      mFileBytes = 0;
      fileName.clear();
    }
    FreeBlock(block);
  }
}

// Stores one entry from a peer, told apart by its length and not by its type byte; other lengths
// are ignored. mRecordLock guards these maps, which the recording side reads too.
void SyncPointLog::QueueRemoteRecord(const uint8_t* entry, size_t length) {
  if (!gSyncCompare)
    return; // nothing would compare them: read and dropped
  std::lock_guard<std::mutex> hold(mRecordLock);
  if (length == kNameEntrySize) {
    size_t n = 0;
    while (n < 100 && entry[1 + n] != 0)
      ++n;
    if (mRemoteNames.size() < kMaxRemoteNames)
      mRemoteNames[mRemoteNameCounter] = std::string(reinterpret_cast<const char*>(entry + 1), n);
    // The counter moves on even when the map is full, so later names keep the numbers the sender
    // gave them in mLocalNames.
    ++mRemoteNameCounter;
    return;
  }
  if (length != kRecordEntrySize)
    return;
  StoredRecord stored;
  stored.record.sequence = GetU32(entry + 1);
  stored.record.tag = GetU16(entry + 5);
  stored.record.line = GetU16(entry + 7);
  stored.record.value = GetU32(entry + 9);
  // The name is looked up on arrival, so its entry must have come before the record; otherwise the
  // record is kept with an empty name.
  auto name = mRemoteNames.find(stored.record.tag >> 5);
  if (name != mRemoteNames.end())
    stored.sourceName = name->second;
  if (mExpectedRecords.size() >= kMaxExpectedRecords)
    return;
  // A second record of a sequence number (from another peer) leaves the first in place.
  mExpectedRecords.emplace(stored.record.sequence, std::move(stored));
}

size_t SyncPointLog::ExpectedRecordCount() {
  std::lock_guard<std::mutex> hold(mRecordLock);
  return mExpectedRecords.size();
}

size_t SyncPointLog::RemoteNameCount() {
  std::lock_guard<std::mutex> hold(mRecordLock);
  return mRemoteNames.size();
}

bool SyncPointLog::ExpectedRecord(uint32_t sequence, SyncPointRecord* record, std::string* sourceName) {
  std::lock_guard<std::mutex> hold(mRecordLock);
  auto it = mExpectedRecords.find(sequence);
  if (it == mExpectedRecords.end())
    return false;
  *record = it->second.record;
  *sourceName = it->second.sourceName;
  record->sourceName = "";
  return true;
}

// With the server as reference, only the server sends and only the others compare; otherwise
// everyone does both. In deferred mode records are paired later; in direct mode the call waits for
// the peer's record.
bool SyncPointLog::HandleNetworkRecord(const SyncPointRecord& record) {
  const bool reference = gSyncServerIsReference && IsNetServer();
  const bool sends = !gSyncServerIsReference || IsNetServer();
  StoredRecord own;
  own.record = record;
  own.sourceName = record.sourceName;
  auto name = mLocalNames.find(own.sourceName);
  if (name == mLocalNames.end()) {
    name = mLocalNames.emplace(own.sourceName, mLocalNameCounter++).first;
    if (sends) {
      uint8_t entry[kNameEntrySize] = {};
      entry[0] = 1;
      std::memcpy(entry + 1, own.sourceName.data(), std::min<size_t>(own.sourceName.size(), 100));
      AppendSyncRecordToNet(entry, sizeof entry);
    }
  }
  // On the network the checksum in the tag is replaced by the name's number in order of first use:
  // kind 2 with name 3 gives 3 * 32 + 2 = 98. The 16-bit tag leaves 11 bits for that number.
  own.record.tag = static_cast<uint16_t>((record.tag & 0x1F) | (name->second << 5));
  if (sends) {
    uint8_t entry[kRecordEntrySize];
    entry[0] = 0;
    SyncPutU32(entry + 1, own.record.sequence);
    PutU16(entry + 5, own.record.tag);
    PutU16(entry + 7, own.record.line);
    SyncPutU32(entry + 9, own.record.value);
    AppendSyncRecordToNet(entry, sizeof entry);
  }
  // A waiting peer needs this record now, so direct mode sends at once. Deferred mode lets entries
  // gather until the message is full and keeps its own record only if it will be compared.
  if (!gSyncDeferred)
    AppendSyncRecordToNet(nullptr, 0);
  else if (!reference && gSyncCompare)
    mLocalRecords.emplace(own.record.sequence, own);

  if (!gSyncCompare || reference)
    return true;
  if (!gSyncDeferred) {
    std::unique_lock<std::mutex> hold(mRecordLock);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(mMissingRecordWaitMs);
    auto it = mExpectedRecords.find(own.record.sequence);
    while (it == mExpectedRecords.end()) {
      if (std::chrono::steady_clock::now() >= end) {
        hold.unlock();
        // The peer's record never came: reported like a difference rather than waited for
        // for ever.
        const std::string text = "Missing syncpoint Current:\"" + FormatRecord(own.record) + "\" ";
        platform::ShowMessageBox(text.c_str(), "SP error", platform::kMbOk);
        return false;
      }
      // The lock is dropped while sleeping so that QueueRemoteRecord can add the awaited record. A
      // record found after the last sleep is still accepted, because the search comes before the
      // next look at the clock.
      hold.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      hold.lock();
      it = mExpectedRecords.find(own.record.sequence);
    }
    StoredRecord expected = std::move(it->second);
    mExpectedRecords.erase(it);
    hold.unlock();
    own.record.sourceName = own.sourceName.c_str();
    return CompareStored(expected, own);
  }
  std::unique_lock<std::mutex> hold(mRecordLock);
  // Each call adds one local record and compares up to three pairs, so a backlog can shrink. The
  // first entries of both maps are paired without matching their numbers: local 5 against expected
  // 6 is reported as different indexes.
  for (int pair = 0; pair < 3 && !mExpectedRecords.empty() && !mLocalRecords.empty(); ++pair) {
    StoredRecord expected = std::move(mExpectedRecords.begin()->second);
    mExpectedRecords.erase(mExpectedRecords.begin());
    StoredRecord current = std::move(mLocalRecords.begin()->second);
    mLocalRecords.erase(mLocalRecords.begin());
    hold.unlock();
    if (!CompareStored(expected, current))
      return false;
    hold.lock();
  }
  return true;
}

// The name pointers are set again from the strings stored with each record, because a pointer
// taken before the record was copied or moved may no longer be valid.
bool SyncPointLog::CompareStored(const StoredRecord& expected, const StoredRecord& current) {
  SyncPointRecord e = expected.record;
  e.sourceName = expected.sourceName.c_str();
  SyncPointRecord c = current.record;
  c.sourceName = current.sourceName.c_str();
  return Compare(e, c);
}

bool SyncPointLog::Compare(const SyncPointRecord& expected, const SyncPointRecord& current) {
  const std::string text = DifferenceText(expected, current);
  if (text.empty())
    return true;
  platform::ShowMessageBox(text.c_str(), "SP error", platform::kMbOk);
  return false;
}

// Names the first difference in the order sequence, kind, line, value, and returns an empty text
// when all four agree. Source names are not compared: the name bits of the tags are masked off.
std::string SyncPointLog::DifferenceText(const SyncPointRecord& expected, const SyncPointRecord& current) {
  const char* format = nullptr;
  if (expected.sequence != current.sequence)
    format = "Different indexes Current:\"%s\"  Expected:\"%s\" ";
  else if ((expected.tag & 0x1F) != (current.tag & 0x1F))
    format = "Incompatible syncpoints Current:\"%s\"  Expected:\"%s\" ";
  else if (expected.line != current.line)
    format = "Different lines Current:\"%s\"  Expected:\"%s\" ";
  else if (expected.value != current.value)
    format = "Different values Current:\"%s\"  Expected:\"%s\" ";
  if (format == nullptr)
    return std::string();
  const std::string a = FormatRecord(current);
  const std::string b = FormatRecord(expected);
  std::vector<char> text(std::strlen(format) + a.size() + b.size() + 1);
  std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str());
  return text.data();
}

std::string SyncPointLog::FormatRecord(const SyncPointRecord& record) {
  char number[64];
  std::string prefix;
  switch (record.tag & 0x1F) {
  case kSyncMark:
    prefix = "SC ";
    break;
  case kSyncBool:
    prefix = std::string("SB ") + ((record.value & 0xFF) != 0 ? "true" : "false") + " ";
    break;
  case kSyncInt:
    std::snprintf(number, sizeof number, "SI %d ", static_cast<int32_t>(record.value));
    prefix = number;
    break;
  case kSyncFloat:
    // The value holds the bits of a float, not a converted number. Even the largest float prints
    // 39 digits before the point, which fits the 64 bytes.
    std::snprintf(number, sizeof number, "SI %f ", static_cast<double>(std::bit_cast<float>(record.value)));
    prefix = number;
    break;
  case kSyncValue:
    prefix = "SP ";
    break;
  default:
    break;
  }
  std::snprintf(number, sizeof number, "%d:", static_cast<int32_t>(record.sequence));
  std::string text = number + prefix + (record.sourceName != nullptr ? record.sourceName : "");
  std::snprintf(number, sizeof number, ":%d", record.line);
  return text + number;
}

// False means a pair was taken and compared, whatever the outcome; true means there was nothing to
// do. A caller can thus repeat it until it returns true.
bool SyncPointLog::CompareNext() {
  if (!gSyncDeferred || !gSyncOverNetwork)
    return true;
  std::unique_lock<std::mutex> hold(mRecordLock);
  if (mExpectedRecords.empty() || mLocalRecords.empty())
    return true;
  StoredRecord expected = std::move(mExpectedRecords.begin()->second);
  mExpectedRecords.erase(mExpectedRecords.begin());
  StoredRecord current = std::move(mLocalRecords.begin()->second);
  mLocalRecords.erase(mLocalRecords.begin());
  hold.unlock();
  CompareStored(expected, current);
  return false;
}

// Restarts sequence and name numbers at 0. Peers match records by these numbers, so both ends have
// to restart at the same point of the game.
void SyncPointLog::Reset() {
  {
    std::lock_guard<std::mutex> hold(mRecordLock);
    mRemoteNames.clear();
    mRemoteNameCounter = 0;
    mExpectedRecords.clear();
    mLocalRecords.clear();
  }
  mLocalNames.clear();
  mLocalNameCounter = 0;
  mSequence = 0;
}

// Call Shutdown first: the file counters belong to a running writer, and a room of 0 is right only
// when there is no current block, as AppendToBlock sets it with the next one.
void SyncPointLog::BeginStream() {
  Reset();
  RestartReference();
  for (std::string& name : mNameSlots)
    name.clear();
  mFileNumber = 0;
  mFileBytes = 0;
  mRoomLeft = 0;
}

void StartSyncFiles(const std::string& folder) {
  gSyncLog.Shutdown();
  gSyncLog.BeginStream();
  // The digest setting outlives a restart; everything else in the struct begins afresh, the
  // failure flag included.
  const bool digests = sSyncFiles.digests;
  sSyncFiles = SyncFiles{folder, std::string(), false, {}, digests};
  SetSyncBlockSink(folder.empty() ? nullptr : &WriteBlockToFile);
}

bool SyncFilesEnabled() { return !sSyncFiles.folder.empty(); }

void RestartSyncFiles() {
  if (!SyncFilesEnabled())
    return;
  // Copied because StartSyncFiles replaces the struct that holds it.
  const std::string folder = sSyncFiles.folder;
  // The last block is written first: the writer thread is done with the old files then.
  gSyncLog.Shutdown();
  for (const std::string& path : sSyncFiles.written)
    std::remove(path.c_str());
  StartSyncFiles(folder);
}

namespace {
// Kept apart from gSyncCompare, which the network comparison uses as well, so SyncCompareEnabled
// tells only what StartSyncCompare was last given.
bool sSyncReferenceCompare = false;
} // namespace

void StartSyncCompare(bool on) {
  sSyncReferenceCompare = on;
  gSyncCompare = on;
  gSyncLog.RestartReference();
}

bool SyncCompareEnabled() { return sSyncReferenceCompare; }

void StartSyncCompareFromEnvironment() {
  const char* value = std::getenv("MOK_SYNC_COMPARE");
  if (value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0)
    StartSyncCompare(true);
}

void StartSyncFilesFromEnvironment() {
  const char* digests = std::getenv("MOK_SYNC_DIGESTS");
  // Set before StartSyncFiles, which carries the flag over into the new stream. Unset, empty and
  // "0" mean off.
  sSyncFiles.digests = digests != nullptr && *digests != '\0' && std::strcmp(digests, "0") != 0;
  if (const char* folder = std::getenv("MOK_SYNC_FILES"); folder != nullptr && *folder != '\0') {
    std::error_code error;
    // An absolute path keeps the files in one place if the working directory changes later; if it
    // cannot be formed, the folder is used as given.
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    StartSyncFiles(error ? std::string(folder) : absolute.string());
  }
}

// Writes out what is left and ends the writer; recording may go on afterwards, as the next record
// starts a new one. Nothing happens when there is neither a block nor a writer.
void SyncPointLog::Shutdown() {
  std::unique_lock<std::mutex> lock(mBlockLock);
  if (mCurrentBlock != nullptr && mRoomLeft < kBlockSize) {
    // The unused rest is zeroed because blocks are written whole; ReadReferenceRecord takes these
    // zeros as the end of the stream.
    std::memset(AlignToSector(mCurrentBlock) + (kBlockSize - mRoomLeft), 0, mRoomLeft);
    if (!mWriterRunning)
      StartWriterLocked();
    QueueBlockLocked(std::exchange(mCurrentBlock, nullptr));
  }
  FreeBlock(std::exchange(mCurrentBlock, nullptr));
  if (mWriterRunning) {
    QueueBlockLocked(nullptr);
    // Waiting releases the lock, which the writer needs to take the remaining blocks and then the
    // end signal.
    mWriterDone.wait(lock, [this] { return !mWriterRunning; });
  }
  // Moved out under the lock and joined after it is released, which leaves mWriter empty for the
  // next start.
  std::thread writer = std::move(mWriter);
  lock.unlock();
  if (writer.joinable())
    writer.join();
}
