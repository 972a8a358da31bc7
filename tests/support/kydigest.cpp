// Digests of a drawing, read through the host's public API only.
#include "kydigest.h"

#include <algorithm>
#include <sstream>

#include "kyhost/kydbcensus.h"
#include "ky/kydbdict.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"

namespace kytest {

namespace {

// Deep enough for a handle to an entity whose data names another entity, short of a cycle.
constexpr int kMaxDepth = 4;

// Inner quotes are not escaped: the result is meant for comparing, not for parsing.
std::wstring quoted(const std::wstring& s) {
  return L"\"" + s + L"\"";
}

// Coordinates go through the host's rounding, so two points that round alike read alike.
std::wstring pointText(const KyGePoint3d& p) {
  return L"(" + kydbRoundedText(p.x) + L"," + kydbRoundedText(p.y) + L"," + kydbRoundedText(p.z) +
         L")";
}

// Groups as "code value" joined by "; ", a handle's value as handleText shows it.
template <class HandleText>
std::wstring groupsText(const std::vector<KyDbGroup>& groups, HandleText handleText) {
  std::wstring s;
  // Example: a string group 1000 with A and a short group 1070 with 5 give 1000 "A"; 1070 5.
  for (size_t i = 0; i < groups.size(); ++i) {
    const KyDbGroup& g = groups[i];
    if (i) s += L"; ";
    s += std::to_wstring(g.code) + L" ";
    switch (g.kind) {
      case KyDbGroup::kString:
        s += quoted(g.s);
        break;
      case KyDbGroup::kHandle:
        s += handleText(g.s);
        break;
      case KyDbGroup::kReal:
        s += kydbRoundedText(g.p[0]);
        break;
      case KyDbGroup::kPoint:
        s += pointText({g.p[0], g.p[1], g.p[2]});
        break;
      // Both integer kinds keep their value in the same member.
      case KyDbGroup::kShort:
      case KyDbGroup::kLong:
        s += std::to_wstring(g.l);
        break;
    }
  }
  return s;
}

// A failed open becomes part of the digest, so it shows up as a difference instead of dropping out
// unseen.
std::wstring unreadable(Zelv::ErrorStatus es) {
  return L"<unreadable " + std::to_wstring(static_cast<int>(es)) + L">";
}

// Declared ahead because the functions call one another in a ring: entityText calls xdataText,
// which calls handleTarget, objectText and entityText again. The depth passed along ends the ring.
std::wstring entityText(KyDbObjectId id, int depth);

std::wstring objectText(KyDbObjectId id, int depth);

// What a handle of extended data stands for, by content.
std::wstring handleTarget(const KyDbDatabase* db, const std::wstring& hex, int depth) {
  KyDbObjectId id;
  if (!db || db->getKyDbObjectId(id, false, KyDbHandle(hex.c_str())) != Zelv::eOk || !id.isValid())
    return L"<nothing>";
  if (id.isErased()) return L"<erased>";
  // Each handle followed adds one to the depth. Starting at 0, targets are described at depths 1
  // to 4, and a handle found at depth 4 reads as <deep>. Two entities that name each other
  // therefore still give a finite text.
  if (depth >= kMaxDepth) return L"<deep>";
  return L"<" + objectText(id, depth + 1) + L">";
}

// Groups per application, sorted by application, the marker and empty applications left out.
std::wstring xdataText(const KyDbObject* o, int depth) {
  std::vector<std::wstring> apps;
  for (const std::wstring& app : o->xDataApplications()) {
    if (kyutUpper(app) == kMarkerApp) continue;
    KyResBuf* rb = o->xData(app.c_str());
    std::vector<KyDbGroup> groups;
    // The first node holds the application's name, so the groups are read from the node after it.
    // The chain can be released as soon as groups is filled.
    bool ok = rb && KyDbGroup::fromResBuf(rb->rbnext, groups, nullptr);
    kyutRelRb(rb);
    if (!ok || groups.empty()) continue;
    apps.push_back(
        kyutUpper(app) + L" [" +
        groupsText(groups,
                   [&](const std::wstring& h) { return handleTarget(o->database(), h, depth); }) +
        L"]");
  }
  std::sort(apps.begin(), apps.end());
  std::wstring out;
  for (const std::wstring& a : apps) out += L" xdata " + a;
  return out;
}

std::wstring linetypeName(KyDbObjectId id) {
  // An unset linetype and one that cannot be opened give different texts, so a digest tells them
  // apart.
  if (id.isNull()) return L"(unset)";
  KyDbObjectPointer<KyDbLinetypeTableRecord> lt(id, KyDb::kForRead);
  if (lt.openStatus() != Zelv::eOk) return unreadable(lt.openStatus());
  return lt->name();
}

// Joins the host's digest, the linetype name and the extended data of the entity and its
// attributes. An entity that does not open gives the unreadable text alone.
std::wstring entityText(KyDbObjectId id, int depth) {
  KyDbObjectPointer<KyDbEntity> e(id, KyDb::kForRead);
  if (e.openStatus() != Zelv::eOk) return unreadable(e.openStatus());
  std::wstring s = kydbEntityDigest(e.object());
  s += L" linetype " + quoted(linetypeName(e->linetypeId()));
  s += xdataText(e.object(), depth);
  if (auto* ref = KyDbBlockReference::cast(e.object())) {
    for (const KyDbObjectId& a : ref->attributeIds()) {
      KyDbObjectPointer<KyDbAttribute> attr(a, KyDb::kForRead);
      // Attribute data is added in attribute order and without the tag; an attribute that does not
      // open adds nothing here.
      if (attr.openStatus() == Zelv::eOk) s += xdataText(attr.object(), depth);
    }
  }
  return s;
}

// A handle reads as the bare word, so two xrecords that differ just in what their handles point to
// have the same digest.
std::wstring xrecordText(const KyDbXrecord* x) {
  // The target is checked where it lives, not through its handle here.
  return L"xrecord [" +
         groupsText(x->groups(), [](const std::wstring&) { return std::wstring(L"handle"); }) +
         L"]";
}

// The round-trip data a save leaves in the saved block: bookkeeping of the host and the editor,
// not the user's content.
constexpr wchar_t kRoundTripKey[] = L"KYDBDYNAMICBLOCKROUNDTRIPPURGEPREVENTER";

// Upper-casing and sorting the keys make letter case and entry order irrelevant. Entries are
// described one level deeper; at the depth limit the keys are still listed, with <deep> as their
// content.
std::wstring dictionaryText(const KyDbDictionary* d, int depth) {
  std::vector<std::wstring> items;
  for (const auto& [key, id] : d->entries())
    if (kyutUpper(key) != kRoundTripKey)
      items.push_back(kyutUpper(key) + L"=" +
                      (depth >= kMaxDepth ? L"<deep>" : objectText(id, depth + 1)));
  std::sort(items.begin(), items.end());
  std::wstring s = L"dictionary {";
  for (size_t i = 0; i < items.size(); ++i) s += (i ? L", " : L"") + items[i];
  return s + L"}";
}

// Describes the graph by its node count and the sorted class names of its nodes. Links between
// nodes and the data inside them are not compared.
std::wstring graphText(const KyDbEvalGraph* g) {
  KyDbEvalNodeIdArray nodes;
  g->getAllNodes(nodes);
  std::vector<std::wstring> classes;
  for (KyDbEvalNodeId n : nodes) {
    KyDbObjectId nid = g->nodeObjectId(n);
    // A node without a known class still takes a place in the list, as a question mark.
    KyRxClass* c = nid.objectClass();
    classes.push_back(c ? c->name() : L"?");
  }
  std::sort(classes.begin(), classes.end());
  std::wstring s = L"graph " + std::to_wstring(g->nodeCount()) + L" nodes [";
  for (size_t i = 0; i < classes.size(); ++i) s += (i ? L", " : L"") + classes[i];
  return s + L"]";
}

std::wstring objectText(KyDbObjectId id, int depth) {
  KyDbObject* o = nullptr;
  Zelv::ErrorStatus es = kydbOpenKyDbObject(o, id, KyDb::kForRead);
  if (es != Zelv::eOk) return unreadable(es);
  std::wstring s;
  if (KyDbEntity::cast(o)) {
    // entityText opens the same id itself, so the object is closed first.
    o->close();
    return entityText(id, depth);
  }
  // Block records are tried before symbol table records in general, so that an anonymous block
  // gives no name. A block is described by its name and not by its entities, so following a handle
  // to one goes no deeper.
  if (auto* b = KyDbBlockTableRecord::cast(o))
    s = b->isAnonymous() ? L"anonymous block" : L"block " + quoted(b->name());
  else if (auto* r = KyDbSymbolTableRecord::cast(o))
    s = std::wstring(o->isA()->name()) + L" " + quoted(r->name());
  else if (auto* x = KyDbXrecord::cast(o))
    s = xrecordText(x);
  else if (auto* g = KyDbEvalGraph::cast(o))
    s = graphText(g);
  else if (auto* d = KyDbDictionary::cast(o))
    s = dictionaryText(d, depth);
  else
    s = o->isA() ? o->isA()->name() : L"object";
  // The branches above read from o, a dictionary even while its entries are being described, so it
  // is closed after them.
  o->close();
  return s;
}

// Keeps the record's own order, and reads an erased record too. A record that does not open gives
// one unreadable line, so it does not compare equal to an empty one.
std::vector<std::wstring> entityDigests(KyDbObjectId record) {
  std::vector<std::wstring> out;
  KyDbObjectPointer<KyDbBlockTableRecord> b(record, KyDb::kForRead, true);
  if (b.openStatus() != Zelv::eOk) return {unreadable(b.openStatus())};
  std::vector<KyDbObjectId> ids = b->entityIds();
  // Just the ids are needed from here on, so the record is not held open while its entities are
  // read.
  b.close();
  for (const KyDbObjectId& id : ids) out.push_back(entityText(id, 0));
  return out;
}

// What the census does not show of a record: its comments, the extended data of other
// applications than the module's, and its extension dictionary's entries with their content (an
// empty dictionary reads as none; the round-trip record a save leaves is left out).
std::wstring recordExtras(KyDbObjectId record) {
  KyDbObjectPointer<KyDbBlockTableRecord> b(record, KyDb::kForRead, true);
  if (b.openStatus() != Zelv::eOk) return L" " + unreadable(b.openStatus());
  std::wstring s;
  if (!b->comments().empty()) s += L" comments " + quoted(b->comments());
  s += xdataText(b.object(), 0);
  KyDbObjectId ext = b->extensionDictionary();
  b.close();
  if (!ext.isNull() && !ext.isErased()) {
    KyDbObjectPointer<KyDbDictionary> d(ext, KyDb::kForRead);
    // Begins true when the dictionary opened and stays true while the keys are the round-trip key.
    // With that key alone nothing is added; with a second key A the dictionary is shown. One that
    // does not open counts as not empty, so objectText reports its status.
    bool empty = d.openStatus() == Zelv::eOk;
    if (empty)
      for (const auto& entry : d->entries())
        empty = empty && kyutUpper(entry.first) == kRoundTripKey;
    d.close();
    if (!empty) s += L" extension " + objectText(ext, 0);
  }
  return s;
}

// A census line without the module's extended data, which the census puts last on a line.
std::wstring withoutModuleData(const std::wstring& line) {
  // Cuts from the module's data to the end of the line, so anything a census put after that data
  // would be lost as well. A line without it comes back whole.
  size_t at = line.find(L" xdata " + std::wstring(kMarkerApp) + L" [");
  return at == std::wstring::npos ? line : line.substr(0, at);
}

// The name a census line of a block or layer quotes first.
std::wstring quotedName(const std::wstring& line) {
  // A line such as block "Door" gives Door. With no quote at all a is npos, a + 1 wraps to 0 and
  // the second search finds nothing either, so the answer is empty.
  size_t a = line.find(L'"'), b = line.find(L'"', a + 1);
  return a == std::wstring::npos || b == std::wstring::npos ? L"" : line.substr(a + 1, b - a - 1);
}

std::wstring headerPoint(const KyDbDatabase* db, const wchar_t* name) {
  KyHostValue v;
  // A missing variable and one of another type give different texts, so the digest shows which it
  // was.
  if (!db->getHeaderVar(name, v)) return L"(unset)";
  if (auto* p = std::get_if<KyGePoint3d>(&v)) return pointText(*p);
  return L"(not a point)";
}

}  // namespace

std::wstring entityDigest(KyDbObjectId entity) {
  return entityText(entity, 0);
}

// Sorted, so the order of entities in the record does not count. Use orderedContentDigest where it
// must.
std::vector<std::wstring> contentDigest(KyDbObjectId record) {
  std::vector<std::wstring> v = entityDigests(record);
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<std::wstring> orderedContentDigest(KyDbObjectId record) {
  return entityDigests(record);
}

// Covers the record itself and not its entities, which contentDigest gives. The path is added for
// external references, and an erased record can be read.
std::wstring recordDigest(KyDbObjectId record) {
  KyDbObjectPointer<KyDbBlockTableRecord> b(record, KyDb::kForRead, true);
  if (b.openStatus() != Zelv::eOk) return unreadable(b.openStatus());
  std::wstring s = b->isAnonymous() ? L"anonymous block" : L"block " + quoted(b->name());
  s += L" origin " + pointText(b->origin());
  if (b->isFromExternalReference()) s += L" path " + quoted(b->pathName());
  // Closed first, because recordExtras opens the same record again.
  b.close();
  return s + recordExtras(record);
}

std::wstring dbDigest(const KyDbDatabase* db) {
  if (!db) return L"(no database)";
  // The census of the drawing, with what a digest sees otherwise: the module's data left out,
  // each named record's census entity lines replaced by its entity digests (the same host
  // text of each entity, with linetype and extended data), the record's own extras, the
  // content of the anonymous records and the extents.
  std::wstring out;
  // The census is taken apart line by line and handled by the prefix of each line, so a change to
  // those prefixes in the census must be followed here.
  std::wistringstream census(kydbCensusOf(db));
  for (std::wstring line; std::getline(census, line);) {
    // Indented lines are dropped wherever they stand; the block branch below is the one that puts
    // entity lines back.
    if (line.rfind(L"  ", 0) == 0) continue;  // an entity or dictionary line of the census
    // xdataText skips the module's data too, so it enters the digest by neither way.
    line = withoutModuleData(line);
    if (line.rfind(L"block ", 0) == 0) {
      // The record is found again by the name quoted in its census line.
      KyDbObjectId id = blockNamed(db, quotedName(line).c_str());
      out += line + recordExtras(id) + L"\n";
      for (const std::wstring& c : contentDigest(id)) out += L"  " + c + L"\n";
    } else if (line.rfind(L"layer ", 0) == 0) {
      KyDbObjectPointer<KyDbObject> l(layerNamed(db, quotedName(line).c_str()), KyDb::kForRead);
      // A layer that does not open keeps its census line and adds nothing.
      out += line + (l.openStatus() == Zelv::eOk ? xdataText(l.object(), 0) : L"") + L"\n";
    } else if (line.rfind(L"anonymous blocks ", 0) == 0) {
      out += line + L"\n";
      std::vector<std::wstring> anonymous;
      for (const KyDbObjectId& id : blockRecords(db, false)) {
        if (!isAnonymousRecord(id)) continue;
        // One string holds the whole content of one anonymous record. Sorting these strings makes
        // the order of the records irrelevant while each record's entities stay together, and the
        // record's name is left out.
        std::wstring joined = L"anonymous content {";
        for (const std::wstring& c : contentDigest(id)) joined += L"\n    " + c;
        anonymous.push_back(joined + L"}");
      }
      std::sort(anonymous.begin(), anonymous.end());
      for (const std::wstring& a : anonymous) out += a + L"\n";
    } else {
      out += line + L"\n";
    }
  }
  out += L"EXTMIN " + headerPoint(db, L"EXTMIN") + L"\n";
  out += L"EXTMAX " + headerPoint(db, L"EXTMAX") + L"\n";
  return out;
}

// Ids and handles stand in the record's order, with the same index for the same entity. A record
// that does not open gives an empty identity, as an empty record does.
Identity identity(KyDbObjectId record) {
  Identity id;
  KyDbObjectPointer<KyDbBlockTableRecord> b(record, KyDb::kForRead);
  if (b.openStatus() != Zelv::eOk) return id;
  id.ids = b->entityIds();
  for (const KyDbObjectId& e : id.ids) id.handles.push_back(e.handle().toString());
  return id;
}

// gtest uses this to print an Identity in a failure message, as handles between brackets, such as
// [2F 30].
void PrintTo(const Identity& id, std::ostream* os) {
  *os << "[";
  for (size_t i = 0; i < id.handles.size(); ++i) *os << (i ? " " : "") << narrow(id.handles[i]);
  *os << "]";
}

// named separates two kinds of null answer: false means that no handle group was found, true that
// one was found but did not lead to an object. An erased record can be asked as well.
KyDbObjectId markerTarget(KyDbObjectId record, bool* named) {
  if (named) *named = false;
  KyDbObject* o = nullptr;
  if (kydbOpenKyDbObject(o, record, KyDb::kForRead, true) != Zelv::eOk) return {};
  KyResBuf* rb = o->xData(kMarkerApp);
  // Taken while the object is open, because the handle is looked up after it is closed.
  KyDbDatabase* db = o->database();
  o->close();
  std::vector<KyDbGroup> groups;
  bool ok = rb && KyDbGroup::fromResBuf(rb->rbnext, groups, nullptr);
  kyutRelRb(rb);
  if (!ok) return {};
  for (const KyDbGroup& g : groups) {
    // The first 1005 group decides; later ones are not looked at, even when its handle leads
    // nowhere.
    if (g.code != 1005) continue;
    if (named) *named = true;
    KyDbObjectId id;
    if (db && db->getKyDbObjectId(id, false, KyDbHandle(g.s.c_str())) == Zelv::eOk) return id;
    return {};
  }
  return {};
}

namespace {

template <class Table>
KyDbObjectId recordNamed(const KyDbDatabase* db, const wchar_t* name) {
  Table* t = nullptr;
  if (!db || db->getSymbolTable(t, KyDb::kForRead) != Zelv::eOk) return {};
  KyDbObjectId id;
  // Set to null on purpose, so the answer does not depend on what a failed getAt leaves in id.
  if (t->getAt(name, id) != Zelv::eOk) id = KyDbObjectId::kNull;
  t->close();
  return id;
}

}  // namespace

KyDbObjectId blockNamed(const KyDbDatabase* db, const wchar_t* name) {
  return recordNamed<KyDbBlockTable>(db, name);
}

KyDbObjectId layerNamed(const KyDbDatabase* db, const wchar_t* name) {
  return recordNamed<KyDbLayerTable>(db, name);
}

std::vector<KyDbObjectId> blockRecords(const KyDbDatabase* db, bool includeErased) {
  KyDbBlockTable* bt = nullptr;
  if (!db || db->getSymbolTable(bt, KyDb::kForRead) != Zelv::eOk) return {};
  std::vector<KyDbObjectId> ids = bt->recordIds(includeErased);
  bt->close();
  return ids;
}

// A record that does not open counts as not anonymous, so dbDigest passes over it.
bool isAnonymousRecord(KyDbObjectId record) {
  KyDbObjectPointer<KyDbBlockTableRecord> b(record, KyDb::kForRead, true);
  return b.openStatus() == Zelv::eOk && b->isAnonymous();
}

std::string narrow(const std::wstring& s) {
  return kyutToUtf8(s);
}

std::string lines(const std::vector<std::wstring>& v) {
  std::string s;
  for (const std::wstring& l : v) s += "  " + narrow(l) + "\n";
  return s;
}

}  // namespace kytest
