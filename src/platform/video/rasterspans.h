// The specialised span functions (internal to raster*.cpp): one per state combination that
// the game draws with, found by the normalised key of the state.
#pragma once

#include "platform/video/rasterpipeline.h"

namespace platform::raster {

using SpanFn = void (*)(const SpanContext& context, SpanRow& row, VectorLevel vector);

struct SpanEntry {
  PipelineKey key;
  SpanFn fn;
  const char* name;
  bool fast; // the key has the vector span
};

// The entry of a key, or null when the key has none (the generic path draws it).
const SpanEntry* FindSpan(const PipelineKey& key);
int SpanCount();
const SpanEntry& SpanAt(int index);
// Draws a row with an entry's span: the 256-bit vector span when asked for and the key has
// one, otherwise the entry's function.
void DrawSpan(const SpanEntry& entry, const SpanContext& context, SpanRow& row, VectorLevel vector);
// The widest vector form this processor runs.
VectorLevel BestVectorLevel();

// The generic path: the same span body with the key read at run time.
void GenericSpan(const PipelineKey& key, const SpanContext& context, SpanRow& row, bool vector);

} // namespace platform::raster
