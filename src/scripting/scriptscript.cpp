// The compiled script and the specifier node: construction, linking into the enclosing scope,
// calls by name, records, and the freezing of callback calls.
#include "scripting/scriptscript.h"

#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/scripterror.h"
#include "scripting/scriptrecord.h"
#include "scripting/statements.h"
#include "utils/serialarchive.h"

#include <utility>

namespace {

bool LookupScriptSource(const ScriptScript* script, const char** source, std::string* name) {
  if (script == nullptr)
    return false;
  *source = script->sourceText.c_str();
  *name = script->name; // run-time errors are logged under the name the script was compiled as
  return true;
}

bool LookupScriptPath(const ScriptScript* script, std::string* path) {
  if (script == nullptr)
    return false;
  *path = script->sourcePath;
  return true;
}

// Every entry of a loaded map must be of the class the interpreter will use it as.
template <typename T> void CheckLoadedEntries(const ScriptObjectMap& entries) {
  for (const auto& [entryName, object] : entries)
    if (ScriptCast<T>(object.Get()) == nullptr)
      throw -2;
}

} // namespace

void RegisterScriptScriptHooks() {
  SetScriptSourceLookup(&LookupScriptSource);
  SetScriptPathLookup(&LookupScriptPath);
}

ScriptScript::ScriptScript() { kindCode = kKindScript; }

ScriptScript::ScriptScript(std::string scriptName, ScriptMemoryManager* parentScope,
                           const cRefPtr<ScriptVariablesMap>& vars, const cRefPtr<ScriptFunctionsMap>& funcs,
                           bool initialise)
    : ScriptScript() {
  RegisterScriptScriptHooks();
  variables = vars;
  functions = funcs;
  scope.parent = parentScope;
  name = std::move(scriptName);
  EnterDeclarations(initialise);
}

ScriptScript::~ScriptScript() {
  // A function whose body names the function (recursion) holds itself; a variable whose
  // initialiser names the variable likewise. When this script holds the last reference to a
  // map, nothing can run those nodes any more, so the cycles are cut here.
  if (functions && functions->RefCount() == 1) {
    for (auto& [functionName, object] : functions->entries) {
      auto* function = ScriptCast<ScriptScriptFunction>(object.Get());
      if (function == nullptr || function->callDepth != 0)
        continue;
      function->body = nullptr;
      function->initialValues.clear();
      function->cachedFrame.clear();
    }
  }
  if (variables && variables->RefCount() == 1) {
    for (auto& [variableName, object] : variables->entries)
      if (auto* variable = ScriptCast<ScriptScriptVariable>(object.Get()))
        variable->initialValue = nullptr;
  }
}

std::string ScriptScript::Describe() { return "Script" + text; }

void ScriptScript::EnterDeclarations(bool initialise) {
  ScriptMemoryManager* enclosing = scope.parent;
  if (variables) {
    for (auto& [variableName, object] : variables->entries) {
      if (initialise && object && object->kindCode == kKindScriptVariable) {
        if (auto* variable = ScriptCast<ScriptScriptVariable>(object.Get())) {
          ScriptCallContext context;
          context.scope = &scope;
          variable->ApplyInitialValue(&context);
        }
      }
      if (enclosing == nullptr) {
        scope.AddName(variableName, object);
        continue;
      }
      auto* declared = ScriptCast<ScriptVariable>(object.Get());
      uint32_t specifiers = declared ? declared->flags : 0;
      if (specifiers & kSpecifierShared) {
        cRefPtr<ScriptObject> found;
        if (!enclosing->FindName(found, variableName))
          enclosing->AddName(variableName, object);
        continue;
      }
      cRefPtr<ScriptObject> entry = object;
      if (specifiers & kSpecifierPersistent) {
        cRefPtr<ScriptObject> found;
        if (enclosing->FindQualifiedName(found, name, variableName))
          entry = found;
        else
          enclosing->AddQualifiedName(name, variableName, object);
      }
      scope.AddName(variableName, entry);
    }
  }
  if (functions)
    for (auto& [functionName, object] : functions->entries)
      scope.AddName(functionName, object);
}

ScriptControlCode ScriptScript::CallFunction(const std::string& functionName, ScriptConstant* result,
                                             const ScriptConstant* values) {
  return CallScriptFunction(functions.Get(), functionName, result, values, &scope, this);
}

