// The drawing's references to its own model-space content, carried over when an edit of
// "*Model_Space" saves that content under new handles.
#pragma once

#include "ky/kydb.h"
#include "ky/kydbclone.h"

// Right after the save's swap, while model space holds the content the save replaced: every
// reference of the drawing to that content (group members, extended-data handles, xrecord
// handles, any filed id outside the content) names its successor through `savedMap`, the map of
// the clone that made the saved copies from it. The pairs carried are put in `carried` when it
// is given, for an undo of the save. eOk without a map; otherwise the host's answer, which
// changes nothing when it fails.
[[nodiscard]] Zelv::ErrorStatus kyAeCarryModelSpaceReferences(KyDbDatabase* db,
                                                              const KyDbIdMapping* savedMap,
                                                              KyDbIdMapping* carried = nullptr);

// Undoes the above: the references named through `carried` name what they named before.
[[nodiscard]] Zelv::ErrorStatus kyAeCarryModelSpaceReferencesBack(KyDbDatabase* db,
                                                                  const KyDbIdMapping& carried);
