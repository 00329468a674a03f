// The prototypes of the script classes that can occur in a stream, and their registration in
// a reading archive.
#pragma once

#include <cstddef>

class SerialArchive;
class cSerializable;

// The number of script classes an archive can read back.
constexpr size_t kScriptPrototypeCount = 45;

// Registers the 45 static prototypes in their fixed order; names already registered keep
// their first prototype, so calling it twice changes nothing. Throws nothing.
void RegisterScriptPrototypes(SerialArchive& archive);

// The prototype at position index (0 to kScriptPrototypeCount - 1) of the registration order.
cSerializable* ScriptPrototype(size_t index);
