// Synchronisation check points: simulation code that must run alike on every computer of a
// network game marks its decisions here, and the one recorder gSyncLog numbers them and writes
// them into a stream of 256 KiB blocks that a writer thread takes away.
#pragma once

#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// One check point.
struct SyncPointRecord {
  uint32_t sequence = 0;
  // Bits 0-4: the kind; bits 5-15: the file key (in the block stream the name's checksum).
  uint16_t tag = 0;
  uint16_t line = 0;
  uint32_t value = 0;
  // The source path below the source root; points into the caller's text.
  const char* sourceName = "";
};

enum SyncPointKind : uint16_t {
  kSyncMark = 1,
  kSyncBool = 2,
  kSyncInt = 3,
  kSyncFloat = 4,
  kSyncValue = 5,
};

// The sum modulo 256 of the name's character codes up to its first "." (or its end).
uint8_t SourceNameChecksum(std::string_view name);

// The switches of the recorder. Nothing in the program changes them but the start-up, which
// turns gSyncCompare on for the comparison with a reference stream (StartSyncCompare); these
// are their values, with which every computer records into its own block stream and check
// points received from the network are read and dropped. Tests set them to reach the network
// modes.
inline bool gSyncDisabled = false;
inline bool gSyncOutput = true;
inline bool gSyncOverNetwork = false;
inline bool gSyncCompare = false;
inline bool gSyncDeferred = false;
inline bool gSyncServerIsReference = false;

// How the network mode sends a message of check points: through the live session's Send with
// the given flags. The network layer installs it; without one nothing is sent.
using SyncNetSend = void (*)(const uint8_t* data, size_t size, uint32_t flags);
SyncNetSend SetSyncNetSend(SyncNetSend send);

// Adds one entry to the outgoing message of check points; with no bytes or length 0 (or when
// the entry does not fit) the message is sent first: {7, entries..., 255}, flags 0x68.
void AppendSyncRecordToNet(const uint8_t* bytes, size_t length);
// Empties the outgoing message (a game starts).
void EmptySyncNetBuffer();
// Room for entries in one outgoing message, their length bytes included.
inline constexpr size_t kSyncNetRoom = 50000;
inline constexpr uint32_t kSyncNetSendFlags = 0x68;

// One received message of check points (category 7): its entries go to gSyncLog. Called on
// the transport's thread.
void ReceiveSyncRecords(const uint8_t* message, size_t size);

// Whether check points are recorded now: true while a network session exists and the world's
// event suppression is off. The network layer installs the answer; without one nothing is
// recorded, as in a game without a session.
using SyncActiveQuery = bool (*)();
SyncActiveQuery SetSyncActiveQuery(SyncActiveQuery query);
// The installed answer; read inline by every check point, so that a game without a session
// pays one test of a pointer for each.
inline SyncActiveQuery gSyncActiveQuery = nullptr;
inline bool IsNetSyncActive() { return gSyncActiveQuery != nullptr && gSyncActiveQuery(); }
// Whether this computer is the server of the session (the stem of the block file names).
using SyncServerQuery = bool (*)();
SyncServerQuery SetSyncServerQuery(SyncServerQuery query);
bool IsNetServer();

// Where the writer puts each full block: the file name formed for it and the 262,144 bytes.
// Without a sink the blocks are counted and dropped, as the original program did (its writer
// never opened a file).
using SyncBlockSink = void (*)(const std::string& fileName, const uint8_t* data, size_t size);
SyncBlockSink SetSyncBlockSink(SyncBlockSink sink);

// Check-point files: the stream recorded so far is ended (its last block padded and written),
// and a new one begins, numbered from 0 with its own source names, whose blocks go to files of
// their names in the folder. While files are written a local game records check points too, so
// that two runs of one game can be compared file by file. A file that cannot be written is
// logged once and the later blocks are dropped. An empty folder ends the files.
void StartSyncFiles(const std::string& folder);
bool SyncFilesEnabled();
// A map loaded for a network game: the files written so far (menus, an earlier game) are removed
// and the stream begins again in the same folder, so that every computer's files hold the one
// game from its map's load and can be compared byte for byte.
void RestartSyncFiles();
// The start-up's switch: the folder that MOK_SYNC_FILES names, when it names one; with
// MOK_SYNC_DIGESTS=1 each block is written as its digest only.
void StartSyncFilesFromEnvironment();

