// The block editor's user-interface context, holding the image list of the action bars.
#pragma once

#include "ky/kyed.h"
#include "ky/kymfc.h"

class BEditContext : public KyEdUIContext {
  KY_RX_DECLARE_MEMBERS(BEditContext);

 public:
  BEditContext() = default;
  ~BEditContext() override = default;

  // The action-bar icons of the resource module (kIconActionBarFirst to kIconActionBarLast, in
  // order), 16x16. Called with the module's resource handle pushed.
  void createImageList();
  void deleteImageList();
  CImageList* imageList() { return images_.get(); }

 private:
  std::unique_ptr<CImageList> images_;
};