void ScriptScript::LinkLoadedScript(ScriptMemoryManager* globalScope) {
  RegisterScriptScriptHooks();
  scope.parent = globalScope;
  scope.ClearNames();
  scope.ClearStringNames();
  EnterDeclarations(false);
}

std::string ScriptScript::GetTypeName() { return "ScriptScript"; }

void ScriptScript::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptObject::Serialize(archive);
  archive.SerializeString(name);
  SerializeTypedRef(archive, variables);
  SerializeTypedRef(archive, functions);
  archive.SerializeString(sourceText);
  archive.SerializeString(sourcePath);
  if (archive.IsLoading()) {
    if (variables)
      CheckLoadedEntries<ScriptScriptVariable>(variables->entries);
    if (functions)
      CheckLoadedEntries<ScriptScriptFunction>(functions->entries);
    scope.ClearNames();
    scope.ClearStringNames();
  }
}

cSerializable* ScriptScript::CreateInstance() { return CreateScriptInstance<ScriptScript>(); }

cRefPtr<ScriptScript> BuildScript(std::string name, ScriptMemoryManager* scope,
                                  const cRefPtr<ScriptVariablesMap>& variables,
                                  const cRefPtr<ScriptFunctionsMap>& functions) {
  cRefPtr<ScriptScript> script = new ScriptScript(std::move(name), scope, variables, functions, true);
  script->Release();
  return script;
}

cRefPtr<ScriptScript> BuildScriptVarsOnly(std::string name, ScriptMemoryManager* scope,
                                          const cRefPtr<ScriptVariablesMap>& variables) {
  // The initialisers run as in BuildScript: a declared initial value that silently stayed
  // unset would be a wrong result.
  cRefPtr<ScriptScript> script = new ScriptScript(std::move(name), scope, variables, nullptr, true);
  script->Release();
  return script;
}

cRefPtr<ScriptScript> BuildScriptFuncsOnly(std::string name, ScriptMemoryManager* scope,
                                           const cRefPtr<ScriptFunctionsMap>& functions) {
  cRefPtr<ScriptScript> script = new ScriptScript(std::move(name), scope, nullptr, functions, false);
  script->Release();
  return script;
}

void BuildScriptCallNode(ScriptFunctionCall* source, ScriptCallContext* context, ScriptFunctionCall* target) {
  target->function = nullptr;
  cRefPtr<ScriptConstant> callee = new ScriptConstant();
  callee->Release();
  if (source->functionExpression)
    source->functionExpression->Evaluate(context, callee.Get());
  target->functionExpression = callee;

  target->arguments = nullptr;
  if (!source->arguments)
    return;
  cRefPtr<ScriptExpressionList> list = new ScriptExpressionList();
  list->Release();
  // The source list is copied first: an evaluation may change the node's own list.
  ScriptExpressionRefList arguments = source->arguments->elements;
  for (const cRefPtr<ScriptExpression>& argument : arguments) {
    cRefPtr<ScriptConstant> value = new ScriptConstant();
    value->Release();
    if (argument)
      argument->Evaluate(context, value.Get());
    if (value->type == kValueObject) {
      cRefPtr<ScriptObject> held = value->objectValue;
      if (!held) {
        value->SetInt(0);
      } else {
        if (held->kindCode == kKindScriptVariable || held->kindCode == kKindNativeVariable) {
          if (auto* variable = ScriptCast<ScriptExpression>(held.Get()))
            variable->Evaluate(context, value.Get());
        }
        if (value->type == kValueObject && value->objectValue &&
            value->objectValue->kindCode == kKindConstant) {
          cRefPtr<ScriptObject> inner = value->objectValue;
          if (auto* constant = ScriptCast<ScriptConstant>(inner.Get()))
            *value = *constant;
        }
      }
    }
    list->Append(value);
  }
  target->arguments = list;
}

ScriptSpecif::ScriptSpecif() { kindCode = kKindSpecif; }

ScriptSpecif::ScriptSpecif(uint32_t specifierCode) : ScriptSpecif() { code = specifierCode; }

ScriptSpecif::~ScriptSpecif() = default;

std::string ScriptSpecif::Describe() { return "Specifier" + text; }

std::string ScriptSpecif::GetTypeName() { return "ScriptSpecif"; }

void ScriptSpecif::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptObject::Serialize(archive);
  archive.SerializeDword(code);
}

cSerializable* ScriptSpecif::CreateInstance() { return CreateScriptInstance<ScriptSpecif>(); }
