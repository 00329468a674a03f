// The stream classes. PCM WAV reads go straight to the file's data window at the caller's
// position; compressed WAV keeps one conversion in flight (a source block in, up to 64 KiB of
// PCM out); Ogg keeps vorbisfile's decoder. Restarting at position 0 forgets any conversion
// state, so a looping compressed sound starts its blocks where the file does.
#include "sound/soundstream.h"

#include "platform/runtimerandom.h"
#include "sound/soundlog.h"
#include "sound/vorbisfile.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// All four properties are fixed for the converter search, so a converter that would change the
// rate or channel count does not match. ReadConverted relies on this when it counts time from the
// source's own rate and channels.
constexpr uint32_t kAllConvertFlags = platform::kAcmSuggestTag | platform::kAcmSuggestChannels |
                                      platform::kAcmSuggestSampleRate | platform::kAcmSuggestBits;

// The 64-bit parameter holds both the WAV header's rate and Ogg's signed one without changing
// their value.
bool PlayableRate(int64_t rate) { return rate == 44100 || rate == 22050; }

} // namespace

// ---- SoundStreamCompressed ----

SoundStreamCompressed::SoundStreamCompressed(int32_t streamGroup, int32_t streamMode) {
  group = streamGroup;
  mode = streamMode;
}

SoundStreamCompressed::~SoundStreamCompressed() { ForgetConversion(); }

// Releases the converter and its buffers, also after an OpenAs that failed half way; with no
// converter open it just empties the vectors.
void SoundStreamCompressed::ForgetConversion() {
  if (acmStream) {
    if (header.prepared) {
      // ConvertInto leaves a smaller sourceLength in the header, and a header has to be unprepared
      // with the buffers and sizes it was prepared with. This must come before the stream closes
      // and the vectors are cleared.
      header.source = sourceBuffer.data();
      header.sourceLength = sourceBlock;
      header.destination = destinationBuffer.data();
      header.destinationLength = destinationSize;
      platform::AcmStreamUnprepareHeader(acmStream, &header);
    }
    platform::AcmStreamClose(acmStream);
    acmStream = nullptr;
  }
  sourceBuffer.clear();
  destinationBuffer.clear();
  sourceFormat.clear();
  destinationFormat.clear();
}

bool SoundStreamCompressed::Open(Stream* stream) { return OpenAs(stream, false); }

bool SoundStreamCompressed::OpenForDecoding(Stream* stream) { return OpenAs(stream, true); }

bool SoundStreamCompressed::OpenAs(Stream* stream, bool anyFormat) {
  source = stream;
  time = 0.0f;
  readInPlace = false;
  if (!stream || !stream->Seek(0, 0) || !reader.Open(stream)) {
    source = nullptr;
    return false;
  }
  const platform::WaveFormat& f = reader.format;
  const bool pcm16 =
      IsPcm() && (f.channels == 1 || f.channels == 2) && f.bitsPerSample == 16 && f.blockAlign == f.channels * 2;
  // For playback PCM is never converted: 16-bit stereo at 44100 Hz opens, while 8-bit data or a
  // 48000 Hz file is refused here.
  if (IsPcm() && !anyFormat) {
    readInPlace = pcm16 && PlayableRate(f.samplesPerSec);
    return readInPlace;
  }
  if (pcm16) {
    readInPlace = true;
    return true;
  }
  // A conversion keeps its state in this object and not in the caller's position, so two buffers
  // could not share it; playback of such formats is therefore limited to mode 1, one playback at a
  // time.
  if (mode != 1 && !anyFormat)
    return false;

  uint32_t maxFormat = 0;
  if (platform::AcmMetrics(platform::kAcmMetricMaxSizeFormat, &maxFormat) != platform::kAcmOk ||
      maxFormat < platform::kWaveFormatBytes)
    return false;
  // The record handed on says exactly how many extra bytes follow it.
  const uint32_t extraBytes = std::min<uint32_t>(reader.extraSize, 0xFFFF);
  sourceFormat.assign(platform::kWaveFormatBytes + extraBytes, 0);
  platform::WaveFormat record = f;
  record.extraSize = static_cast<uint16_t>(extraBytes);
  platform::WriteWaveFormat(record, sourceFormat.data());
  std::copy(reader.extra.begin(), reader.extra.begin() + extraBytes,
            sourceFormat.data() + platform::kWaveFormatBytes);

  if (!anyFormat && !PlayableRate(f.samplesPerSec))
    SoundInternalError();
  // The suggestion may fill in as much as maxFormat bytes, so the buffer has the size of the
  // largest format and not just of a PCM record.
  destinationFormat.assign(maxFormat, 0);
  uint8_t* d = destinationFormat.data();
  platform::WaveFormat pcm;
  pcm.formatTag = platform::kWaveFormatPcm;
  pcm.channels = f.channels;
  pcm.samplesPerSec = f.samplesPerSec;
  pcm.bitsPerSample = 16;
  platform::WriteWaveFormat(pcm, d);
  if (platform::AcmFormatSuggest(sourceFormat.data(), static_cast<uint32_t>(sourceFormat.size()), d,
                                 maxFormat, kAllConvertFlags) != platform::kAcmOk) {
    ForgetConversion();
    return false;
  }
  if (platform::AcmStreamOpen(&acmStream, sourceFormat.data(), static_cast<uint32_t>(sourceFormat.size()), d,
                              maxFormat) != platform::kAcmOk) {
    acmStream = nullptr;
    ForgetConversion();
    return false;
  }
  // Asks the question backwards: how many source bytes fill a destination of 64 KiB at most. The
  // answer replaces the initial sourceBlock and sizes the source buffer.
  if (platform::AcmStreamSize(acmStream, destinationSize, &sourceBlock, platform::kAcmSizeDestination) !=
      platform::kAcmOk) {
    ForgetConversion();
    return false;
  }
  blockPcm = platform::AcmStreamBlockPcm(acmStream);
  sourceBuffer.assign(sourceBlock, 0);
  destinationBuffer.assign(destinationSize, 0);
  header = platform::AcmStreamHeader{};
  header.source = sourceBuffer.data();
  header.sourceLength = sourceBlock;
  header.destination = destinationBuffer.data();
  header.destinationLength = destinationSize;
  if (platform::AcmStreamPrepareHeader(acmStream, &header) != platform::kAcmOk) {
    ForgetConversion();
    return false;
  }
  sourceFill = destinationLeft = destinationOffset = 0;
  return true;
}

