// Script arrays: the indexable base, the one concrete array (a sequence of element variables
// with index access, growth and the element operations of the natives), and the initialiser
// node that builds a new array from a list of expressions.
#pragma once

#include "scripting/bodkable.h"
#include "scripting/functions.h"
#include "scripting/operators.h"
#include "scripting/scriptvalue.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class SerialArchive;
class ScriptExpressionList;

// The most elements an array may hold. An index that would grow an array past it, a count
// above it or an array operation whose result would pass it is a run-time error: a script's
// typo must not exhaust memory and end the program.
constexpr uint32_t kScriptArrayMaxCount = 1u << 24;

// The text of the run-time error for an element count beyond kScriptArrayMaxCount.
std::string ScriptArrayCountMessage(uint64_t count);

// An object that index access reaches (kind code 8, flag kScriptFlagIndexable); member access
// refuses it.
class ScriptArray : public ScriptMemberObject {
public:
  ScriptArray();

  // "ScriptArray" + text.
  std::string Describe() override;
  // Does nothing: arrays have no members, and member access refuses them before it gets here.
  void GetSubobject(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* key) override;

  std::string GetTypeName() override;
  // One version byte and nothing else, not even the ScriptObject part.
  void Serialize(SerialArchive& archive) override;
};

// One slot of a script array: no element yet (null), an element that holds an Integer in the
// slot itself, or the element's variable, held by counted reference. An element that nobody
// refers to behaves as a variable of its own that nobody else holds, so an Integer stored by
// the interpreter's fast paths stays in the slot (16 bytes, where a variable takes 152); the
// variable is made, with that value, as soon as anything asks for it (Get), and kept from then
// on. Slots move but are not copied: a copy would split one element into two.
class ScriptArraySlot {
public:
  ScriptArraySlot() noexcept = default;
  ScriptArraySlot(cRefPtr<ScriptScriptVariable> variable) noexcept : mVariable(std::move(variable)) {}
  ScriptArraySlot(ScriptArraySlot&& other) noexcept
      : mVariable(std::move(other.mVariable)), mInteger(other.mInteger), mHoldsInteger(other.mHoldsInteger) {
    other.mHoldsInteger = false;
  }
  ScriptArraySlot& operator=(ScriptArraySlot&& other) noexcept {
    if (this != &other) {
      mVariable = std::move(other.mVariable);
      mInteger = other.mInteger;
      mHoldsInteger = std::exchange(other.mHoldsInteger, false);
    }
    return *this;
  }
  ScriptArraySlot(const ScriptArraySlot&) = delete;
  ScriptArraySlot& operator=(const ScriptArraySlot&) = delete;

  // Whether an element exists in the slot.
  explicit operator bool() const { return mHoldsInteger || mVariable; }
  // The element's variable (made from the Integer held in place where there is one); null for
  // an empty slot.
  ScriptScriptVariable* Get() {
    if (mHoldsInteger) [[unlikely]]
      MakeVariable();
    return mVariable.Get();
  }
  ScriptScriptVariable* operator->() { return Get(); }
  operator cRefPtr<ScriptScriptVariable>() { return cRefPtr<ScriptScriptVariable>(Get()); }

  // The element's Integer, read without making its variable: false for an empty slot and an
  // element that holds anything else.
  [[gnu::always_inline]] bool ReadInteger(int32_t* out) const {
    if (mHoldsInteger) {
      *out = mInteger;
      return true;
    }
    const ScriptScriptVariable* element = mVariable.Get();
    if (element == nullptr || element->kindCode != kKindScriptVariable || element->value.type != kValueInteger)
      return false;
    *out = element->value.intValue;
    return true;
  }
  // Stores an Integer without the mark into the element, making the element where the slot is
  // empty: in the slot itself unless the element has its variable and something besides the
  // slot refers to it. A variable that only the slot holds, as Get made it (no name, flags,
  // text or initial value, no text or object in its value), gives way to the Integer in the
  // slot: what is stored then is what the variable would hold, and Get makes it again as it was
  // when anything asks for it.
  [[gnu::always_inline]] void StoreInteger(int32_t value) { StoreIntegerInSlot(value); }
  // StoreInteger, answering false where the Integer went into the element's variable, which
  // something besides the slot holds.
  [[gnu::always_inline]] bool StoreIntegerInSlot(int32_t value) {
    if (mVariable) {
      if (mVariable->RefCount() != 1 || !AsMade(*mVariable)) {
        mVariable->value.AssignInt(value);
        return false;
      }
      mVariable = nullptr;
    }
    mInteger = value;
    mHoldsInteger = true;
    return true;
  }

private:
  [[gnu::noinline]] void MakeVariable();
  // Whether the variable is as MakeVariable makes it, but for the Integer its value may hold.
  [[gnu::noinline]] static bool AsMade(const ScriptScriptVariable& variable);

