// Script arrays: element look-up and growth, index access, the element operations of the
// natives, the array initialiser's evaluation, and the records of the three classes.
#include "scripting/arrays.h"

#include "platform/stackguard.h"
#include "scripting/functions.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/scriptrecord.h"
#include "scripting/statements.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <utility>

namespace {

// A chain of variables and literal nodes longer than this is taken for a cycle.
constexpr int kIndexResolveSteps = 64;

template <typename T> cRefPtr<T> NewObject(T* object) {
  cRefPtr<T> ref = object;
  object->Release();
  return ref;
}

std::string InvalidIndexMessage(int32_t index) {
  return "Neplatny index pole:" + ScriptIntToText(index) + "\n";
}

std::string InvalidIndexMessage(const ScriptConstant& value) {
  return "Neplatny index pole:" + PrintScriptValue(value) + "\n";
}

std::string InvalidCountMessage(const ScriptConstant& value) {
  return "Neplatny pocet prvku pole:" + PrintScriptValue(value) + "\n";
}

// Replaces value, in place, by what it refers to for as long as it refers to a variable or a
// literal node. A chain that does not end (a variable holding a reference to itself) is cut
// off, which leaves an Object value: no index.
void ResolveIndexValue(ScriptCallContext* context, ScriptConstant* value) {
  for (int step = 0; step < kIndexResolveSteps; ++step) {
    if (value->type != kValueObject || !value->objectValue)
      return;
    // Kind codes come from saved data: the class is checked before the object is used.
    ScriptObject* object = value->objectValue.Get();
    if (object->kindCode == kKindScriptVariable || object->kindCode == kKindNativeVariable) {
      cRefPtr<ScriptVariable> variable = ScriptCast<ScriptVariable>(object);
      if (!variable)
        return;
      ScriptConstant read;
      variable->Evaluate(context, &read);
      *value = read;
    } else if (object->kindCode == kKindConstant) {
      cRefPtr<ScriptConstant> literal = ScriptCast<ScriptConstant>(object);
      if (!literal)
        return;
      *value = *literal;
    } else {
      return;
    }
  }
}

// The integer of an index or count value: a String by atoi, an Integer as it is, a Float
// truncated; false for the types without one.
bool IntegerOf(const ScriptConstant& value, int32_t* out) {
  if (value.type != kValueString && value.type != kValueInteger && value.type != kValueFloat)
    return false;
  value.GetInt(out);
  return true;
}

// The common indexes, an Integer and a reference to a script variable holding one, read without
// copying: the number that resolving and reading them gives. False for every other index.
bool DirectIndex(const ScriptConstant& index, int32_t* out) {
  const ScriptConstant* value = &index;
  if (index.type == kValueObject) {
    const ScriptObject* object = index.objectValue.Get();
    if (object == nullptr || object->kindCode != kKindScriptVariable ||
        (object->classes & kClassScriptVariable) == 0)
      return false;
    value = &static_cast<const ScriptScriptVariable*>(object)->value;
  }
  if (value->type != kValueInteger)
    return false;
  *out = value->intValue;
  return true;
}

} // namespace

std::string ScriptArrayCountMessage(uint64_t count) {
  return "Neplatny pocet prvku pole:" + std::to_string(count) + "\n";
}

// --- ScriptArraySlot ---------------------------------------------------------------------------

void ScriptArraySlot::MakeVariable() {
  // What ElementAt would have made, holding the Integer that was stored since.
  mVariable = NewObject(new ScriptScriptVariable);
  mVariable->value.AssignInt(mInteger);
  mHoldsInteger = false;
}

bool ScriptArraySlot::AsMade(const ScriptScriptVariable& variable) {
  constexpr uint32_t kClasses = kClassExpression | kClassVariable | kClassScriptVariable;
  const ScriptConstant& value = variable.value;
  return variable.classes == kClasses && variable.kindCode == kKindScriptVariable && variable.ScriptObject::flags == 0 &&
         variable.sourceOffset == -1 && variable.text.empty() && variable.ScriptVariable::flags == 0 &&
         variable.name.empty() && !variable.initialValue && value.kindCode == kKindConstant && value.flags == 0 &&
         value.sourceOffset == -1 && value.text.empty() && value.classes == (kClassExpression | kClassConstant) &&
         value.stringValue.buffer_bits() == 0 && !value.objectValue &&
         (value.type == kValueInteger || value.type == kValueUnspecified || value.type == kValueFloat);
}

// --- ScriptArraySlots --------------------------------------------------------------------------

void ScriptArraySlots::AddBlock() {
  const size_t slots = size_t{kFirst} << mBlocks.size();
  mBlocks.reserve(mBlocks.size() + 1);
  mBlocks.push_back(static_cast<ScriptArraySlot*>(::operator new(slots * sizeof(ScriptArraySlot))));
  mFirst = mBlocks.front();
}

