// Digests of a drawing read through the host's API: texts that stay the same while ids and
// handles change, so a test can say "the content is what it was" after objects were cloned,
// swapped or read back from a file. They build on the host's census (kydbCensusOf, the text
// `zelv --census` prints) and add only what the census does not show: an entity's linetype and
// the extended data of other applications (handles replaced by what they name, entities
// included), a record's comments, other applications' data and extension-dictionary content,
// the content of anonymous records and the extents. The module's own data, which the census
// shows, is what a digest leaves out: the editor's bookkeeping is not the user's content.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "ky/kydb.h"

namespace kytest {

// The application of the editor's recovery marker; digests leave it out.
inline constexpr wchar_t kMarkerApp[] = L"KYAUTHENVIRON";

// The entity's census text (kydbEntityDigest: class, layer, colour, visibility, geometry rounded,
// attributes, the referenced block's name), then its linetype and the extended data of other
// applications than the module's, its attributes' included, each 1005 handle replaced by what
// it names.
std::wstring entityDigest(KyDbObjectId entity);

// The live entities of a record as a sorted multiset of entity digests.
std::vector<std::wstring> contentDigest(KyDbObjectId record);
// The same in the record's order, for draw order.
std::vector<std::wstring> orderedContentDigest(KyDbObjectId record);

// The record's own data: name (unless anonymous), origin, comments, external path, extended
// data without the marker, and the extension dictionary's keys with digests of their entries (an
// empty dictionary reads as none; the round-trip record a save leaves is left out).
std::wstring recordDigest(KyDbObjectId record);

// The census of the drawing without the module's data, each named record's census followed by
// its extras and its content digest, the multiset of the content digests of the live anonymous
// records after their count, the layers with other applications' data, then EXTMIN and EXTMAX;
// one item a line.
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

// Lookups by name in the block and layer tables; null when there is none.
KyDbObjectId blockNamed(const KyDbDatabase* db, const wchar_t* name);
KyDbObjectId layerNamed(const KyDbDatabase* db, const wchar_t* name);
// Every record of the block table, erased ones included when asked.
std::vector<KyDbObjectId> blockRecords(const KyDbDatabase* db, bool includeErased);
// Whether a record is anonymous (false when it cannot be read).
bool isAnonymousRecord(KyDbObjectId record);

// Text of a digest line for messages.
std::string narrow(const std::wstring& s);
std::string lines(const std::vector<std::wstring>& v);

}  // namespace kytest
