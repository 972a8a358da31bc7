// The prompts of the parameter kinds: each asks the points of one new parameter, drags its
// placement jig, takes the option keywords of its kind while a point is asked and ends with the
// number of grips. BPARAMETER and BTABLE build one on the stack with the new authoring entity and
// the element's id and run it.
#pragma once

#include "authoring/param/KyAePmtParameter.h"

// The label fields of a parameter: its labels and a flip's state names, each asked in turn; a
// field must be a label no other parameter has and differ from the parameter's other fields.
struct KyAeLabelField {
  unsigned promptId;
  bool stateName;  // a flip's state name rather than a label
  int index;
  unsigned messageBefore = 0;  // printed before the question, when not 0
};

class KyAePmtParameterAlignment : public KyAePmtParameter2pt {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(3); }
  bool createJig() override;

 private:
  int alignmentDirection();
};

class KyAePmtParameterPoint : public KyAePmtParameter1pt {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(3); }
  bool createJig() override;
  int editLabel(KyDbBlockParameterEntity* ent) override;
  int editDescription(KyDbBlockParameterEntity* ent) override;
};

class KyAePmtParameterBasepoint : public KyAePmtParameter1pt {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(2); }
};

class KyAePmtParameterLinear : public KyAePmtParameter2pt {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(4); }
  bool createJig() override;
  int editLabel(KyDbBlockParameterEntity* ent) override;
  int editDescription(KyDbBlockParameterEntity* ent) override;
  int editBase(KyDbBlockParameterEntity* ent) override;
  int editValueSet(KyDbBlockParameterEntity* ent) override;
  // The step machine Linear and Polar share.
  int linearStep();
};

class KyAePmtParameterPolar : public KyAePmtParameterLinear {
 protected:
  int step() override { return linearStep(); }
  bool createJig() override;
  int editLabel(KyDbBlockParameterEntity* ent) override;
  int editValueSet(KyDbBlockParameterEntity* ent) override;
};

class KyAePmtParameterXY : public KyAePmtParameter2pt {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(3); }
  bool createJig() override;
  int editLabel(KyDbBlockParameterEntity* ent) override;
  int editDescription(KyDbBlockParameterEntity* ent) override;
  int editValueSet(KyDbBlockParameterEntity* ent) override;

 private:
  int oppositeCorner();
};

class KyAePmtParameterRotation : public KyAePmtParameter2pt {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(5); }
  bool createJig() override;
  int editLabel(KyDbBlockParameterEntity* ent) override;
  int editDescription(KyDbBlockParameterEntity* ent) override;
  int editValueSet(KyDbBlockParameterEntity* ent) override;

 private:
  KyDbBlockRotationParameterJig* rotationJig() const;
  int radius();
  int angles();
  int labelLocation();
};

class KyAePmtParameterFlip : public KyAePmtParameter2pt {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(4); }
  bool createJig() override;
  int editLabel(KyDbBlockParameterEntity* ent) override;
  int editDescription(KyDbBlockParameterEntity* ent) override;
};

// Visibility and lookup parameters share their steps.
class KyAePmtParameterOnePointLabelled : public KyAePmtParameter1pt {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(2); }
  int editDescription(KyDbBlockParameterEntity* ent) override;
};

class KyAePmtParameterVisibility : public KyAePmtParameterOnePointLabelled {
 protected:
  int editLabel(KyDbBlockParameterEntity* ent) override;
};

class KyAePmtParameterLookup : public KyAePmtParameterOnePointLabelled {
 protected:
  int editLabel(KyDbBlockParameterEntity* ent) override;
};

class KyAePmtBlockPropertiesTable : public KyAePmtParameter1pt {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(2); }
};
