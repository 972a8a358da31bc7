// The census: canonical text of a drawing, the same for the same content whatever the handles.
// zelv --census and the tests compare drawings by it.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <string>

#include "ky/kydb.h"

class KyDbEntity;

KY_HOST_API Zelv::ErrorStatus kydbCensus(const wchar_t* path, std::wstring& out,
                                         std::wstring* errorText);
KY_HOST_API std::wstring kydbCensusOf(const KyDbDatabase* db);

// A digest of an entity: class, layer and geometry rounded to 1e-6, the same whatever the
// handles; blocks are named (anonymous ones as "*U"). The census writes one per entity.
KY_HOST_API std::wstring kydbEntityDigest(const KyDbEntity* ent);
// A number as text, rounded to 1e-6 where that keeps it, in the shortest form that reads back;
// below 1e-10 (and "-0") it is "0".
KY_HOST_API std::wstring kydbRoundedText(double v);
