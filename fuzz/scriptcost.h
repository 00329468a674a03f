// Upper bounds of what evaluating script trees costs, read from the trees alone: the fuzz targets
// run compiled or loaded code only when it can neither loop nor recurse, nor grow a text or an
// array past what one input may use. A while (1) is a legal script; it is just not run here.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

class ScriptExpression;
class ScriptFunctionCall;
class ScriptFunctionsMap;
class ScriptId;
class ScriptMemoryManager;
class ScriptObject;
class ScriptScriptFunction;
class ScriptVariablesMap;

namespace fuzz {

// The evaluations one input may still run. It follows each evaluation it is asked about in the
// interpreter's order, with an upper bound of the size of every value instead of the value:
// the length of a text, or eight bytes per slot of an array. Variables are followed by name.
//
// It refuses a loop, a call it cannot follow to one function of the script, a call cycle, an
// assignment to anything but an identifier, a subscript that is no small literal, a node class
// it does not know, and whatever would pass the budget of steps or of bytes. Calls are followed
// only to the functions of the given map: by the name of an unbound identifier that neither a
// variable of the script nor a slot of the running function takes, or through an identifier or
// call node that an earlier call bound to one of them.
class EvaluationBudget {
public:
  // Values the script starts with are at most startBytes long; scope (may be null) is where its
  // names are found. With callsFail set no function is reachable (global initialisers run while
  // the script is built, before its functions are entered): a call evaluates its callee
  // expression and fails.
  EvaluationBudget(ScriptFunctionsMap* functions, ScriptVariablesMap* variables, ScriptMemoryManager* scope,
                   bool callsFail, size_t startBytes);

  // Whether one call of function, with values of at most startBytes as its arguments, fits
  // after everything admitted before; if it does, it is admitted too.
  bool AdmitCall(ScriptScriptFunction* function);
  // The same for the initialisers of a script's global variables, run in the map's order.
  bool AdmitInitialisers(ScriptVariablesMap* variables);

private:
  struct State {
    double steps = 0;                      // node evaluations and frame slots made
    double slots = 0;                      // array slots that initialisers and subscripts may add
    double highest = 0;                    // the largest value any evaluation may have made
    double total = 0;                      // the sizes of all values the evaluations made
    double floor = 0;                      // what any variable may hold after a store the walk cannot place
    std::map<std::string, double> globals; // by name; a name not here holds up to startBytes
  };
  struct Frame {
    const ScriptScriptFunction* function = nullptr;
    std::map<std::string, double> names; // the function's parameters and locals
    double returned = 0;
  };
  struct Refused {};

  double Evaluate(ScriptExpression* node, Frame* frame);
  double EvaluateNode(ScriptExpression* node, Frame* frame);
  double Call(ScriptScriptFunction* function, const double* arguments, size_t count);
  double Read(const std::string& name, Frame* frame) const;
  void Store(const std::string& name, Frame* frame, double size);
  void Step(double steps);
  double Made(double size);
  ScriptScriptFunction* MapFunction(ScriptObject* object) const;
  ScriptScriptFunction* Callee(ScriptFunctionCall* call, const Frame* frame) const;
  // The name under which the walk follows the variable the identifier stands for; null when it
  // cannot tell which variable that is.
  const std::string* NameOf(ScriptId* id, const Frame* frame) const;

  ScriptFunctionsMap* mFunctions;
  ScriptVariablesMap* mVariables;
  ScriptMemoryManager* mScope;
  bool mCallsFail;
  double mStart;
  State mState;
  std::set<const ScriptScriptFunction*> mOpen; // calls under way: meeting one again is a cycle
};

} // namespace fuzz