  cRefPtr<ScriptScriptVariable> mVariable;
  int32_t mInteger = 0;
  bool mHoldsInteger = false;
};

// The slots of an array, in blocks that never move: block k holds 8 << k slots, so that a small
// array takes a few hundred bytes, a large one at most about twice what it uses (and only the
// pages its slots reach), and a slot is found from its index by a bit count, a shift and two
// loads. A slot keeps its address while the array grows. Shrinking and clearing take the slots
// out first and release their elements only once the sequence is consistent again, so that an
// element whose release reaches this array finds it in order.
class ScriptArraySlots {
public:
  template <bool kConst> class Iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ScriptArraySlot;
    using difference_type = std::ptrdiff_t;
    using Owner = std::conditional_t<kConst, const ScriptArraySlots, ScriptArraySlots>;
    using reference = std::conditional_t<kConst, const ScriptArraySlot&, ScriptArraySlot&>;
    using pointer = std::conditional_t<kConst, const ScriptArraySlot*, ScriptArraySlot*>;

    Iterator() = default;
    Iterator(Owner* owner, size_t index) : mOwner(owner), mIndex(index) {}
    reference operator*() const { return (*mOwner)[mIndex]; }
    pointer operator->() const { return &(*mOwner)[mIndex]; }
    Iterator& operator++() {
      ++mIndex;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++mIndex;
      return before;
    }
    bool operator==(const Iterator& other) const { return mIndex == other.mIndex; }

  private:
    Owner* mOwner = nullptr;
    size_t mIndex = 0;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  ScriptArraySlots() noexcept = default;
  ~ScriptArraySlots() { clear(); }
  ScriptArraySlots(const ScriptArraySlots&) = delete;
  ScriptArraySlots& operator=(const ScriptArraySlots&) = delete;

  size_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }

  [[gnu::always_inline]] ScriptArraySlot& operator[](size_t index) { return *Address(static_cast<uint32_t>(index)); }
  [[gnu::always_inline]] const ScriptArraySlot& operator[](size_t index) const { return *Address(static_cast<uint32_t>(index)); }

  // A slot of the first block: position below 8 and below size().
  [[gnu::always_inline]] ScriptArraySlot& First(uint32_t position) { return mFirst[position]; }
  [[gnu::always_inline]] const ScriptArraySlot& First(uint32_t position) const { return mFirst[position]; }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, mSize}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, mSize}; }

  // Count slots: new ones empty, those past count released after they left the sequence.
  void resize(size_t count);
  // No slots; the elements are released after the sequence is empty, and the blocks freed.
  void clear();
  template <typename... Args> ScriptArraySlot& emplace_back(Args&&... args) {
    ScriptArraySlot* slot = SlotToFill();
    new (slot) ScriptArraySlot(std::forward<Args>(args)...);
    ++mSize;
    return *slot;
  }
  // The slots made from first..last (variable references), in place of the present ones.
  template <typename It> void assign(It first, It last) {
    clear();
    for (; first != last; ++first)
      emplace_back(*first);
  }

private:
  static constexpr uint32_t kFirstBits = 3;
  static constexpr uint32_t kFirst = 1u << kFirstBits;

  // The block of a position and the slot's place in it: position + 8 has its top bit at
  // 3 + block, and the bits below it are the place.
  static uint32_t BlockOf(uint32_t position) {
    return static_cast<uint32_t>(std::bit_width(position + kFirst)) - (kFirstBits + 1);
  }
  [[gnu::always_inline]] ScriptArraySlot* Address(uint32_t position) const {
    // The first block, which most accesses of small arrays reach, without the table's load.
    if (position < kFirst)
      return mFirst + position;
    const uint32_t biased = position + kFirst;
    const uint32_t block = BlockOf(position);
    return mBlocks[block] + (biased - (kFirst << block));
  }
  // Where the slot after the last goes, its block allocated when it is the first there.
  ScriptArraySlot* SlotToFill() {
    if (BlockOf(static_cast<uint32_t>(mSize)) >= mBlocks.size()) [[unlikely]]
      AddBlock();
    return Address(static_cast<uint32_t>(mSize));
  }
  void AddBlock();

  std::vector<ScriptArraySlot*> mBlocks; // raw storage; the slots below mSize are constructed
  ScriptArraySlot* mFirst = nullptr;     // mBlocks[0] while there is one
  size_t mSize = 0;
};