void ScriptArraySlots::resize(size_t count) {
  if (count >= mSize) {
    while (mSize < count) {
      ScriptArraySlot* slot = SlotToFill();
      new (slot) ScriptArraySlot;
      ++mSize;
    }
    return;
  }
  // The tail leaves the sequence first; its elements go when `dropped` does.
  std::vector<ScriptArraySlot> dropped;
  dropped.reserve(mSize - count);
  for (size_t i = count; i < mSize; ++i) {
    ScriptArraySlot& slot = (*this)[i];
    dropped.push_back(std::move(slot));
    slot.~ScriptArraySlot();
  }
  mSize = count;
  // Blocks that hold no slot any more are given back.
  const size_t blocksUsed = count == 0 ? 0 : BlockOf(static_cast<uint32_t>(count - 1)) + 1;
  while (mBlocks.size() > blocksUsed) {
    ::operator delete(mBlocks.back());
    mBlocks.pop_back();
  }
  if (mBlocks.empty())
    mFirst = nullptr;
}

void ScriptArraySlots::clear() {
  std::vector<ScriptArraySlot*> blocks = std::move(mBlocks);
  mBlocks.clear();
  mFirst = nullptr;
  const size_t count = std::exchange(mSize, 0);
  // The sequence is empty before the first element is released.
  for (size_t block = 0, position = 0; block < blocks.size(); ++block) {
    const size_t slots = size_t{kFirst} << block;
    for (size_t i = 0; i < slots && position < count; ++i, ++position)
      blocks[block][i].~ScriptArraySlot();
    ::operator delete(blocks[block]);
  }
}

// --- ScriptArray -------------------------------------------------------------------------------

ScriptArray::ScriptArray() {
  kindCode = kKindArray;
  flags |= kScriptFlagIndexable;
}

std::string ScriptArray::Describe() { return "ScriptArray" + text; }

void ScriptArray::GetSubobject(ScriptCallContext*, ScriptConstant*, ScriptConstant*) {}

std::string ScriptArray::GetTypeName() { return "ScriptArray"; }

void ScriptArray::Serialize(SerialArchive& archive) { SerializeScriptVersion(archive); }

// --- ScriptNormalArray -------------------------------------------------------------------------

ScriptNormalArray::ScriptNormalArray() {
  kindCode = kKindNormalArray;
  classes |= kClassNormalArray;
}

ScriptNormalArray::~ScriptNormalArray() { elements.clear(); }

std::string ScriptNormalArray::Describe() { return "NormalArray" + text; }

void ScriptNormalArray::GetIndexedElement(ScriptCallContext* context, ScriptConstant* result,
                                          ScriptConstant* index) {
  int32_t number = 0;
  if (!DirectIndex(*index, &number)) {
    ScriptConstant indexValue = *index;
    ResolveIndexValue(context, &indexValue);
    if (!IntegerOf(indexValue, &number)) {
      ScriptRuntimeError(context, sourceOffset, InvalidIndexMessage(indexValue), result);
      return;
    }
  }
  if (number == -2) {
    result->SetInt(static_cast<int32_t>(Count()));
    return;
  }
  ScriptScriptVariable* element = ElementAt(number);
  if (element == nullptr) {
    ScriptRuntimeError(context, sourceOffset, InvalidIndexMessage(number), result);
    return;
  }
  result->SetObject(cRefPtr<ScriptObject>(element));
}

ScriptScriptVariable* ScriptNormalArray::ElementAt(int32_t index) {
  if (index < -1)
    return nullptr;
  const uint32_t position = index == -1 ? Count() : static_cast<uint32_t>(index);
  if (position >= kScriptArrayMaxCount)
    return nullptr;
  if (position == elements.size())
    return elements.emplace_back(NewObject(new ScriptScriptVariable)).Get(); // an append
  if (position > elements.size())
    elements.resize(position + 1);
  ScriptArraySlot& slot = elements[position];
  if (!slot)
    slot = NewObject(new ScriptScriptVariable);
  return slot.Get();
}

bool ScriptNormalArray::StoreIntegerGrowing(int32_t index, int32_t value) {
  if (index < 0 || static_cast<uint32_t>(index) >= kScriptArrayMaxCount)
    return false;
  const auto position = static_cast<uint32_t>(index);
  if (position == elements.size()) {
    elements.emplace_back().StoreInteger(value); // the common growth: one past the last
    return true;
  }
  if (position > elements.size())
    elements.resize(position + 1);
  elements[position].StoreInteger(value);
  return true;
}

bool ScriptNormalArray::GetElement(int32_t index, ScriptConstant* out) {
  if (index == -2) {
    out->SetInt(static_cast<int32_t>(Count()));
    return true;
  }
  ScriptScriptVariable* element = ElementAt(index);
  if (element == nullptr) {
    ScriptRuntimeError(nullptr, sourceOffset, InvalidIndexMessage(index), out);
    return false;
  }
  *out = element->value;
  return true;
}

