// The command-line dialogues that place a block parameter. KyAePmtParameter is their base and,
// as a plain object, BPARAMETER's question for the parameter type; the one- and two-point bases
// hold what the kinds of each shape share, and the kinds (KyAePmtParameters.h) ask their own
// points, drag their placement jig and end with the grip count.
//
// Order of a placement: the creator makes the authoring entity and adds the element to the
// graph, so that the element id is valid, then runs the prompt; step 0 asks the first point
// (getPoint, which takes option keywords and hands the point to setBasePoint), later steps drag
// the jig, the last sets the grip count, and finish hands the entity's data to the element.
#pragma once

#include <memory>

#include "ky/kydb.h"
#include "ky/kydbdynparam.h"
#include "ky/kyge.h"
#include "ky/kymfc.h"

#include "authoring/jig/KyDbBlockParameterJig.h"
#include "authoring/prompt/KyAeAuthoringPrompt.h"

class KyAePmtParameter : public KyAeAuthoringPrompt {
 public:
  KyAePmtParameter();
  ~KyAePmtParameter() override;

  // The entity being placed: owned by the prompt for its whole life, since finish hands over a
  // copy of its data, never the entity itself.
  void setAuthoringEntity(std::unique_ptr<KyDbBlockParameterEntity> entity);
  KyDbBlockParameterEntity* parameterEntity() const { return entity_.get(); }
  void setElementId(KyDbObjectId id) { elementId_ = id; }
  KyDbObjectId elementId() const { return elementId_; }
  KyDbBlockParameterJig* jig() const { return jig_.get(); }

 protected:
  // The type question: one step.
  int step() override;
  bool isDone() override { return doneAfter(1); }
  Zelv::ErrorStatus finish() override;

  // Sets the number of grips on the new element; false without entity or element.
  virtual bool setGripCount(int count);
  // The kind's jig; false when none can be made.
  virtual bool createJig() { return false; }
  // createJig, then initJig; false without an entity.
  bool beginJig();
  virtual bool initJig() { return false; }
  // The point question with option keywords; the point goes to setBasePoint.
  int getPoint(unsigned promptId, unsigned keywordListId);
  virtual bool setBasePoint(const KyGePoint3d& /*point*/) { return false; }
  // Drags the jig with the prompt text: 5100, 5000 (Enter), -5002, -5003 or -5005 (the first
  // keyword); other drag results drag again.
  int dragJig(const wchar_t* prompt);
  // Drags until a planar point is taken. Enter does not end it: a point dragged is the only
  // answer, so that no parameter keeps the placeholder end point.
  int dragPlanarPoint(const wchar_t* prompt);
  // Builds the prompt text (no default), then drags.
  int dragWithPrompt(unsigned promptId);
  int dragPlanarWithPrompt(unsigned promptId);
  // The last step of most kinds: the count asked (Enter gives the default) or given by the
  // executing palette tool.
  int gripCountStep(unsigned promptId, int defaultCount, int maximum);

  int onOptionKeyword();
  virtual int getOptionKeyword(CString& keyword);
  virtual int editName(KyDbBlockParameterEntity* ent);
  virtual int editLabel(KyDbBlockParameterEntity* /*ent*/) { return KyRt::kError; }
  virtual int editChain(KyDbBlockParameterEntity* ent);
  virtual int editDescription(KyDbBlockParameterEntity* /*ent*/) { return KyRt::kError; }
  virtual int editBase(KyDbBlockParameterEntity* /*ent*/) { return KyRt::kError; }
  virtual int editValueSet(KyDbBlockParameterEntity* /*ent*/) { return KyRt::kError; }
  virtual int editPalette(KyDbBlockParameterEntity* ent);

  // Declared in this order so that the jig, which borrows the entity, goes first.
  std::unique_ptr<KyDbBlockParameterEntity> entity_;
  KyDbObjectId elementId_;
  std::unique_ptr<KyDbBlockParameterJig> jig_;
};

class KyAePmtParameter1pt : public KyAePmtParameter {
 protected:
  bool initJig() override;
  bool setBasePoint(const KyGePoint3d& point) override;
  KyDbBlock1PtParameterEntity* onePointEntity() const;
};

class KyAePmtParameter2pt : public KyAePmtParameter {
 protected:
  bool initJig() override;
  bool setBasePoint(const KyGePoint3d& point) override;
  // End point := base point + (0, 1, 0), so that the entity has a length before its end point
  // is dragged.
  virtual void presetEndPoint();
  // The first point, then the preset end point.
  int getPointAndPreset(unsigned promptId, unsigned keywordListId);
  // Stage 1 of the linear family and the flip: the label location.
  int dragLabelStage();
  KyDbBlock2PtParameterEntity* twoPointEntity() const;
};

// Options and checks the prompts share.
//
// A value set: Enter or None uses neither increment nor list, Increment asks the range, List a
// list of values. A piece of the list that is no value, or a range whose maximum is not above
// its minimum, is reported and asked again rather than stored.
int kyAeGetValueSet(KyDbBlockParamValueSet* set, unsigned promptId, bool angular);
int kyAeGetValueIncrement(double& increment, double& minimum, double& maximum, bool angular);
// Whether no parameter of the edited graph has the label; true without an edit or graph.
bool kyAeIsPropertyLabelUnique(const wchar_t* label);
// The base location of a linear or polar entity (start point or midpoint).
int kyAeEditBaseLocation(KyDbBlockParameterEntity* ent);
// -5004 with message 509 when the local name is the visibility kind's and the edited block has
// a visibility parameter; 5100 otherwise.
int kyAeCheckSingleVisibilityParameter(const wchar_t* localName);
// -5004 with message 518 when the local name is the base-point kind's and the edited block has
// a base-point parameter; 5100 otherwise.
int kyAeCheckSingleBasepointParameter(const wchar_t* localName);