// The comparison with a reference stream: the check points of a recorded run, joined in their
// order (a run's "syncpoints000", copied, is one), in the file of this name in the start
// directory. While it is on, every check point is compared with the reference's next one as it is
// recorded, a local game records too, and the first difference (or the reference's end before
// the run's) is written to mok.log with its tick, unit slot and term and shown in an "SP error"
// box; the comparison stops there. A missing reference is logged once and looked for again at
// each check point.
inline constexpr const char* kSyncReferenceFile = "syncpoints.dat";
void StartSyncCompare(bool on);
bool SyncCompareEnabled();
// The start-up's switch: MOK_SYNC_COMPARE set to anything but "" or "0" turns the comparison on.
void StartSyncCompareFromEnvironment();

class SyncPointLog {
public:
  static constexpr size_t kBlockSize = 262144;
  static constexpr size_t kNameEntrySize = 101;
  static constexpr size_t kRecordEntrySize = 13;
  static constexpr size_t kMaxNameLength = 99;
  // More full blocks than this waiting for the writer hold the recording thread back.
  static constexpr size_t kMaxQueuedBlocks = 10;
  // A file is left once the bytes written to it exceed this (so after its 1,201st block).
  static constexpr uint64_t kFileRollover = 300ull * 1048576ull;
  // The roll-over size in force; set only while no writer runs.
  uint64_t mFileRollover = kFileRollover;

  SyncPointLog();
  ~SyncPointLog();
  SyncPointLog(const SyncPointLog&) = delete;
  SyncPointLog& operator=(const SyncPointLog&) = delete;

  // The record operations: path is the caller's source path (its compile-time __FILE__, or a
  // name already relative to the source root), line its line. Each returns the value it was
  // given, so it can stand inside the expression that decides.
  // While nothing records they come down to the test of IsNetSyncActive, inline.
  void RecordMark(const char* path, uint16_t line) {
    if (IsNetSyncActive())
      Record(path, line, kSyncMark, 0);
  }
  uint8_t RecordBool(const char* path, uint16_t line, uint8_t value) {
    if (IsNetSyncActive())
      Record(path, line, kSyncBool, value);
    return value;
  }
  int32_t RecordInt(const char* path, uint16_t line, int32_t value) {
    if (IsNetSyncActive())
      Record(path, line, kSyncInt, static_cast<uint32_t>(value));
    return value;
  }
  float RecordFloat(const char* path, uint16_t line, float value) {
    if (IsNetSyncActive())
      Record(path, line, kSyncFloat, std::bit_cast<uint32_t>(value));
    return value;
  }
  uint32_t RecordValue(const char* path, uint16_t line, uint32_t value) {
    if (IsNetSyncActive())
      Record(path, line, kSyncValue, value);
    return value;
  }
  // A run of bool check points of one source position, one for each value in order: the same
  // records as that many RecordBool calls, their name and key worked out once.
  void RecordBools(const char* path, uint16_t line, const uint8_t* values, size_t count) {
    if (count > 0 && IsNetSyncActive())
      RecordRun(path, line, kSyncBool, values, count);
  }
  // Whether a check point given now would be recorded.
  static bool Recording() { return IsNetSyncActive(); }

  // Serialises one record; false only when a comparison found a difference.
  bool HandleRecord(const SyncPointRecord& record);
  // Appends bytes to the block stream, handing full blocks to the writer.
  void AppendToBlock(const uint8_t* bytes, size_t count);
  // A game starts: numbering begins again at 0. Name slots, the block stream and the file
  // counters are kept.
  void Reset();
  // What the destructor does: the partly filled block is padded with zeros and handed over,
  // the writer is told to end, and the call waits until it has. A later record starts a new
  // writer.
  void Shutdown();
  // After a shutdown: a new stream, from sequence 0, file 0, with no source names yet.
  void BeginStream();
  // The comparison with the reference starts again from the reference's beginning.
  void RestartReference();

