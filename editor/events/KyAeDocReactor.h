// The document-manager reactor the registry installs: a document going away takes its record
// and test-block window with it; the activated document decides the palette sets, the
// annotation-scale status item and the host's drag reactor.
#pragma once

#include "ky/kyap.h"

class KyAeDocReactor : public KyApDocManagerReactor {
 public:
  void documentToBeDestroyed(KyApDocument* doc) override;
  void documentActivated(KyApDocument* doc) override;
};
