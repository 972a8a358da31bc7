// The base of the command-line dialogues that create or edit a block action, and BACTION's first
// question: which parameter, then which kind of action suits it. The concrete prompts
// (KyAePmtActions.h) ask the rest; the drivers of the edit state run them and commit.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "ky/kydb.h"
#include "ky/kydbdynelem.h"
#include "ky/kyge.h"
#include "ky/kymfc.h"

#include "authoring/prompt/KyAeAuthoringPrompt.h"

class KyDbBlockActionJig;

// Object selection of the action prompts: the objects it must set aside (the action's
// parameter, a stretch frame, objects of other array actions) and the objects of other array
// actions, counted when they are set aside.
class KyAeActionCmdPrompt : public KyAeAuthoringPrompt {
 public:
  void excludeId(KyDbObjectId id) { excluded_.append(id); }
  int countOtherArrayObjects(const KyDbObjectIdArray& ids) const;
  const KyDbObjectIdArray& excludedIds() const { return excluded_; }

 protected:
  KyDbObjectIdArray excluded_{0, 8};
  std::set<KyDbObjectId> otherArrayObjects_;
};

class KyAePmtAction : public KyAeActionCmdPrompt {
 public:
  KyAePmtAction();
  ~KyAePmtAction() override;

  // The prompt owns the transient authoring entity it is given until it is destroyed: the
  // element copies the entity's data when the prompt finishes, so one owner deletes it once.
  void setActionEntity(std::unique_ptr<KyDbBlockActionEntity> entity);
  KyDbBlockActionEntity* actionEntity() const { return entity_.get(); }
  // The element the dialogue's entity is handed to when it finishes.
  void setElementId(KyDbObjectId id) { elementId_ = id; }
  KyDbObjectId elementId() const { return elementId_; }
  // The state is the prompt's own copy, written by a driver before the run.
  KyAePromptState& promptState() { return state_; }
  std::uint32_t parameterKind() const { return parameterKind_; }

  // The option keyword (a global keyword of the location drag) dispatched to its editor; -5001
  // without an entity or for a keyword no editor has.
  virtual int onOptionKeyword(const wchar_t* keyword);
  virtual int editMultiplier(KyDbBlockActionEntity* entity);
  virtual int editOffset(KyDbBlockActionEntity* entity);
  virtual int editXYType(KyDbBlockActionEntity* entity);
  virtual int editBaseType(KyDbBlockActionEntity* entity);

 protected:
  int step() override;
  bool isDone() override { return doneAfter(1); }
  Zelv::ErrorStatus finish() override;

  // Makes the action jig for the entity; false without an entity.
  bool createJig();
  // Takes a single pre-selected parameter of a kind BACTION can ask an action type for.
  bool takePickfirstParameter();
  // The first step of the concrete prompts: the parameter chosen by the first question, or one
  // picked now among the kinds the action takes.
  int acquireParameter(std::uint32_t actionKind, unsigned wrongPickId);
  // Drags the action's location; the option keywords of `keywords` (global keywords, ended by a
  // null entry) open their editors and the drag goes on. On 5100 the state's action location is
  // the dragged point.
  int dragJig(const wchar_t* const* keywords, unsigned promptId, unsigned keywordListId);
  // The location step of the concrete prompts: nothing is asked while action bars are on.
  int location(const wchar_t* const* keywords, unsigned promptId, unsigned keywordListId);
  // The key point the action follows: asked for the two-point kinds with several points, the
  // location of a point parameter, nothing for the others.
  int keyPointStep();
  // Objects to act on, the excluded ids set aside, until at least one is selected.
  int objectsStep(unsigned promptId);
  // The location of move and stretch actions, with the XY option on an XY parameter.
  int moveStretchLocation();
  // The parameter of a rotate or scale action, whose base point the action then takes.
  int parameterWithBasePoint(std::uint32_t actionKind, unsigned wrongPickId);
  // The action type of BACTION's question for the parameter kind.
  int askActionType(CString& keyword);

  // The shared editors of move and stretch actions.
  int editMultiplierOf(KyDbBlockActionEntity* entity);
  int editOffsetOf(KyDbBlockActionEntity* entity);
  int editDistanceTypeOf(KyDbBlockActionEntity* entity);

  std::uint32_t parameterKind_ = 0;
  std::unique_ptr<KyDbBlockActionJig> jig_;

 private:
  std::unique_ptr<KyDbBlockActionEntity> entity_;
  KyDbObjectId elementId_;
};

// The option keyword tables of the location drags, each ended by a null entry.
extern const wchar_t* const kKyAeMoveStretchOptions[];
extern const wchar_t* const kKyAeMoveStretchXYOptions[];
extern const wchar_t* const kKyAeBaseOptions[];
extern const wchar_t* const kKyAeBaseXYOptions[];
extern const wchar_t* const kKyAeNoOptions[];

// The option editors. Enter keeps the current value (5100).
int kyAeGetDistanceMultiplier(double& value, double current);
int kyAeGetAngleOffset(double& value, double current);
// 0 XY, 1 X, 2 Y; Enter gives 0.
int kyAeGetXYType(int& type);
// The action's base point takes the two-point parameter's base point.
void kyAeUseParameterBasePoint(KyDbObjectId parameterEntityId, KyDbBlockActionEntity* action);

// A resource text formatted with its arguments; empty when the text cannot be loaded.
CString kyAeFormatPrompt(unsigned id);
CString kyAeFormatPromptReal(unsigned id, double value);
CString kyAeFormatPromptArg(unsigned id, const wchar_t* arg);
CString kyAeFormatPromptPoint(unsigned id, double x, double y);
CString kyAeFormatPromptStrings(unsigned id, const wchar_t* a, const wchar_t* b, const wchar_t* c);
