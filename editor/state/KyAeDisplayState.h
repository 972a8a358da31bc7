// The editor's display state of one document: system variables, palette and layers, saved on
// entering and put back on leaving (also when UNDO or REDO enters or leaves). Entering twice for
// a document keeps what the first entry saved.
#pragma once

#include <map>
#include <utility>

#include "ky/kyap.h"
#include "ky/kydb.h"

#include "editor/state/KyAeSysVarRestorers.h"

class KyAeDocState;
class KyDbTransactionManager;

// BEDIT while an edit is open hands TILEMODE over from the closing edit to the next one; the
// hand-over belongs to its drawing only.
struct KyAeTileModeHandOver {
  bool handedOver = false;
  bool tileModeChanged = false;
  bool viewportMaximized = false;
  KyApDocument* doc = nullptr;
};

// The drawing's own values of the variables that UNDO and REDO put back with the drawing, as an
// edit's restorers hold them. BCONSTATUSMODE is the application's: no undo puts it back, so a
// restorer made again reads the drawing's value itself.
struct KyAeKeptSysVars {
  CASysVarKept tileMode;
  bool viewportMaximized = false;
  CASysVarKept perspective;
  CASysVarKept annoScale;
};

// What preparing one layer did.
enum class KyAeLayerPrep {
  kThawed,     // the layer was frozen and is thawed for the edit
  kLeftAlone,  // nothing to do, or only switched on
  kNotOpened,  // the layer (or the record) is not there
};

class KyAeDisplayState {
 public:
  explicit KyAeDisplayState(KyAeDocState& record) : record_(record) {}
  KyAeDisplayState(const KyAeDisplayState&) = delete;
  KyAeDisplayState& operator=(const KyAeDisplayState&) = delete;

  // The editor's values of the variables, the hand-over taken when it is this drawing's.
  void setSysVars(const wchar_t* blockName, const KyAeTileModeHandOver& handOver);
  // Layer "0" current and every layer of a model-space entity thawed and on.
  [[nodiscard]] Zelv::ErrorStatus prepareLayers();
  KyAeLayerPrep prepareLayer(KyDbObjectId layerId);
  [[nodiscard]] Zelv::ErrorStatus restoreLayers();
  // Gives the variables up after an undo (which has put them back) and the render mode back.
  void leave(bool afterUndo);
  // TILEMODE leaves with the closing edit for the next one instead of being put back.
  void handOverTileMode(KyAeTileModeHandOver& handOver);
  KyAeKeptSysVars keptSysVars() const;
  void takeKeptSysVars(const KyAeKeptSysVars& kept);

  // Layers the editor thawed or switched on, with (was frozen, was off), and the layer that was
  // current; the map is kept by id so that leaving puts the layers back in a fixed order.
  const std::map<KyDbObjectId, std::pair<bool, bool>>& layerStates() const { return layerStates_; }
  KyDbObjectId savedLayerId() const { return savedLayerId_; }

 private:
  KyAeDocState& record_;
  std::map<KyDbObjectId, std::pair<bool, bool>> layerStates_;
  KyDbObjectId savedLayerId_;
};

// Entering the editor's user interface makes the document's record; leaving removes it (an
// environment another module holds goes on in a record made in its place). An edit
// taken up again by UNDO or REDO enters with the values its restorers held before (`kept`): the
// undo has left the editor's own values in the drawing, and those must not be what the next
// leave puts back.
[[nodiscard]] Zelv::ErrorStatus kyAeEnterEditorUi(KyApDocument* doc, const wchar_t* blockName,
                                                  const KyAeKeptSysVars* kept = nullptr);
void kyAeLeaveEditorUi(KyApDocument* doc, bool afterUndo);
// A hand-over that no edit took is put back into its own drawing.
void kyAeRestoreHandedOverTileMode(KyApDocument* doc);

// The block editor's collection in the parameters manager, refreshed with its update lock held:
// the command context "BLOCK" is made active (once it is registered) and its use counted.
constexpr wchar_t kKyAeBlockParameterContext[] = L"BLOCK";
void kyAeRefreshParameterManager();
int kyAeBlockParameterContextUses();
// The current document's transaction manager; null without a current document.
KyDbTransactionManager* kyAeCurrentTransactionManager();
