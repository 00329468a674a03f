// Shared script texts: buffers, concatenation with spare room, printing.
#include "scripting/scripttext.h"

#include <bit>
#include <cstring>
#include <ostream>

namespace {

// Below this a text is copied at its own size: short texts are the common case and come from
// the small-block pools anyway.
constexpr size_t kRoomFrom = 4096;

// The size, at least needed, of one of eight steps per doubling.
size_t RoomFor(size_t needed) {
  if (needed < kRoomFrom)
    return needed;
  const size_t step = std::bit_floor(needed) / 8;
  return (needed + step - 1) / step * step;
}

} // namespace

ScriptText::ScriptText(std::string&& text) {
  if (!text.empty())
    mBuffer = new Buffer{1, std::move(text)};
}

const std::string& ScriptText::Empty() noexcept {
  static const std::string empty;
  return empty;
}

ScriptText ScriptText::Concat(const std::string& head, const char* tail, size_t tailSize) {
  std::string joined;
  joined.reserve(RoomFor(head.size() + tailSize));
  joined.append(head);
  joined.append(tail, tailSize);
  return ScriptText(std::move(joined));
}

std::ostream& operator<<(std::ostream& out, const ScriptText& text) { return out << text.str(); }