  // One received entry: 101 bytes a name, 13 a record, any other length ignored. While the
  // comparison is off entries are read and dropped.
  void QueueRemoteRecord(const uint8_t* entry, size_t length);
  // Limits of the received tables in compare mode, so that no peer fills the memory.
  static constexpr size_t kMaxExpectedRecords = 1u << 20;
  static constexpr size_t kMaxRemoteNames = 2048;
  // Compares a received record with the own one: sequence, kind, line and value, in this order.
  // A difference is shown in an "SP error" box and answers false.
  bool Compare(const SyncPointRecord& expected, const SyncPointRecord& current);
  // The text of that box for a difference; empty when the two records agree.
  static std::string DifferenceText(const SyncPointRecord& expected, const SyncPointRecord& current);
  // "sequence:" + the kind's prefix + "name:line".
  static std::string FormatRecord(const SyncPointRecord& record);
  // Deferred mode: compares the oldest own record with the oldest received one.
  bool CompareNext();
  // How long the immediate comparison waits for the peer's record before it reports it missing.
  uint32_t mMissingRecordWaitMs = 10000;

  // What the received tables hold (for tests and the statistics overlay).
  size_t ExpectedRecordCount();
  size_t RemoteNameCount();
  // The received record of a sequence number, with its source name (false when none).
  bool ExpectedRecord(uint32_t sequence, SyncPointRecord* record, std::string* sourceName);

  // The name below the source root of a caller's path.
  const char* RelativeName(const char* path) const;
  uint32_t SequenceCounter() const { return mSequence; }
  size_t PrefixLength() const { return mPrefixLength; }
  // The name the writer forms for file number n: a server's files are named apart.
  static std::string FileName(int32_t number, bool server);
  static std::string FileName(int32_t number);

private:
  // Numbers, builds and handles one record; called only while recording is on.
  void Record(const char* path, uint16_t line, uint16_t kind, uint32_t value);
  void RecordRun(const char* path, uint16_t line, uint16_t kind, const uint8_t* values, size_t count);
  void StartWriterLocked();
  void WriterThread();
  void QueueBlockLocked(uint8_t* block);
  static uint8_t* NewBlock();
  static void FreeBlock(uint8_t* block);

  // Held while the writer thread exists; the writer clears mWriterRunning as its last act.
  std::mutex mBlockLock;
  std::condition_variable mBlockEvent;
  std::condition_variable mWriterDone;
  // Each block with the role of this computer when it was queued, which names the file the
  // block opens; null: the end marker.
  struct QueuedBlock {
    uint8_t* block;
    bool server;
  };
  std::deque<QueuedBlock> mBlockQueue;
  bool mWriterRunning = false;
  std::thread mWriter;

  uint8_t* mCurrentBlock = nullptr; // the allocation; its data starts at BlockData()
  size_t mRoomLeft = 0;
  size_t mPrefixLength = 0;
  std::string mRoot; // the source root that mPrefixLength measures
  std::string mNameSlots[256];

  uint32_t mSequence = 0;

  // The received tables, guarded by mRecordLock (filled on the transport's thread).
  struct StoredRecord {
    SyncPointRecord record;
    std::string sourceName;
  };
  std::mutex mRecordLock;
  std::map<uint32_t, std::string> mRemoteNames;
  uint32_t mRemoteNameCounter = 0;
  std::map<uint32_t, StoredRecord> mExpectedRecords;
  // The own records kept for deferred comparison, and the own name table; main thread only.
  std::map<uint32_t, StoredRecord> mLocalRecords;
  std::map<std::string, uint32_t> mLocalNames;
  uint32_t mLocalNameCounter = 0;

  bool HandleNetworkRecord(const SyncPointRecord& record);
  bool CompareStored(const StoredRecord& expected, const StoredRecord& current);

  // The comparison with the reference stream (main thread only): the open stream, the source
  // names its entries gave, where the own records stand, and whether the comparison has ended
  // (a difference, or the reference's end) or the stream could not be opened.
  void OpenReference();
  // The reference's next record with its source name: 1, or 0 at its end, -1 for damage.
  int ReadReferenceRecord(SyncPointRecord* record, std::string* sourceName);
  bool CompareWithReference(const SyncPointRecord& record);
  std::FILE* mReference = nullptr;
  std::string mReferenceNames[256];
  uint64_t mReferenceBytes = 0;
  int64_t mPlaceTick = -1;
  int32_t mPlaceSlot = -1;
  bool mReferenceEnded = false;
  bool mReferenceMissing = false;

  // Touched by the writer thread only.
  int32_t mFileNumber = 0;
  uint64_t mFileBytes = 0;
};

extern SyncPointLog gSyncLog;
