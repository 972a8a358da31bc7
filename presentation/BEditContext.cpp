/*
 * Fills the action bars' image list from the resource module's icons and frees it again; creating
 * starts by deleting, so a repeated call rebuilds the list instead of appending to it.
 */
#include "presentation/BEditContext.h"

#include "KyAeResIds.h"
#include "editor/frame/KyAeModule.h"

KY_RX_DEFINE_MEMBERS(BEditContext)

namespace {
constexpr int kIconSize = 16;
constexpr int kGrowBy = 4;
}  // namespace

void BEditContext::createImageList() {
  deleteImageList();
  images_ = std::make_unique<CImageList>();
  // The initial size is 829 - 814 + 1 = 16 images, one per id in the loop below.
  images_->Create(kIconSize, kIconSize, ILC_COLOR32, KyAeRes::kIconActionBarCount, kGrowBy);
  for (unsigned id = KyAeRes::kIconActionBarFirst; id <= KyAeRes::kIconActionBarLast; ++id) {
    HICON icon = LoadIconW(kyAeResourceInstance(), MAKEINTRESOURCEW(id));
    if (!icon) continue;
    images_->Add(icon);  // the list keeps its own copy
    DestroyIcon(icon);
  }
}

void BEditContext::deleteImageList() {
  if (!images_) return;
  images_->DeleteImageList();
  images_.reset();
}
