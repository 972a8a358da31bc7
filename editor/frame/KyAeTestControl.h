// The one entry through which tests reach inside the module: an operation code and a pointer to
// that operation's record, read and written in place. The operations are kept for what no
// command, variable or notification shows; each is one call into the module. The entry exists
// only in a build with tests (KY_TESTS).
#pragma once

#include <cstdint>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kytypes.h"

enum KyAeTestOp : int {
  // KyAeTestEditFacts: what the current document's edit state holds.
  kKyAeTestEditFacts = 1,
  // KyApDocument: its record is removed whatever document is current.
  kKyAeTestRemoveRecord,
  // KyAeTestDisplay: one operation of the current document's display state.
  kKyAeTestDisplay,
  // KyAeTestBlockNamePrompt: the block-name prompt run on a fresh prompt state.
  kKyAeTestRunBlockNamePrompt,
  // KyAeTestEditorState: one editor state recorded in the document's undo marker.
  kKyAeTestRecordEditorState,
  // HINSTANCE: the resource module of a program that links the core without loading the module.
  kKyAeTestUseResourceModule,
  // KyAeTestWiring (authoring/wiring/KyAeWiringTestControl.h): wiring, validation, queries.
  kKyAeTestWiring,
};

// What the edit state holds; found is false without one. The stash and graph ids, the created
// flags and the id-map size have no command, variable or notification that shows them.
struct KyAeTestEditFacts {
  bool found = false;
  KyDbObjectId block, stash, graph;
  bool editing = false, blockCreated = false, graphCreated = false, written = false,
       closeAfter = false, swapped = false;
  int savedBlocks = 0, cumulativePairs = 0;
};

// The display state's operations no command, undo, save or document switch reaches: entering
// twice or setting up twice in one edit; layers prepared or put back and a window given back
// without a record or a set-up; a leave that hands TILEMODE over with no BEDIT to take or give
// it back; a leave that keeps the editing window (the module going away mid-edit); the record's
// palette and toolbar suppress flags; leaving after an undo that left values differing from
// both sides; and the parameters manager refreshed on its own.
enum KyAeTestDisplayOp : int {
  kKyAeTestEnterUi = 1,
  kKyAeTestLeaveUi,
  kKyAeTestLeaveUiAfterUndo,
  kKyAeTestPrepareLayers,
  kKyAeTestRestoreLayers,
  kKyAeTestHandOverTileMode,
  kKyAeTestRestoreHandedOverTileMode,
  kKyAeTestSetUpView,
  kKyAeTestSetUpViewAfterUndo,
  kKyAeTestRestoreView,
  kKyAeTestRestoreViewAfterUndo,
  kKyAeTestSuppressPalette,
  kKyAeTestSuppressToolbar,
  kKyAeTestRefreshParameterManager,
};
// result: the operation's boolean answer, or -1 without the registry or for an unknown one.
struct KyAeTestDisplay {
  int op = 0;
  const wchar_t* blockName = nullptr;
  int result = -1;
};

// No command of the module gives the block-name prompt a default.
struct KyAeTestBlockNamePrompt {
  const wchar_t* initialName = nullptr;
  KyString chosen;
  int status = 0;
};

// result: 1 when recorded, 0 when the document has no editor state or no marker.
struct KyAeTestEditorState {
  KyApDocument* doc = nullptr;
  bool modified = false;
  std::uint16_t state = 0;
  int result = 0;
};

// 1 when the operation ran; 0 for an unknown operation or a null record.
KY_EXPORT int kyAeTestControl(int op, void* inout);
