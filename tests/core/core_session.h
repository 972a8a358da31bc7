// A host started by the test with the module's code linked in and the module never loaded: the
// resource module is named to the core through the test control, as the module's initialisation
// names it. What the module's exit hooks give back when it unloads is given back before the host
// quits: this program's globals outlive the host.
#pragma once

#include "ky/kymfc.h"

#include "authoring/KyAeUsageKeywords.h"
#include "editor/frame/KyAeTestControl.h"
#include "editor/util/KyAeBlockPreview.h"
#include "editor/util/KyAeSiblingBridges.h"
#include "presentation/KyAeBlockPropertyPalette.h"
#include "host_session.h"

class CoreSession : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    resources_ = LoadLibraryW(L"KyAuthEnvironRes.dll");
    ASSERT_NE(resources_, nullptr);
    ASSERT_EQ(kyAeTestControl(kKyAeTestUseResourceModule, &resources_), 1);
  }
  void TearDown() override {
    kyAeReleaseRibbonBridge();
    kyAeReleasePropertyPaletteInterface();
    kyAeFreePreviewLibrary();
    kyAeFreeUsageKeywords();
    HINSTANCE none = nullptr;
    kyAeTestControl(kKyAeTestUseResourceModule, &none);
    if (resources_) FreeLibrary(resources_);
    resources_ = nullptr;
    HostSession::TearDown();
  }

 private:
  HINSTANCE resources_ = nullptr;
};