bool SoundStreamCompressed::ConvertBlock(bool first) {
  return ConvertInto(first, destinationBuffer.data(), sourceFill, destinationSize);
}

// Converts the first sourceBytes waiting in sourceBuffer, drops what the converter used and leaves
// the PCM size in destinationLeft. A caller that passes its own target must clear destinationLeft
// afterwards, because the next read would otherwise copy that PCM from destinationBuffer.
bool SoundStreamCompressed::ConvertInto(bool first, uint8_t* target, uint32_t sourceBytes, uint32_t room) {
  // PCM still waiting would be lost here, as destinationLeft is overwritten below.
  if (destinationLeft != 0)
    SoundInternalError();
  header.sourceLength = sourceBytes;
  header.destinationLength = room;
  // Whole blocks while a full source block waits or only some of the blocks are converted; the
  // end flag for the last of the file.
  uint32_t flags = sourceFill >= sourceBlock || sourceBytes < sourceFill ? platform::kAcmConvertBlockAlign
                                                                         : platform::kAcmConvertEnd;
  if (first)
    flags |= platform::kAcmConvertStart;
  header.destination = target;
  const bool converted = platform::AcmStreamConvert(acmStream, &header, flags) == platform::kAcmOk;
  // The target replaces the prepared buffer for this one call; the header goes back to it whether
  // or not the conversion succeeded.
  header.destination = destinationBuffer.data();
  header.destinationLength = destinationSize;
  if (!damageReported && platform::AcmStreamDamaged(acmStream)) {
    // The damaged blocks are skipped and the sound goes on; the log says so once.
    damageReported = true;
    if (const auto* file = dynamic_cast<const FileStream*>(reader.stream.Get()))
      SoundLog("Convert failed:\"%s\" damaged data skipped\n", file->Name().c_str());
    else
      SoundLog("Convert failed: damaged data skipped\n");
  }
  if (!converted)
    return false;
  // The clamp keeps the unsigned subtraction from wrapping. The unused tail moves to the front so
  // that the next file read can append to it: of 16384 bytes with 15360 used, 1024 stay.
  const uint32_t used = std::min(header.sourceLengthUsed, sourceFill);
  sourceFill -= used;
  std::memmove(sourceBuffer.data(), sourceBuffer.data() + used, sourceFill);
  destinationLeft = header.destinationLengthUsed;
  return true;
}

uint32_t SoundStreamCompressed::Read(uint32_t count, uint8_t* destination, uint32_t& position, bool loop) {
  if (position == 0)
    time = 0.0f;
  if (!reader.stream)
    return 0;
  return readInPlace ? ReadPcm(count, destination, position, loop)
                 : ReadConverted(count, destination, position, loop);
}

