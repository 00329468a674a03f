// Property maps, the property natives and the collection stream forms.
#include "Kelmarod/propertymap.h"

#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/scriptrecord.h"
#include "utils/serialarchive.h"

void SetScriptVariable(PropertyMap& map, const std::string& name, const ScriptConstant& value) {
  // The value may live inside an object that the entry holds now; take the copy before the
  // entry lets go of it.
  ScriptConstant copy = value;
  map[name] = copy;
}

bool GetScriptVariable(const PropertyMap& map, const std::string& name, ScriptConstant* out) {
  auto found = map.find(name);
  if (found == map.end())
    return false;
  *out = found->second;
  return true;
}

int32_t GetPropertyNative(PropertyMap& map, ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, PropertyArguments rule) {
  result->AssignInt(0);
  // One more than the native takes under the exact rule, so that a call with too many is seen.
  ScriptConstant values[2];
  const int32_t most = rule == PropertyArguments::kExact ? 2 : 1;
  if (EvaluateNativeArguments(context, most, values, arguments, true) != 1)
    return 0;
  GetScriptVariable(map, ReadTextArg(values[0]), result);
  return 0;
}

bool SetPropertyNative(PropertyMap& map, ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, PropertyArguments rule) {
  result->AssignInt(0);
  ScriptConstant values[3];
  const int32_t most = rule == PropertyArguments::kExact ? 3 : 2;
  if (EvaluateNativeArguments(context, most, values, arguments, true) != 2)
    return false;
  SetScriptVariable(map, ReadTextArg(values[0]), values[1]);
  return true;
}

namespace {

// A count from the stream: signed, so a damaged count reads nothing rather than billions.
int32_t SerializeCount(SerialArchive& archive, size_t size) {
  uint32_t count = static_cast<uint32_t>(size);
  archive.SerializeDword(count);
  return static_cast<int32_t>(count);
}

template <typename Map, typename PassKey>
void SerializeObjectMap(SerialArchive& archive, Map& map, PassKey passKey) {
  int32_t count = SerializeCount(archive, map.size());
  if (!archive.IsLoading()) {
    for (auto& [key, object] : map) {
      auto keyCopy = key;
      passKey(keyCopy);
      cRefPtr<ScriptObject> ref = object;
      SerializeObjectRef(archive, ref);
    }
    return;
  }
  map.clear();
  for (int32_t i = 0; i < count; ++i) {
    typename Map::key_type key{};
    passKey(key);
    cRefPtr<ScriptObject> object;
    SerializeObjectRef(archive, object);
    map.emplace(std::move(key), std::move(object));
  }
}

} // namespace

void SerializePropertyMap(SerialArchive& archive, PropertyMap& map) {
  int32_t count = SerializeCount(archive, map.size());
  if (!archive.IsLoading()) {
    for (auto& [key, value] : map) {
      std::string name = key;
      archive.SerializeString(name);
      archive.SerializeObject(value);
    }
    return;
  }
  map.clear();
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    ScriptConstant value;
    archive.SerializeString(name);
    archive.SerializeObject(value);
    // A copy made by construction would take a fresh object part (kind 0): assign into a
    // default entry instead, as a script variable is made.
    auto [entry, inserted] = map.try_emplace(std::move(name));
    if (inserted)
      entry->second = value;
  }
}

void SerializeIdList(SerialArchive& archive, IdList& list) {
  int32_t count = SerializeCount(archive, list.size());
  if (!archive.IsLoading()) {
    for (int32_t& id : list)
      archive.SerializeDword(id);
    return;
  }
  list.clear();
  for (int32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    archive.SerializeDword(id);
    list.push_back(id);
  }
}

void SerializeNamedObjectMap(SerialArchive& archive, NamedObjectMap& map) {
  SerializeObjectMap(archive, map, [&](std::string& key) { archive.SerializeString(key); });
}

void SerializeNumberedObjectMap(SerialArchive& archive, NumberedObjectMap& map) {
  SerializeObjectMap(archive, map, [&](int32_t& key) { archive.SerializeDword(key); });
}

void SerializeRecordMap(SerialArchive& archive, RecordMap& map) {
  int32_t count = SerializeCount(archive, map.size());
  if (!archive.IsLoading()) {
    for (auto& [key, record] : map) {
      int32_t k = key;
      uint8_t version = 2;
      archive.SerializeDword(k);
      archive.SerializeByte(version);
      archive.SerializeDword(record.A);
      archive.SerializePair(record.B, record.C);
      archive.SerializeDword(record.D);
      archive.SerializeDword(record.E);
    }
    return;
  }
  map.clear();
  for (int32_t i = 0; i < count; ++i) {
    int32_t key = 0;
    uint8_t version = 0;
    RecordMapEntry record;
    archive.SerializeDword(key);
    archive.SerializeByte(version);
    if (version < 1 || version > 2)
      throw -10;
    archive.SerializeDword(record.A);
    archive.SerializePair(record.B, record.C);
    archive.SerializeDword(record.D);
    if (version >= 2)
      archive.SerializeDword(record.E);
    // multimap::insert places it after the entries with an equal key.
    map.insert({key, std::move(record)});
  }
}
