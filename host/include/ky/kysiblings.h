// Sibling modules of the host reached by name: the tool palette "KyTp.kyx", the block dialogs
// "KyBlock.kcx" and the managed bridge "KyMgd.dll". They are built into the host as static
// modules; a caller finds them through services and the dynamic linker, or LoadLibraryW, and
// never links against them. This header fixes the signatures of their entry points, the palette
// tool's interface, the string type its properties answer, and the quick-start link host.
#pragma once

#include <string>
#include <vector>

#include "ky/kyatl.h"
#include "ky/kydb.h"
#include "ky/kydbents.h"

// ---- Length-prefixed wide strings of the component layer -----------------------------------
// A string handed out by a component belongs to the caller, who frees it with SysFreeString.
typedef wchar_t* BSTR;
KY_HOST_API BSTR SysAllocString(const wchar_t* text);  // null for null
KY_HOST_API void SysFreeString(BSTR s);                // null is fine
KY_HOST_API UINT SysStringLen(BSTR s);                 // 0 for null

// ---- The palette tool being executed ---------------------------------------------------------
// {05A5D1A0-1F38-4BDB-87DE-D879F3EE4C2E}
inline constexpr IID IID_IKyTpTool = {
    0x05A5D1A0, 0x1F38, 0x4BDB, {0x87, 0xDE, 0xD8, 0x79, 0xF3, 0xEE, 0x4C, 0x2E}};

struct IKyTpTool : IUnknown {
  // Each answers S_OK with a string the caller frees, E_POINTER for a null out pointer.
  virtual HRESULT get_ParameterType(BSTR* out) = 0;
  virtual HRESULT get_ActionType(BSTR* out) = 0;
  virtual HRESULT get_ActionList(BSTR* out) = 0;
  virtual HRESULT get_GripCount(long* out) = 0;

 protected:
  ~IKyTpTool() = default;
};

// ---- Entry points, by service and symbol -----------------------------------------------------
namespace KySibling {
inline constexpr wchar_t kToolPaletteModule[] = L"KyTp.kyx";
inline constexpr wchar_t kToolPaletteService[] = L"ZelvToolPalette";
inline constexpr wchar_t kBlockDialogsModule[] = L"KyBlock.kcx";
inline constexpr wchar_t kBlockDialogsService[] = L"ZelvBlockDialogs";
inline constexpr wchar_t kBlockDialogsKcxService[] = L"ZelvBlockDialogs_KCX";
inline constexpr wchar_t kManagedBridgeLibrary[] = L"KyMgd.dll";
inline constexpr wchar_t kAuthorPaletteScheme[] = L"AuthorPaletteScheme";
// Show options of a palette scheme.
constexpr int kShowScheme = 1;
constexpr int kHideScheme = 2;
}  // namespace KySibling

// "KyTpShowScheme": 1 when the scheme is known and the option applied, else 0.
typedef int (*KyTpShowSchemeFn)(const wchar_t* scheme, int option);
// "KyTpGetExecutingTool": 0 and a null object without an executing tool; else 1 and an object
// with one reference taken for the caller.
typedef int (*KyTpGetExecutingToolFn)(int reserved, IUnknown** out);
// "kyedMakeBlockTableRecord": an empty block (origin 0) of that name; false for a null name or
// database, a name refused as a symbol name, or a name the table has already.
typedef bool (*KyEdMakeBlockTableRecordFn)(const wchar_t* name, KyDbDatabase* db, bool addToTable);
// "kyedIsBlockReferenced": true when one of the ids is a reference to the block, or a reference
// to a block that refers to it, at any depth.
typedef bool (*KyEdIsBlockReferencedFn)(KyDbObjectId block, const KyDbObjectIdArray& ids);
// "kydbMakeDrawingPreview": makes the database's preview from its model space.
typedef Zelv::ErrorStatus (*KyDbMakeDrawingPreviewFn)(KyDbDatabase* db, int flags);
// "IsRibbonVisible" of the managed bridge.
typedef bool (*KyMgdIsRibbonVisibleFn)();

// ---- Quick-start links -----------------------------------------------------------------------
// The host's quick-start link host: GetCurrent answers null while the host has none. Opening a
// topic writes the event line "quickstart <topic>".
class KY_HOST_API CPuUiQuickStartLinkHost {
 public:
  static CPuUiQuickStartLinkHost* GetCurrent();
  void OpenTopic(const wchar_t* topic);
};
