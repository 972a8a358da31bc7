// The annotation scale the editor makes current for a block: the smallest scale its annotative
// content uses, or the drawing's unit scale.
#pragma once

#include "ky/kydb.h"
#include "ky/kytypes.h"

class KyDbAnnotationScale;

// Appends the scales of the block's annotative entities, nested block references first; each
// scale is the caller's to delete. Nothing when the block itself is annotative.
Zelv::ErrorStatus kyAeCollectAnnotationScales(KyDbObjectId blockId,
                                              KyArray<KyDbAnnotationScale*>& scales);
// The name CANNOSCALE gets while the block is edited.
void kyAeSmallestAnnotationScale(const wchar_t* blockName, KyString& scaleName);
