// The block editor's user-interface context: its context menus and the image list of the
// action bars. The menus arrive with the editor's context-menu feature; until then the context
// only holds the image list.
#pragma once

#include "ky/kyed.h"
#include "ky/kymfc.h"

class BEditContext : public KyEdUIContext {
  KY_RX_DECLARE_MEMBERS(BEditContext);

 public:
  BEditContext() = default;
  ~BEditContext() override = default;

  // Sixteen 16x16 icons of the resource module, 814 to 829 in order. Called with the module's
  // resource handle pushed.
  void createImageList();
  void deleteImageList();
  CImageList* imageList() { return images_.get(); }

 private:
  std::unique_ptr<CImageList> images_;
};