uint32_t SoundStreamCompressed::ReadPcm(uint32_t count, uint8_t* destination, uint32_t& position, bool loop) {
  uint32_t delivered = 0;
  if (loop) {
    while (delivered < count) {
      // The caller may come in with a position left at the end by a read without loop.
      if (position >= reader.dataSize)
        position = 0;
      const uint32_t n = reader.Read(position, destination + delivered, count - delivered);
      // Empty or unreadable data would otherwise keep this loop running for ever.
      if (n == 0)
        break;
      delivered += n;
      position += n;
      // Wrapping at once, and not at the next read, lets the caller see position 0 when a pass
      // ends exactly with the request.
      if (position >= reader.dataSize)
        position = 0;
    }
  } else {
    delivered = reader.Read(position, destination, count);
    position += delivered;
  }
  const platform::WaveFormat& f = reader.format;
  // The time comes from the position, not from a running sum: 176400 bytes of 16-bit stereo at
  // 44100 Hz are 1.0 second. When several buffers read this stream, it tells the place of the last
  // one that read.
  time = static_cast<float>(position) /
         static_cast<float>(f.samplesPerSec * f.channels * static_cast<uint32_t>(f.bitsPerSample / 8));
  return delivered;
}

// Here the position counts source bytes taken from the file, which runs ahead of the PCM
// delivered. Converted PCM and unconverted source wait in the object between calls, so the calls
// have to continue one playback.
uint32_t SoundStreamCompressed::ReadConverted(uint32_t count, uint8_t* destination, uint32_t& position,
                                              bool loop) {
  // A failed OpenAs leaves the reader open but no converter, and such a stream reads as silent.
  if (!acmStream)
    return 0;
  // Drops what an earlier playback left behind; the converter itself restarts through the start
  // flag of the next conversion.
  if (position == 0)
    sourceFill = destinationLeft = destinationOffset = 0;
  const float bytesPerSecond = static_cast<float>(reader.format.samplesPerSec * reader.format.channels * 2u);
  uint32_t delivered = 0;
  bool restarted = false;
  uint32_t deliveredAtRestart = 0;
  while (count > 0) {
    // Waiting PCM goes out before anything else, because the next conversion needs destinationLeft
    // to be 0.
    if (destinationLeft > 0) {
      const uint32_t n = std::min(count, destinationLeft);
      std::memcpy(destination, destinationBuffer.data() + destinationOffset, n);
      destination += n;
      count -= n;
      delivered += n;
      destinationOffset += n;
      destinationLeft -= n;
      time += static_cast<float>(n) / bytesPerSecond;
      continue;
    }
    // The end of the file once its last source bytes are converted.
    if (position == kEndMarker && sourceFill == 0) {
      // A sound that gave nothing since the last restart would loop for ever.
      if (!loop || (restarted && delivered == deliveredAtRestart))
        return delivered;
      restarted = true;
      deliveredAtRestart = delivered;
      position = 0;
      time = 0.0f;
      sourceFill = destinationOffset = 0;
    }
    // Has to be noted before the file read below moves the position away from 0.
    const bool first = position == 0;
    if (position != kEndMarker && sourceFill < sourceBlock) {
      const uint32_t want = sourceBlock - sourceFill;
      const uint32_t got = reader.Read(position, sourceBuffer.data() + sourceFill, want);
      sourceFill += got;
      position += got;
      // A short read means the data has ended. The marker stops further file reads, while the
      // source bytes already in the buffer are still converted on the following rounds.
      if (got < want)
        position = kEndMarker;
    }
    // The PCM goes straight to the caller when it has the room: the whole conversion when it
    // takes a destination's worth, otherwise as many whole blocks as fit (the rest of the source
    // waits). Only what does not fit in whole blocks goes through destinationBuffer.
    uint32_t blocks = 0;
    // With 4096 PCM bytes per block and 10000 asked for, 2 blocks go directly to the caller as
    // 8192 bytes. The remaining 1808 hold no whole block, so the next round converts into
    // destinationBuffer and the surplus waits there for the next call.
    if (count < destinationSize && blockPcm > 0)
      blocks = std::min(count / blockPcm, sourceFill / reader.format.blockAlign);
    const bool whole = count >= destinationSize;
    const bool direct = whole || blocks > 0;
    const bool converted =
        whole    ? ConvertInto(first, destination, sourceFill, destinationSize)
        : direct ? ConvertInto(first, destination, blocks * reader.format.blockAlign, blocks * blockPcm)
                 : ConvertBlock(first);
    if (!converted)
      return 0;
    destinationOffset = 0;
    const uint32_t produced = destinationLeft;
    if (direct) {
      // This PCM is already with the caller, so nothing is left in destinationBuffer to copy.
      destinationLeft = 0;
      destination += produced;
      count -= produced;
      delivered += produced;
      time += static_cast<float>(produced) / bytesPerSecond;
    }
    // A conversion that takes and gives nothing has reached the end of what it can decode.
    if (header.sourceLengthUsed == 0 && produced == 0) {
      position = kEndMarker;
      sourceFill = 0;
    }
  }
  return delivered;
}

