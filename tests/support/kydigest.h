// Digests of a drawing read through the host's API: texts that stay the same while ids and
// handles change, so a test can say "the content is what it was" after objects were cloned,
// swapped or read back from a file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "ky/kydb.h"

namespace kytest {

// The application of the editor's recovery marker; digests leave it out.
inline constexpr wchar_t kMarkerApp[] = L"KYAUTHENVIRON";

// Class, layer, colour, linetype, visibility, geometry (rounded as the host's own entity digest
// rounds), attributes with their tags and values, the referenced block's name, and extended
// data (marker left out) with each 1005 handle replaced by what it names.
std::wstring entityDigest(KyDbObjectId entity);

// The live entities of a record as a sorted multiset of entity digests.
std::vector<std::wstring> contentDigest(KyDbObjectId record);
// The same in the record's order, for draw order.
std::vector<std::wstring> orderedContentDigest(KyDbObjectId record);

// The record's own data: name (unless anonymous), origin, comments, external path, extended
// data without the marker, and the extension dictionary's keys with digests of their entries (an
// empty dictionary reads as none; the round-trip record a save leaves is left out).
std::wstring recordDigest(KyDbObjectId record);

// Every live named record's record and content digest, the layer states, EXTMIN and EXTMAX, and
// the multiset of the content digests of the live anonymous records, one item a line.
std::wstring dbDigest(const KyDbDatabase* db);

// A record's live entities as ids and handles in order: "the very same objects".
struct Identity {
  std::vector<KyDbObjectId> ids;
  std::vector<std::wstring> handles;
  bool operator==(const Identity& o) const { return ids == o.ids && handles == o.handles; }
};
Identity identity(KyDbObjectId record);
void PrintTo(const Identity& id, std::ostream* os);

// The record named by a record's marker (1001 "KYAUTHENVIRON", then 1005 handle); null when the
// record carries no 1005 marker group. `named` tells whether a handle was there at all.
KyDbObjectId markerTarget(KyDbObjectId record, bool* named = nullptr);

// Lookups by name in the block table; null when there is none.
KyDbObjectId blockNamed(const KyDbDatabase* db, const wchar_t* name);
// Every record of the block table, erased ones included when asked.
std::vector<KyDbObjectId> blockRecords(const KyDbDatabase* db, bool includeErased);
// Whether a record is anonymous (false when it cannot be read).
bool isAnonymousRecord(KyDbObjectId record);

// Text of a digest line for messages.
std::string narrow(const std::wstring& s);
std::string lines(const std::vector<std::wstring>& v);

}  // namespace kytest
