// Small steps shared by entering, saving, leaving and recovery.
#pragma once

#include <cstdint>

#include "ky/kydb.h"
#include "ky/kyge.h"

#include "editor/util/KyAeHostGuards.h"
#include "editor/util/KyAeUtilHost.h"

class KyApDocument;

namespace KyAeEdit {

constexpr wchar_t kMarkerApp[] = L"KYAUTHENVIRON";
// Extended-data group codes of the recovery marker: the application's name, the stash's handle.
constexpr short kXDataAppName = 1001;
constexpr short kXDataHandle = 1005;

constexpr wchar_t kGraphKey[] = L"ZELV_ENHANCEDBLOCK";

using KyAeUtil::sameNoCase;
using KyAeUtil::workingDb;
KyDbObjectId modelSpaceId();
// A new anonymous record "*U" (the host numbers it) in the working database's block table.
KyDbObjectId addAnonymousBlock();
// Opens the record for write and erases it; false when it does not open.
bool eraseRecord(KyDbObjectId id);
// Flag 4 of the host's block-edit mode.
bool blockModified();
void clearBlockModified();
// Records an editor state in the current document's undo marker.
void recordState(std::uint16_t state, bool modified);
// The drawing's EXTMIN/EXTMAX; false when they were never set.
bool readExtents(KyGePoint3d& lo, KyGePoint3d& hi);
// Sets both, or removes both when `set` is false.
void writeExtents(bool set, const KyGePoint3d& lo, const KyGePoint3d& hi);
// The stash handle named by the marker on model space; null when there is no live marker.
KyDbHandle markerHandle();
// Whether the object is annotative (false when it does not open).
bool isAnnotative(KyDbObjectId id);
// Moves every live entry of a's extension dictionary into b's and b's into a's (each made when
// missing). A record or dictionary that cannot be had answers its status, nothing moved then.
[[nodiscard]] Zelv::ErrorStatus exchangeDictionaries(KyDbObjectId a, KyDbObjectId b);

}  // namespace KyAeEdit
