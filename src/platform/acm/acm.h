// Our audio compression manager: conversion of compressed WAV data (MS ADPCM, IMA ADPCM,
// GSM 6.10, MPEG layer 3, A-law, mu-law, float) and of PCM of 8, 24 and 32 bits to 16-bit PCM
// through libavcodec, with the calls and flags the original manager offers. Formats are the
// bytes of an 18-byte wave format record followed by its extra bytes.
#pragma once

#include "platform/audio/waveformat.h"

#include <cstdint>

namespace platform {

constexpr uint32_t kAcmOk = 0;
constexpr uint32_t kAcmErrInvalidHandle = 5;
constexpr uint32_t kAcmErrNoMemory = 7;
constexpr uint32_t kAcmErrInvalidFlag = 10;
constexpr uint32_t kAcmErrInvalidParam = 11;
constexpr uint32_t kAcmErrNotPossible = 512;
constexpr uint32_t kAcmErrUnprepared = 514;

constexpr uint32_t kAcmMetricMaxSizeFormat = 50;
// The size every format record of ours fits in.
constexpr uint32_t kAcmMaxFormatSize = 256;

constexpr uint32_t kAcmSuggestTag = 0x00010000;
constexpr uint32_t kAcmSuggestChannels = 0x00020000;
constexpr uint32_t kAcmSuggestSampleRate = 0x00040000;
constexpr uint32_t kAcmSuggestBits = 0x00080000;

constexpr uint32_t kAcmSizeSource = 0x0;
constexpr uint32_t kAcmSizeDestination = 0x1;

constexpr uint32_t kAcmConvertBlockAlign = 0x4;
constexpr uint32_t kAcmConvertStart = 0x10;
constexpr uint32_t kAcmConvertEnd = 0x20;

constexpr uint32_t kAcmHeaderSize = 84;

// One conversion's buffers and results. Convert reports how much of the source it used and how
// much it wrote to the destination.
struct AcmStreamHeader {
  uint32_t size = kAcmHeaderSize;
  uint32_t status = 0;
  uint8_t* source = nullptr;
  uint32_t sourceLength = 0;
  uint32_t sourceLengthUsed = 0;
  uint8_t* destination = nullptr;
  uint32_t destinationLength = 0;
  uint32_t destinationLengthUsed = 0;
  bool prepared = false;
};

class AcmStream;

uint32_t AcmMetrics(uint32_t metric, uint32_t* value);
// Fills a 16-bit PCM format for the source format (its channels and rate kept); the flags say
// which fields of the destination are fixed. kAcmErrNotPossible when no decoder handles the
// source.
uint32_t AcmFormatSuggest(const uint8_t* source, uint32_t sourceSize, uint8_t* destination,
                          uint32_t destinationSize, uint32_t flags);
// Opens a conversion from a compressed source format to a 16-bit PCM destination format with the
// same channels and rate.
uint32_t AcmStreamOpen(AcmStream** stream, const uint8_t* source, uint32_t sourceSize,
                       const uint8_t* destination, uint32_t destinationSize);
// Sizes in whole source blocks: with kAcmSizeDestination, the source bytes whose PCM fits in
// the given destination bytes (at least one block); with kAcmSizeSource, the PCM bytes of the
// given source bytes.
uint32_t AcmStreamSize(AcmStream* stream, uint32_t input, uint32_t* output, uint32_t flags);
// The PCM bytes that every whole source block converts to; 0 for a stream without fixed blocks
// (MPEG audio).
uint32_t AcmStreamBlockPcm(AcmStream* stream);
uint32_t AcmStreamPrepareHeader(AcmStream* stream, AcmStreamHeader* header);
uint32_t AcmStreamUnprepareHeader(AcmStream* stream, AcmStreamHeader* header);
// Converts the source bytes: kAcmConvertStart forgets the decoder's state first,
// kAcmConvertBlockAlign converts whole blocks only, kAcmConvertEnd also the last partial block
// (consumed even when it cannot be decoded). Every successful call uses or writes something,
// except an end call with nothing left; PCM that does not fit waits for the next call.
uint32_t AcmStreamConvert(AcmStream* stream, AcmStreamHeader* header, uint32_t flags);
// Whether the decoder has refused some of the source since the stream was opened (damaged
// data, skipped as it was met). The codec library itself writes nothing to standard error: the
// caller reports the damage in its own log.
bool AcmStreamDamaged(const AcmStream* stream);
uint32_t AcmStreamClose(AcmStream* stream);

} // namespace platform