bool ScriptNormalArray::SetElement(int32_t index, const ScriptConstant& value) {
  if (index == -2) {
    int32_t count = 0;
    if (!IntegerOf(value, &count)) {
      ScriptRuntimeError(nullptr, sourceOffset, InvalidCountMessage(value), nullptr);
      return false;
    }
    if (count < 0)
      count = 0;
    if (static_cast<uint32_t>(count) > kScriptArrayMaxCount) {
      ScriptRuntimeError(nullptr, sourceOffset, ScriptArrayCountMessage(static_cast<uint32_t>(count)),
                         nullptr);
      return false;
    }
    // Dropped elements are released only once the sequence no longer holds them (resize does
    // so): one of them may hold the last reference to something whose destruction reaches this
    // array.
    elements.resize(static_cast<uint32_t>(count));
    return true;
  }
  ScriptScriptVariable* element = ElementAt(index);
  if (element == nullptr) {
    ScriptRuntimeError(nullptr, sourceOffset, InvalidIndexMessage(index), nullptr);
    return false;
  }
  element->SetValue(nullptr, &value);
  return true;
}

void ScriptNormalArray::AppendElements(ScriptNormalArray& source, uint32_t begin, uint32_t end) {
  // source may be this array: the end is fixed before anything is appended, and each element's
  // variable is taken before the push, which may move the slots of this array.
  end = std::min(end, source.Count());
  for (uint32_t i = begin; i < end; ++i) {
    cRefPtr<ScriptScriptVariable> shared = source.elements[i].Get();
    elements.emplace_back(std::move(shared));
  }
}

std::string ScriptNormalArray::GetTypeName() { return "ScriptNormalArray"; }

void ScriptNormalArray::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptObject::Serialize(archive);
  uint32_t count = Count();
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    // Every element is written as its variable; one held in place gets its variable now and
    // keeps it, so that each is one object, with an address of its own, for the whole record.
    for (ScriptArraySlot& element : elements) {
      cRefPtr<ScriptScriptVariable> variable = element.Get();
      SerializeTypedRef<ScriptScriptVariable>(archive, variable);
    }
    return;
  }
  if (count > kScriptArrayMaxCount)
    throw -10;
  elements.clear();
  for (uint32_t i = 0; i < count; ++i) {
    cRefPtr<ScriptScriptVariable> variable;
    SerializeTypedRef<ScriptScriptVariable>(archive, variable);
    elements.emplace_back(std::move(variable));
  }
}

cSerializable* ScriptNormalArray::CreateInstance() { return CreateScriptInstance<ScriptNormalArray>(); }

// --- ScriptArrayInit ---------------------------------------------------------------------------

ScriptArrayInit::ScriptArrayInit() { kindCode = kKindArrayInit; }

ScriptArrayInit::ScriptArrayInit(const cRefPtr<ScriptExpressionList>& list) : ScriptArrayInit() {
  if (list && !list->IsEmpty())
    elementList = list;
}

ScriptArrayInit::~ScriptArrayInit() { elementList = nullptr; }

std::string ScriptArrayInit::Describe() { return "Array inicializer" + text; }

ScriptControlCode ScriptArrayInit::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  if (platform::StackIsLow())
    return ScriptStackExhausted(context, sourceOffset, result);
  cRefPtr<ScriptNormalArray> array = NewObject(new ScriptNormalArray);
  // The list stays alive while its expressions run, even if one of them drops this node.
  cRefPtr<ScriptExpressionList> list = elementList;
  if (list && !list->IsEmpty()) {
    const size_t count = list->Count();
    if (count > kScriptArrayMaxCount)
      return ScriptRuntimeError(context, sourceOffset, ScriptArrayCountMessage(count), result);
    array->ElementAt(static_cast<int32_t>(count - 1));
    int32_t i = 0;
    for (const cRefPtr<ScriptExpression>& expression : list->elements) {
      ScriptScriptVariable* element = array->ElementAt(i++);
      ScriptControlCode code = expression->Evaluate(context, &element->value);
      if (code != kScriptNormal)
        return code;
      ResolveConstantReference(context, &element->value);
    }
  }
  result->SetObject(array);
  return kScriptNormal;
}

std::string ScriptArrayInit::GetTypeName() { return "ScriptArrayInit"; }

void ScriptArrayInit::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptExpression::Serialize(archive); // the second version byte and the ScriptObject part
  SerializeTypedRef<ScriptExpressionList>(archive, elementList);
}

cSerializable* ScriptArrayInit::CreateInstance() { return CreateScriptInstance<ScriptArrayInit>(); }

cRefPtr<ScriptArrayInit> BuildArrayInit(const cRefPtr<ScriptExpressionList>& list) {
  return NewObject(new ScriptArrayInit(list));
}
