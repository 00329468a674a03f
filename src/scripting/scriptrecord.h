// The record frame of script objects on a SerialArchive: version bytes, counted references in
// the object-pointer form, and the container routines for lists and maps of nodes.
#pragma once

#include "scripting/scriptobject.h"
#include "utils/serialarchive.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <utility>

class ScriptExpression;

// The order of std::less<std::string> (bytewise as unsigned bytes, a prefix first), with the
// first bytes compared inline: most names of a map differ there, and the library's comparison
// calls memcmp and works out a three-way result at every step of a search. The global scope's
// few hundred names are entered at every start.
struct ScriptNameLess {
  [[gnu::always_inline]] bool operator()(const std::string& a, const std::string& b) const noexcept {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    if (common == 0)
      return a.size() < b.size();
    if (a[0] != b[0])
      return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    const int order = std::memcmp(a.data(), b.data(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
  }
};

// Name to counted object: the entries of name maps and scopes, ordered bytewise.
using ScriptObjectMap = std::map<std::string, cRefPtr<ScriptObject>, ScriptNameLess>;

// Passes one version byte of value 1; loading any other value throws -10.
void SerializeScriptVersion(SerialArchive& archive);

// Whether a reference read from a stream may be null. Fields the interpreter evaluates without
// a test (operands, conditions, list elements) are required, so damaged data fails to load (-2)
// instead of crashing later.
enum class ScriptRefRule { kNullAllowed, kRequired };

// The object pointer that came from the stream, or null; loading an object that is not a T
// destroys it and throws -2, and so does a null under kRequired.
template <typename T> T* AdoptLoadedObject(cSerializable* loaded, ScriptRefRule rule) {
  if (loaded == nullptr) {
    if (rule == ScriptRefRule::kRequired)
      throw -2;
    return nullptr;
  }
  T* typed = dynamic_cast<T*>(loaded);
  if (typed == nullptr) {
    delete loaded;
    throw -2;
  }
  return typed;
}

// A counted reference in the object-pointer form: the class name (empty for null), then the
// object's record. Loading makes the reference hold the object read (created with count 0, so
// the reference is its only owner) and releases the one held before.
template <typename T>
SerialArchive& SerializeTypedRef(SerialArchive& archive, cRefPtr<T>& ref,
                                 ScriptRefRule rule = ScriptRefRule::kNullAllowed) {
  cSerializable* pointer = ref.Get();
  archive.SerializeObjectPtr(pointer);
  if (archive.IsLoading())
    ref = AdoptLoadedObject<T>(pointer, rule);
  return archive;
}

// The same for any script object and for expression nodes.
SerialArchive& SerializeObjectRef(SerialArchive& archive, cRefPtr<ScriptObject>& ref);
SerialArchive& SerializeExpressionRef(SerialArchive& archive, cRefPtr<ScriptExpression>& ref);

// A sequence of counted references: u32 count, then each reference first to last. Loading
// empties the sequence first (releasing what it held) and appends in the order read.
template <typename T, typename Sequence>
SerialArchive& SerializeRefSequence(SerialArchive& archive, Sequence& sequence, ScriptRefRule rule) {
  uint32_t count = static_cast<uint32_t>(sequence.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (auto& ref : sequence)
      SerializeTypedRef<T>(archive, ref, rule);
    return archive;
  }
  sequence.clear();
  for (uint32_t i = 0; i < count; ++i) {
    sequence.emplace_back();
    SerializeTypedRef<T>(archive, sequence.back(), rule);
  }
  return archive;
}

// The elements of a statement block or argument list; no element may be null.
using ScriptExpressionRefList = std::list<cRefPtr<ScriptExpression>>;
SerialArchive& SerializeExpressionRefList(SerialArchive& archive, ScriptExpressionRefList& list);

// A list of strings (parameter names): u32 count, then each string.
SerialArchive& SerializeNameList(SerialArchive& archive, std::list<std::string>& names);

// Name to frame slot: u32 count, then per entry in key order the name and the u32 slot.
SerialArchive& SerializeSlotMap(SerialArchive& archive, std::map<std::string, uint32_t>& slots);

// Numbered expressions (slot, initial value): u32 count, then per pair the u32 and the
// expression reference, which may not be null.
using ScriptIndexedExpressionList = std::list<std::pair<uint32_t, cRefPtr<ScriptExpression>>>;
SerialArchive& SerializeIndexedExpressionList(SerialArchive& archive, ScriptIndexedExpressionList& list);

// Name to object: u32 count, then per entry in key order the name and the object pointer (empty
// class name for a null reference). Loading empties the map first; a name read twice keeps its
// first entry and drops the second object. Entries must be script objects (-2 otherwise).
SerialArchive& SerializeObjectMapEntries(SerialArchive& archive, ScriptObjectMap& entries);
SerialArchive& SerializeFunctionsMapEntries(SerialArchive& archive, ScriptObjectMap& entries);
SerialArchive& SerializeVariablesMapEntries(SerialArchive& archive, ScriptObjectMap& entries);