// The array of the script language (kind code 25). Element i is the element in slot i; a null
// slot is an element nobody has reached yet and gets its variable on first access. The array
// holds its element variables by counted references, and so may anyone else: arrays built by
// the array operators share their element variables with their operands.
//
// Valid indexes are -2 (the element count), -1 (one past the last element) and 0 up to
// kScriptArrayMaxCount - 1.
class ScriptNormalArray : public ScriptArray {
public:
  ScriptNormalArray();
  ~ScriptNormalArray() override;

  // "NormalArray" + text.
  std::string Describe() override;

  // Index access. The index value is resolved as long as it refers to a variable or a literal
  // node, then read as an integer (a String by atoi, a Float truncated toward zero). Index -2
  // gives the element count as an Integer; any other gives an Object value referring to the
  // element variable from ElementAt. The result never carries the constant mark. An index
  // without an integer value (unspecified, an object) or outside the valid range is a run-time
  // error at this array's source position: result Integer 0, and the array is not touched.
  void GetIndexedElement(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* index) override;

  // The element variable at the index, created when its slot is null; an index at or past the
  // end first grows the array to index + 1 slots, the new ones null. -1 stands for the count
  // (appends). The array keeps the variable; the caller does not own it. Null, with the array
  // unchanged, for an index below -1 or one at or past kScriptArrayMaxCount.
  ScriptScriptVariable* ElementAt(int32_t index);

  // For natives: copies the value of the element from ElementAt (created and the array grown as
  // index access does) into out, mark included; index -2 gives the count as an Integer without
  // the mark. An invalid index is a run-time error without line information: out becomes
  // Integer 0 and the answer is false.
  bool GetElement(int32_t index, ScriptConstant* out);
  // For natives: copies the value into the element from ElementAt, mark included. Index -2 sets
  // the element count instead from the value read as an integer (a negative count counts as 0):
  // the array grows by null slots or loses its tail, releasing those elements. An invalid index,
  // a count without an integer value or one above kScriptArrayMaxCount is a run-time error
  // without line information; nothing changes and the answer is false.
  bool SetElement(int32_t index, const ScriptConstant& value);

  uint32_t Count() const { return static_cast<uint32_t>(elements.size()); }
  // Appends further references to the elements of the slots begin..end-1 of source, whose
  // variables are made where they hold their Integer in place (null slots stay null). The
  // caller keeps the result within kScriptArrayMaxCount.
  void AppendElements(ScriptNormalArray& source, uint32_t begin, uint32_t end);
  // The assignment of an Integer without the mark to the element at index: the element made
  // and the array grown as ElementAt does, the value stored as SetValue stores it. False, with
  // nothing changed, for an index below 0 or at or past kScriptArrayMaxCount.
  [[gnu::always_inline]] bool StoreInteger(int32_t index, int32_t value) {
    if (static_cast<uint32_t>(index) < elements.size()) [[likely]] {
      elements[static_cast<uint32_t>(index)].StoreInteger(value);
      return true;
    }
    return StoreIntegerGrowing(index, value);
  }

  std::string GetTypeName() override;
  // Version byte 1, the ScriptObject part, the u32 count, then each slot as an object pointer
  // (the empty name for a null slot). Loading replaces every slot by what was read; a slot that
  // is no script variable is refused (-2), and so is a count above kScriptArrayMaxCount (-10).
  void Serialize(SerialArchive& archive) override;
  // An empty array, count 0.
  cSerializable* CreateInstance() override;

  ScriptArraySlots elements;

private:
  // StoreInteger past the last element (or refused).
  bool StoreIntegerGrowing(int32_t index, int32_t value);
};

// The node of an initialiser "{" expressions "}" (kind code 28).
class ScriptArrayInit : public ScriptCachedExpression {
public:
  ScriptArrayInit();
  // The parser's node: keeps the list, or null when the list is empty.
  explicit ScriptArrayInit(const cRefPtr<ScriptExpressionList>& list);
  ~ScriptArrayInit() override;

  // "Array inicializer" + text.
  std::string Describe() override;
  // A new array with one element per expression: each expression, in list order, is evaluated
  // straight into its element's value, which is then resolved (ResolveConstantReference), so
  // elements hold values and never the variables named in the list. The result becomes an
  // Object value referring to the new array, without the mark, and the answer 0. A non-zero code
  // of an expression is answered at once; the partly built array is dropped and result stays as
  // it was.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;

  std::string GetTypeName() override;
  // Two version bytes, the ScriptObject part, the element list as an object pointer (empty when
  // null; anything but an expression list is refused with -2). The cached value is not saved.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptExpressionList> elementList;
};

// The reduce action's builder: a new node for the list (null stored for an empty list), held by
// the returned reference alone.
cRefPtr<ScriptArrayInit> BuildArrayInit(const cRefPtr<ScriptExpressionList>& list);
