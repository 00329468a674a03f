// The script paper object Paper2: the face of one paper that scripts hold and drive. Its 27
// members build elements on the paper (paper2builders.cpp), read and change them by their
// handles, attach script callbacks and close the paper; NewPapper makes a new paper with its
// object.
#pragma once

#include "scripting/bodkable.h"
#include "scripting/calls.h"

#include <cstdint>

class cComBase;
class cPaper;

// The default bold byte of the text state: cleared at start-up, copied into the state's bold
// flag by NewPapper.
extern uint8_t gMarkupDefaultBold;

class Paper2 : public ScriptAutomaticBodkable {
public:
  using Member = int32_t (Paper2::*)(ScriptCallContext* context, ScriptConstant* result,
                                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);

  // Paper none, the flag as given, and the 27 bound members in their table order.
  explicit Paper2(bool closeOnReleaseFlag);
  // Forgets the paper (asking it to close when close-on-release is set), clears the object
  // pointer of every bound member, so that a member value a script kept does nothing when
  // called, and empties the member table.
  ~Paper2() override;

  // Links the object and the paper both ways: the paper's owner link points at this object's
  // paper field.
  void LinkPaper(cPaper* newPaper);

  // The members (those that build elements are in paper2builders.cpp). Each does nothing (and
  // gives the result it gives when there is nothing to act on) once the paper is gone. A member
  // that evaluates arguments holds a reference to its object meanwhile: an argument may drop
  // the script's last one.
  int32_t AddNewPaper(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t AddButton(ScriptCallContext* context, ScriptConstant* result,
                    const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t SetOkraj(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t AddScrollBar(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t AddEdit(ScriptCallContext* context, ScriptConstant* result,
                  const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t GetText(ScriptCallContext* context, ScriptConstant* result,
                  const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t AddMovie(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  // MapLittle, FaceRect and ReView.
  int32_t DoNothing(ScriptCallContext* context, ScriptConstant* result,
                    const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t View(ScriptCallContext* context, ScriptConstant* result,
               const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t RenameText(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t Destroy(ScriptCallContext* context, ScriptConstant* result,
                  const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t OnExit(ScriptCallContext* context, ScriptConstant* result,
                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t AddGroup(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t Text(ScriptCallContext* context, ScriptConstant* result,
               const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t Delete(ScriptCallContext* context, ScriptConstant* result,
                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  // The members Clear and Release, named apart from the object's own Clear and Release.
  int32_t ClearPaper(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t ScrollBar(ScriptCallContext* context, ScriptConstant* result,
                    const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t ReleasePaper(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t PosX(ScriptCallContext* context, ScriptConstant* result,
               const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t PosY(ScriptCallContext* context, ScriptConstant* result,
               const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t Width(ScriptCallContext* context, ScriptConstant* result,
                const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t Height(ScriptCallContext* context, ScriptConstant* result,
                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t ScrollBarMax(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);
  int32_t SetKsichtis(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);

  // The paper this object drives; none once the paper has been freed.
  cPaper* paper = nullptr;
  uint8_t closeOnRelease = 0;

private:
  // The element of the paper that the first argument names (evaluated as an Integer), or none;
  // the number of arguments evaluated goes to *given when asked.
  cComBase* ElementOfHandle(ScriptCallContext* context, const cRefPtr<ScriptExpressionList>& arguments,
                            ScriptConstant* values, int32_t maxCount, int32_t* given);
  // PosX and PosY: the element's x or y within the paper; 0 for a handle that names none.
  int32_t Position(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, bool vertical);
};

// The body of the native NewPapper: a new topmost paper with its Paper2 object as the result.
int32_t NativeNewPapper(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t word);

// A script callback captured from an argument expression: a call is rebuilt with its callee and
// its argument values taken now, any other expression is kept to be evaluated when the callback
// fires; either is packed with the scope and the script of the context. With skipConstant, a
// constant expression (a script's 0) gives no callback.
cRefPtr<ScriptEncapsulatedExpression> CaptureScriptCallback(ScriptCallContext* context,
                                                            const cRefPtr<ScriptExpression>& expression,
                                                            bool skipConstant);
