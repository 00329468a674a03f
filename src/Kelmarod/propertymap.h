// Named script values that game objects carry (property maps, the player's script variables),
// the natives GetProperty and SetProperty over them, and the stream forms of the collections that
// heroes, level records, profiles and players save.
#pragma once

#include "scripting/scriptvalue.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class SerialArchive;
class ScriptExpressionList;

// Name to value, ordered byte by byte as unsigned characters (std::string's own order), the
// shorter of two names with a common beginning first; names differ by case.
using PropertyMap = std::map<std::string, ScriptConstant>;
// Ids in the order inserted (perk ids, spell ids).
using IdList = std::vector<int32_t>;
// Name or number to a counted persistent object; a reference may be null.
using NamedObjectMap = std::map<std::string, cRefPtr<ScriptObject>>;
using NumberedObjectMap = std::map<int32_t, cRefPtr<ScriptObject>>;

// A versioned record of a record map: five words and a reference that is not saved.
struct RecordMapEntry {
  int32_t A = 0;
  int32_t B = 0;
  int32_t C = 0;
  int32_t D = 0;
  int32_t E = 0;
  cRefPtr<ScriptObject> ref;
};
// Equal keys allowed; a new entry goes after those with its key.
using RecordMap = std::multimap<int32_t, RecordMapEntry>;

// Creates the entry when missing, then stores the value into it: type, mark and the payload of
// the type, the other payload fields cleared (an Object keeps its object alive).
void SetScriptVariable(PropertyMap& map, const std::string& name, const ScriptConstant& value);
// False (out untouched) when the name is missing; otherwise out becomes a copy of the value.
bool GetScriptVariable(const PropertyMap& map, const std::string& name, ScriptConstant* out);

// How the property natives count their arguments. The player's natives do nothing for a call
// with another number of arguments than they take; those of heroes, level records and profiles
// evaluate no more than they take and ignore the rest.
enum class PropertyArguments : uint8_t { kExact, kAtMost };

// The natives GetProperty (name) and SetProperty (name, value) over a map, for the classes whose
// members they are. The result is Integer 0 unless GetProperty finds the name. SetProperty
// answers whether it stored the value.
int32_t GetPropertyNative(PropertyMap& map, ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments,
                          PropertyArguments rule = PropertyArguments::kExact);
bool SetPropertyNative(PropertyMap& map, ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments,
                       PropertyArguments rule = PropertyArguments::kExact);

// The stream forms. Each saves or loads as the archive's direction says; loading empties the
// collection first, and a count of 0 or less reads nothing. What was read before a failure stays.
// u32 count, then per entry in key order the key and the value as an embedded "ScriptConstant";
// a name read twice keeps its first value.
void SerializePropertyMap(SerialArchive& archive, PropertyMap& map);
// u32 count, then the ids in list order.
void SerializeIdList(SerialArchive& archive, IdList& list);
// u32 count, then per entry in key order the key and the object pointer (empty class name for
// null); a key read twice keeps its first object.
void SerializeNamedObjectMap(SerialArchive& archive, NamedObjectMap& map);
// The same with u32 keys.
void SerializeNumberedObjectMap(SerialArchive& archive, NumberedObjectMap& map);
// u32 count, then per entry the key, a record version byte (2 when saving; 1 and 2 are read,
// others throw -10), A, the pair B C, D and, from version 2, E. Equal keys keep their order.
void SerializeRecordMap(SerialArchive& archive, RecordMap& map);
