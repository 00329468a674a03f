// The member identifiers: their class, the static objects built from the table, the key lists of
// the member tables and the entry of the identifiers into a scope.
#include "scripting/memberids.h"

#include "scripting/scriptrecord.h"
#include "scripting/scriptscope.h"

#include <vector>

// --- ScriptNonspecId ---------------------------------------------------------------------------

ScriptNonspecId::ScriptNonspecId(const std::string& constructionName) {
  kindCode = kKindNonspecId;
  SetName(constructionName);
}

ScriptNonspecId::~ScriptNonspecId() = default;

std::string ScriptNonspecId::Describe() { return "Nonspecified id" + text; }

std::string ScriptNonspecId::GetTypeName() { return "ScriptNonspecId"; }

void ScriptNonspecId::Serialize(SerialArchive& archive) { SerializeScriptVersion(archive); }

cSerializable* ScriptNonspecId::CreateInstance() { return CreateScriptInstance<ScriptNonspecId>(); }

// --- The static identifiers --------------------------------------------------------------------

static_assert(kMemberIdCount == 266);
static_assert(static_cast<size_t>(MemberTable::Paper2) + 1 == kMemberTableCount);

namespace {

struct IdentifierStore {
  ScriptNonspecId* identifiers[kMemberIdCount] = {};
  std::vector<ScriptNonspecId*> keys[kMemberTableCount];
};

// Built in table order on first use, which the definition below brings into static
// initialisation, and never destroyed: the global scope and member tables owned by other statics
// may still release their references while the exit handlers run, and the count the identifier
// keeps from its construction never lets it reach 0.
IdentifierStore& Store() {
  static IdentifierStore& store = *[] {
    auto* built = new IdentifierStore;
    for (size_t i = 0; i < kMemberIdCount; ++i) {
      const MemberIdRow& row = MemberIdTable::kRows[i];
      built->identifiers[i] = new ScriptNonspecId(std::string(row.constructionName));
      for (size_t table = 0; table < kMemberTableCount; ++table)
        if (row.In(static_cast<MemberTable>(table)))
          built->keys[table].push_back(built->identifiers[i]);
    }
    return built;
  }();
  return store;
}

[[maybe_unused]] const IdentifierStore& gBuiltAtStartUp = Store();

} // namespace

ScriptNonspecId* MemberId(MemberName name) { return Store().identifiers[name.Index()]; }

ScriptNonspecId* MemberIdAt(size_t index) {
  return index < kMemberIdCount ? Store().identifiers[index] : nullptr;
}

std::span<ScriptNonspecId* const> MemberKeys(MemberTable table) {
  const size_t index = static_cast<size_t>(table);
  if (index >= kMemberTableCount)
    return {};
  return Store().keys[index];
}

uint32_t RegisterScriptMemberIds(ScriptMemoryManager* scope) {
  uint32_t entered = 0;
  for (size_t i = 0; i < kMemberIdCount; ++i)
    if (scope->AddName(std::string(MemberIdTable::kRows[i].scriptName), MemberIdAt(i)))
      ++entered;
  static constexpr MemberName kEnteredTwice[] = {"DuveraLidu", "Populace", "Domu"};
  for (MemberName name : kEnteredTwice)
    if (scope->AddName(std::string(MemberIdTable::kRows[name.Index()].scriptName), MemberId(name)))
      ++entered;
  return entered;
}
