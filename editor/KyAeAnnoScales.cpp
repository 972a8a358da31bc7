/*
 * Answers annotation scale queries without reading a drawing: the smallest scale is always 1:1.
 */
#include "editor/KyAeAnnoScales.h"

Zelv::ErrorStatus kyAeCollectAnnotationScales(KyDbObjectId, KyArray<KyDbAnnotationScale*>&) {
  return Zelv::eNotImplementedYet;
}
void kyAeSmallestAnnotationScale(const wchar_t*, KyString& scaleName) {
  scaleName = L"1:1";
}
