// The drawing window of a document: its view object, child-frame settings, window configuration,
// status-bar items, layouts and viewports, and the recorders of window-level calls that nothing
// visible depends on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ky/kyap.h"

// ---- Drawing view --------------------------------------------------------------------------

// The view object of a document's drawing window. Every open document has one, headless runs
// included; it goes when the document starts being destroyed.
class KY_HOST_API KyEdZelvDwgView {
 public:
  explicit KyEdZelvDwgView(KyApDocument* doc) : doc_(doc) {}
  KyApDocument* document() const { return doc_; }

 private:
  KyApDocument* doc_;
};

// The view of the document (the current one when null); null without a document and while the
// document is being destroyed.
KY_HOST_API KyEdZelvDwgView* kyedGetZelvDwgView(KyApDocument* doc = nullptr);

// ---- Child-frame settings --------------------------------------------------------------------

// A dialog bar a module docks into a drawing window. The window exists once the bar was applied
// with child-frame settings; the module destroys it and deletes the bar.
class KY_HOST_API KyEdDialogBar {
 public:
  virtual ~KyEdDialogBar();
  bool hasWindow() const { return window_; }
  void destroyWindow();
  int height() const { return height_; }
  void setHeight(int h) { height_ = h; }

 private:
  bool window_ = false;
  int height_ = 26;
  // The window comes only from applying settings that name the bar.
  void createWindow();
  friend struct KyEdDialogBarAccess;
};

// A drawing window's frame settings. Which values a window shows is the host's; modules change
// only the named fields. Every byte is the window's: reserved ones are kept as read.
struct tagChildFrmSettings {
  std::int32_t frameStyle = 0;  // exchanged with alternateStyle by an editing window
  std::uint8_t reserved0[44] = {};
  std::int32_t alternateStyle = 1;
  std::uint8_t reserved1[384] = {};
  std::int16_t layoutTabs = 1;  // 0: the window shows no layout tabs
  std::uint8_t reserved2[2] = {};
  KyEdDialogBar* dialogBar = nullptr;
  std::uint8_t editingWindow = 0;  // 1: the window edits a block
};
static_assert(offsetof(tagChildFrmSettings, frameStyle) == 0);
static_assert(offsetof(tagChildFrmSettings, alternateStyle) == 48);
static_assert(offsetof(tagChildFrmSettings, layoutTabs) == 436);
static_assert(offsetof(tagChildFrmSettings, dialogBar) == 440);
static_assert(offsetof(tagChildFrmSettings, editingWindow) == 448);
static_assert(sizeof(tagChildFrmSettings) >= 449);

// Reads the document's (the current one when null) window settings. False for a null record or
// without a document.
KY_HOST_API bool kyedGetChildFrameSettings(tagChildFrmSettings* settings,
                                           KyApDocument* doc = nullptr);
// Applies settings to the document's window. A dialog bar named by them gets its window. False,
// nothing changed, for a null record, without a document, or when the host refuses them.
KY_HOST_API bool kyedSetChildFrameSettings(const tagChildFrmSettings* settings,
                                           KyApDocument* doc = nullptr);
// The same with the document first; a null document is the current one.
inline bool kyedGetChildFrameSettings(KyApDocument* doc, tagChildFrmSettings* settings) {
  return kyedGetChildFrameSettings(settings, doc);
}
inline bool kyedSetChildFrameSettings(KyApDocument* doc, const tagChildFrmSettings* settings) {
  return kyedSetChildFrameSettings(settings, doc);
}

// ---- Window configuration (BLOCKEDITOR) -------------------------------------------------------

// Switches the current document's window configuration, undoably; BLOCKEDITOR follows it. True
// when the configuration changed, false when it already was so or there is no document.
KY_HOST_API bool kyedSetWindowConfig(bool on);

// ---- Recorders ------------------------------------------------------------------------------

// Each writes one event line; the host keeps what it was told, and nothing drawn depends on it.
KY_HOST_API void kyedMDIMetricsChanged(int left, int top, int right, int bottom);
KY_HOST_API void trackEntHighlightOverride(bool on);
KY_HOST_API void kyedSuppressNewViewRegen();
KY_HOST_API void kyedEnableStatusBarItem(int item, bool enable);

// ---- Layouts and viewports -------------------------------------------------------------------

// A document's layout. TILEMODE 1 makes the model layout current, 0 the paper layout. The
// paper layout has its overall paper viewport and any floating viewports added to it; floating
// viewports live for the session only (drawing files do not hold them).
class KY_HOST_API KyEdLayout {
 public:
  const wchar_t* name() const { return model_ ? L"Model" : L"Layout1"; }
  bool isModelLayout() const { return model_; }
  // The viewports of the layout: 1 for the model layout, and for a paper layout the overall
  // paper viewport plus its floating viewports.
  int viewportCount() const { return model_ ? 1 : 1 + floating_; }
  int floatingViewportCount() const { return floating_; }
  // 0 the overall paper viewport, 1.. a floating one (model space active in it); 0 on the model
  // layout.
  int activeViewport() const { return active_; }
  bool isViewportMaximized() const { return maximized_; }

  explicit KyEdLayout(bool model) : model_(model) {}
  struct Access;

 private:
  bool model_;
  int floating_ = 0;
  int active_ = 0;
  bool maximized_ = false;
  friend struct Access;
};

// The current layout of the document (the current one when null); null without a document.
KY_HOST_API KyEdLayout* kyedGetCurrentLayout(KyApDocument* doc = nullptr);
