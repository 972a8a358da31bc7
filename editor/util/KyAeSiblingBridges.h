// Calls into the host's sibling modules, reached by name: the tool palette, the block dialogs
// and the managed bridge. Each fails quietly with a fixed answer when its sibling is missing.
#pragma once

#include "ky/kydb.h"
#include "ky/kymfc.h"
#include "ky/kysiblings.h"

#define KYAE_EXPORT_CPP __attribute__((visibility("default")))

namespace KyAeUtil {
// The options of showAuthorPalette, as the tool palette's "KyTpShowScheme" takes them.
enum AuthorPaletteOption { kShowAuthorPalette = 1, kHideAuthorPalette = 2 };
// The authoring palette's scheme shown or hidden (an AuthorPaletteOption); 0 when the tool
// palette stays missing or has no "KyTpShowScheme".
KYAE_EXPORT_CPP int showAuthorPalette(int option);
// 1 while APSTATE is not 0.
KYAE_EXPORT_CPP int isAuthorPaletteVisible();
// Opens the "DBDEMO" topic when a quick-start link host is current.
KYAE_EXPORT_CPP void learnBlockEditor();
// Whether one of the entities of the space refers to the block, nested references included.
// False when the block dialogs are missing or the block id is null.
bool isBlockReferenced(KyDbObjectId blockId, KyDbObjectId spaceId);
// The same question with its third answer kept apart: a caller that must not let a block refer
// to itself refuses on kCannotCheck instead of taking it as "unreferenced".
enum BlockReferenceCheck { kUnreferenced, kReferenced, kCannotCheck };
BlockReferenceCheck checkBlockReferenced(KyDbObjectId blockId, KyDbObjectId spaceId);
// The preview's answer when the block dialogs cannot be reached.
constexpr auto kPreviewUnavailable = static_cast<Zelv::ErrorStatus>(393);
// eInvalidInput for a null database; kPreviewUnavailable when the block dialogs are missing.
Zelv::ErrorStatus makeDrawingPreview(KyDbDatabase* db);
}  // namespace KyAeUtil

// False for a null name or database, or when the block dialogs are missing; otherwise whether
// they made the record.
bool kyAeMakeBlockTableRecord(const wchar_t* name, KyDbDatabase* db);

// Whether the host shows its ribbon; false without the managed bridge. The library and the
// function are looked up once and kept until kyAeReleaseRibbonBridge.
bool kyAeIsRibbonVisible();
void kyAeReleaseRibbonBridge();

// The palette tool that started a command: one counted reference to the tool interface, shared
// by copies (each copy takes its own reference) and released on destruction or a new fetch.
class KyAePaletteTool {
 public:
  KyAePaletteTool() = default;
  KyAePaletteTool(const KyAePaletteTool& other);
  KyAePaletteTool& operator=(const KyAePaletteTool& other);
  ~KyAePaletteTool();

  // Releases the tool held, then asks the tool palette for the executing tool; the module is
  // not loaded for this. False when there is none.
  bool fetch();
  void release();
  bool hasTool() const { return tool_ != nullptr; }
  IKyTpTool* tool() const { return tool_; }

  // The tool's properties; empty without a tool or when the property fails.
  CString parameterType() const;
  CString actionType() const;
  CString actionList() const;
  // The tool's grip count; false (count 0) without a tool or when the call fails.
  bool gripCount(unsigned& count) const;

 private:
  CString property(HRESULT (IKyTpTool::*get)(BSTR*)) const;
  IKyTpTool* tool_ = nullptr;
};