// PCM length follows from the data size: 176400 bytes of 16-bit stereo are 44100 frames. Samples
// under 8 bits or no channels give 0 instead of a division by zero.
uint32_t SoundStreamCompressed::GetLength() {
  if (IsPcm()) {
    const uint32_t frameBytes =
        reader.format.channels * static_cast<uint32_t>(reader.format.bitsPerSample / 8);
    return frameBytes ? reader.dataSize / frameBytes : 0;
  }
  return reader.frames;
}

SoundStream* SoundStreamCompressed::Clone() {
  if (!IsPcm()) {
    // Duplication of compressed sound stream not allowed: its conversion follows one reader.
    SoundInternalError();
    return nullptr;
  }
  // The copy shares the source stream, which works because PCM is read at positions passed in by
  // the caller. Open applies the playback limits again, so PCM opened only for decoding at another
  // rate gives null.
  auto* copy = new SoundStreamCompressed(group, mode);
  copy->channelFlags = channelFlags;
  if (!copy->Open(source.Get())) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

// ---- SoundStreamOgg ----

SoundStreamOgg::SoundStreamOgg() {
  std::memset(&file, 0, sizeof file);
  callbacks.read_func = &OggReadCallback;
  callbacks.seek_func = &OggSeekCallback;
  callbacks.close_func = &OggCloseCallback;
  callbacks.tell_func = &OggTellCallback;
}

SoundStreamOgg::~SoundStreamOgg() {
  // The source is set only once the decoder has opened, so this clears exactly the decoders that
  // did, including one refused afterwards for its rate. The source reference is still held here,
  // so the close callback has a live stream.
  if (source)
    vorbisfile::ov_clear(&file);
}

bool SoundStreamOgg::Open(Stream* stream) {
  if (!stream || !stream->Seek(0, 0))
    return false;
  if (vorbisfile::ov_open_callbacks(stream, &file, nullptr, 0, callbacks) < 0)
    return false;
  // The decoder keeps only a raw pointer to the stream; this reference keeps it alive.
  source = stream;
  const ogg_int64_t total = vorbisfile::ov_pcm_total(&file, -1);
  // The total is negative when the decoder cannot tell the length, and becomes 0.
  totalFrames = static_cast<int32_t>(std::clamp<ogg_int64_t>(total, 0, INT32_MAX));
  const vorbis_info* info = vorbisfile::ov_info(&file, -1);
  rate = info ? static_cast<int32_t>(info->rate) : 0;
  channels = info ? info->channels : 0;
  if (!PlayableRate(rate)) {
    SoundInternalError();
    return false;
  }
  return channels == 1 || channels == 2;
}

uint32_t SoundStreamOgg::Read(uint32_t count, uint8_t* destination, uint32_t& position, bool loop) {
  if (!source)
    return 0;
  // Position 0 is the only value that moves the decoder; with any other it goes on where the last
  // read ended. A stream therefore serves one reader, and a second playback needs a clone.
  if (position == 0) {
    time = 0.0f;
    vorbisfile::ov_pcm_seek(&file, 0);
    // A chained file can change format between its sections, so the values of the first one are
    // taken again after the seek.
    if (const vorbis_info* info = vorbisfile::ov_info(&file, -1)) {
      rate = static_cast<int32_t>(info->rate);
      channels = info->channels;
    }
  }
  const uint32_t frameBytes = static_cast<uint32_t>(std::max(channels, 1)) * 2;
  // Only whole frames are asked for: 4099 bytes of stereo become 4096.
  count -= count % frameBytes;
  uint32_t delivered = 0;
  uint32_t sinceRestart = 0;
  bool restarted = false;
  while (count > 0) {
    int bitstream = 0;
    // Asks for little-endian, 16-bit, signed samples. The decoder may return less than requested
    // before the end, so only 0 counts as the end.
    const long n = vorbisfile::ov_read(&file, reinterpret_cast<char*>(destination),
                           static_cast<int>(std::min<uint32_t>(count, INT_MAX)), 0, 2, 1, &bitstream);
    if (n > 0) {
      const uint32_t got = static_cast<uint32_t>(n);
      position += got;
      destination += got;
      count -= got;
      delivered += got;
      sinceRestart += got;
    } else if (n == 0) {
      // A file that gives nothing after a restart would loop for ever.
      if (!loop || (restarted && sinceRestart == 0))
        break;
      restarted = true;
      sinceRestart = 0;
      vorbisfile::ov_pcm_seek(&file, 0);
      time = 0.0f;
      position = 0;
    } else {
      break;
    }
  }
  // A restart has already set the time to 0, so only bytes after it are added; without one,
  // sinceRestart equals everything delivered.
  if (rate > 0)
    time += static_cast<float>(sinceRestart) / static_cast<float>(rate * static_cast<int32_t>(frameBytes));
  return delivered;
}

SoundStream* SoundStreamOgg::Clone() {
  if (!source)
    return nullptr;
  // Decoding moves the file position, so the copy gets its own file stream, unlike a PCM clone.
  // AdoptRef takes over the reference that Clone returns.
  cRefPtr<Stream> copySource = AdoptRef(source->Clone());
  if (!copySource)
    return nullptr;
  auto* copy = new SoundStreamOgg;
  copy->group = group;
  copy->mode = mode;
  if (!copy->Open(copySource.Get())) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

// ---- SoundStreamPlaylist ----

SoundStreamPlaylist::SoundStreamPlaylist(const std::vector<cRefPtr<SoundStream>>& tracks) {
  group = 0;
  mode = 1;
  // Tracks that failed to load are left out, so the reads need no null check.
  for (const cRefPtr<SoundStream>& track : tracks)
    if (track)
      entries.push_back({track, 0});
}

// Scales the draw to an index and cuts the fraction: 20000 with 5 tracks gives 0.61 * 4 = 2.44,
// index 2. The list must not be empty, since size() - 1 would wrap.
uint32_t SoundStreamPlaylist::PickRandom() const {
  const int32_t r = SoundRand();
  return static_cast<uint32_t>(static_cast<double>(r) / 32767.0 * static_cast<double>(entries.size() - 1));
}

uint32_t SoundStreamPlaylist::Read(uint32_t count, uint8_t* destination, uint32_t& position, bool loop) {
  if (entries.empty())
    return 0;
  const uint32_t total = static_cast<uint32_t>(entries.size());
  // The caller's position only marks that playback has begun and stays at 1; the real positions
  // are kept per entry. Passing 0 rewinds all tracks and draws a new first one.
  if (position == 0) {
    for (Entry& entry : entries)
      entry.position = 0;
    position = 1;
    current = PickRandom();
  }
  // Without loop only the drawn track plays, and the playlist ends with it.
  if (!loop) {
    Entry& entry = entries[current];
    return entry.stream->Read(count, destination, entry.position, false);
  }
  bool random = true;
  uint32_t empty = 0;
  uint32_t delivered = 0;
  while (count > 0) {
    const uint32_t previous = current;
    Entry& entry = entries[current];
    // Tracks are read without loop, so a short answer marks a track's end and the rest of the
    // request is filled from the next one.
    const uint32_t n = entry.stream->Read(count, destination, entry.position, false);
    bool stop = false;
    if (n < count) {
      empty = n == 0 ? empty + 1 : 0;
      entry.position = 0;
      if (random) {
        current = PickRandom();
        // A repeated draw moves on by one: after track 2 of 5 comes 3, after 4 comes 0. A single
        // track comes back to itself.
        if (current == previous)
          current = (current + 1) % total;
        // With 3 tracks, the fourth empty answer in a row ends the random order. One pass from
        // track 0 follows, and returning to 0 stops the read, so a list of silent tracks cannot
        // loop for ever.
        if (empty > total) {
          random = false;
          current = 0;
        }
      } else {
        current = (current + 1) % total;
        stop = current == 0;
      }
    }
    count -= n;
    destination += n;
    delivered += n;
    if (stop)
      break;
  }
  return delivered;
}

SoundStream* SoundStreamPlaylist::Clone() {
  // The tracks and their positions belong to this one playback, so a copy is reported as an error
  // and refused.
  SoundInternalError();
  return nullptr;
}

bool SoundStreamPlaylist::IsStereo() {
  // The size check comes first because an empty list has no current entry to ask.
  return entries.size() < 2 ? true : entries[current].stream->IsStereo();
}

int32_t SoundStreamPlaylist::GetSampleRate() {
  return entries.size() < 2 ? 44100 : entries[current].stream->GetSampleRate();
}
