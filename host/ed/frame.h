// The window state of one document, shared by the sources of the drawing window.
#pragma once

#include <map>
#include <memory>

#include "ky/kyedframe.h"
#include "ky/kyedsvc.h"
#include "ky/kyge.h"
#include "ky/kygi.h"

struct KyEdLayout::Access {
  static int& floating(KyEdLayout& l) { return l.floating_; }
  static int& active(KyEdLayout& l) { return l.active_; }
  static bool& maximized(KyEdLayout& l) { return l.maximized_; }
};

struct KyEdDocFrame {
  explicit KyEdDocFrame(KyApDocument* doc) : view(doc) {}
  KyEdZelvDwgView view;
  tagChildFrmSettings settings;
  KyGeMatrix3d ucs;
  int visualStyle = KyGiVisualStyle::k2dWireframe;
  std::map<int, std::unique_ptr<KyGsView>> gsViews;  // by viewport number
  KyEdLayout model{true};
  KyEdLayout paper{false};
  CKyDynInput dynInput;
  bool pendingUpdate = false;
};

// The current document's frame; null without one.
KyEdDocFrame* kyedCurrentFrame();
// CVPORT of the document: 2 on the model layout; on a paper layout 1 for the overall viewport
// and 1 + n for floating viewport n.
int kyedFrameCvport(const KyApDocument* doc);
// VPMAXIMIZEDSTATE of the document.
bool kyedFrameMaximized(const KyApDocument* doc);
