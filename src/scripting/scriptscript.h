// A compiled script (ScriptScript: its declarations, own scope, source and name), the variable
// specifier node of declarations (ScriptSpecif), linking a script into its enclosing scope and
// freezing a callback call into one with fixed values.
#pragma once

#include "scripting/namemaps.h"
#include "scripting/scriptscope.h"
#include "scripting/scriptvalue.h"

#include <cstdint>
#include <string>

class SerialArchive;
class ScriptFunctionCall;

// The specifier bits of a declaration.
enum ScriptSpecifierCode : uint32_t {
  kSpecifierPersistent = 1,
  kSpecifierShared = 2,
};

// One compiled script, the root of the tree the compiler builds and the compiled-script file
// holds.
class ScriptScript : public ScriptObject {
public:
  // The prototype and CreateInstance: no maps, an empty scope without parent, empty strings.
  ScriptScript();
  // What the three builders share: stores the maps, makes the scope a child of parentScope and
  // links the script; with initialise set each variable's initialiser runs just before the
  // variable is entered.
  ScriptScript(std::string scriptName, ScriptMemoryManager* parentScope,
               const cRefPtr<ScriptVariablesMap>& vars, const cRefPtr<ScriptFunctionsMap>& funcs,
               bool initialise);
  // Breaks the cycles through which recursive functions (and variables whose initialisers name
  // themselves) hold themselves, for the maps only this script still holds.
  ~ScriptScript() override;

  // "Script" + text.
  std::string Describe() override;

  // Calls the function of the script's functions map named name with the values (consecutive,
  // ended by an unspecified one; null for none) in the script's own scope; answers its code.
  // A missing name, or a script without functions, is the interpreter's missing-function error.
  ScriptControlCode CallFunction(const std::string& functionName, ScriptConstant* result,
                                 const ScriptConstant* values);

  // Links a script that was just read: the scope becomes a child of globalScope, its name and
  // string-name tables are emptied and filled again from the maps; initialisers are not run.
  void LinkLoadedScript(ScriptMemoryManager* globalScope);

  std::string GetTypeName() override;
  // Version byte, the ScriptObject part, name, variables, functions, sourceText, sourcePath.
  // Loading refuses (-2) maps of the wrong class and entries that are no script variable or
  // script function, and empties the scope's name and string-name tables.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptVariablesMap> variables; // null when the script declares none
  cRefPtr<ScriptFunctionsMap> functions; // null when it defines none
  // Built and destroyed with the script; its count does not govern its life.
  ScriptMemoryManager scope;
  std::string sourceText;
  std::string sourcePath; // the value of ScriptPath at compile time
  std::string name;       // the outer key of the script's persistent variables

private:
  void EnterDeclarations(bool initialise);
};

// The builders of the compiler's three script rules. Each answers the new, linked script held by
// the returned reference alone. BuildScript and BuildScriptVarsOnly compute the variables'
// initial values; BuildScriptFuncsOnly has none to compute.
cRefPtr<ScriptScript> BuildScript(std::string name, ScriptMemoryManager* scope,
                                  const cRefPtr<ScriptVariablesMap>& variables,
                                  const cRefPtr<ScriptFunctionsMap>& functions);
cRefPtr<ScriptScript> BuildScriptVarsOnly(std::string name, ScriptMemoryManager* scope,
                                          const cRefPtr<ScriptVariablesMap>& variables);
cRefPtr<ScriptScript> BuildScriptFuncsOnly(std::string name, ScriptMemoryManager* scope,
                                           const cRefPtr<ScriptFunctionsMap>& functions);

// Freezes the call node source into target: the callee expression and every argument are
// evaluated now in context and stored as constants (a null object becomes Integer 0, a
// variable gives its current value, a constant node its value). The codes are not looked at.
void BuildScriptCallNode(ScriptFunctionCall* source, ScriptCallContext* context, ScriptFunctionCall* target);

// Installs the source and path lookups of the error reports for ScriptScript; idempotent. The
// builders, LinkLoadedScript and the prototype registration call it.
void RegisterScriptScriptHooks();

// The specifier node of a declaration; exists only while the compiler reduces it.
class ScriptSpecif : public ScriptObject {
public:
  ScriptSpecif();
  explicit ScriptSpecif(uint32_t specifierCode);
  ~ScriptSpecif() override;

  // "Specifier" + text.
  std::string Describe() override;

  std::string GetTypeName() override;
  // Version byte, the ScriptObject part, code.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  uint32_t code = 0; // 1 persistent, 2 shared, both or none
};
