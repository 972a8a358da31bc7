// The tests' vocabulary for drawings.
#include "drawing.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kydigest.h"
#include "kyhost/kydbcensus.h"
#include "ky/kydbdict.h"
#include "ky/kydbsymtb.h"

namespace kytest {

namespace {

// Makes, changes and reads drawings for tests through the host's API, mostly by id: an object is
// opened, used and closed again within the call. New entities pass through append, which takes
// them over, and result-buffer chains come from chain and are released by the function that uses
// them up. Failed host calls are recorded as test failures in the making functions, while several
// readers answer with an empty or marked result instead. Written drawings, censuses and golden
// files are compared as plain text. CloneWatcher keeps its records while it is registered with the
// editor, between start and stop.
KyDbObjectId orModelSpace(KyDbObjectId record) {
  if (!record.isNull()) return record;
  // Without a working database the null id is handed on to the open in append.
  KyDbDatabase* db = kydbHostApplicationServices()->workingDatabase();
  return db ? db->modelSpaceId() : KyDbObjectId();
}

}  // namespace

// Takes over the entity: it is deleted when the record does not open and closed otherwise. Callers
// must go on with the returned id, not with the pointer they passed in.
KyDbObjectId append(KyDbEntity* e, KyDbObjectId record) {
  KyDbBlockTableRecord* btr = nullptr;
  EXPECT_EQ(kydbOpenObject(btr, orModelSpace(record), KyDb::kForWrite), Zelv::eOk);
  KyDbObjectId id;
  if (!btr) {
    // The entity has not been given to a database yet, so it is deleted here rather than closed.
    delete e;
    return id;
  }
  EXPECT_EQ(btr->appendKyDbEntity(id, e), Zelv::eOk);
  e->close();
  btr->close();
  return id;
}

KyDbObjectId addLine(KyDbObjectId record, KyGePoint3d from, KyGePoint3d to, const wchar_t* layer) {
  auto* line = new KyDbLine(from, to);
  KyDbObjectId id = append(line, record);
  // append has closed the line, so it is opened again by id to set the layer. A null layer leaves
  // the line on the layer it already has.
  if (layer) {
    KyDbObjectPointer<KyDbEntity> e(id, KyDb::kForWrite);
    EXPECT_EQ(e.openStatus(), Zelv::eOk);
    if (e.openStatus() == Zelv::eOk) {
      EXPECT_EQ(e->setLayer(layer), Zelv::eOk);
    }
  }
  return id;
}

KyDbObjectId addCircle(KyDbObjectId record, KyGePoint3d center, double radius) {
  return append(new KyDbCircle(center, radius), record);
}

KyDbObjectId addBlock(KyDbDatabase* db, const wchar_t* name, double lineLength,
                      const wchar_t* xrefPath) {
  return kyTestAddBlock(db, name, lineLength, xrefPath);
}

KyDbObjectId addLayer(KyDbDatabase* db, const wchar_t* name, LayerState state) {
  return kyTestAddLayer(db, name, state.frozen, state.off, state.locked);
}

KyDbObjectId addReference(KyDbObjectId into, KyDbObjectId block, KyGePoint3d at,
                          std::initializer_list<Attribute> attributes) {
  KyDbObjectId id = append(new KyDbBlockReference(at, block), into);
  // Without attributes the reference is not opened a second time.
  if (attributes.size() == 0) return id;
  KyDbObjectPointer<KyDbBlockReference> ref(id, KyDb::kForWrite);
  EXPECT_EQ(ref.openStatus(), Zelv::eOk);
  if (ref.openStatus() != Zelv::eOk) return id;
  for (const Attribute& a : attributes) {
    auto* att = new KyDbAttribute();
    att->setTag(a.tag);
    att->setTextString(a.value);
    EXPECT_EQ(ref->appendAttribute(att), Zelv::eOk);
    // Each attribute is closed before the next one is made; the reference itself stays open for
    // write until ref goes out of scope.
    att->close();
  }
  return id;
}

std::vector<KyDbObjectId> attributesOf(KyDbObjectId reference) {
  KyDbObjectPointer<KyDbBlockReference> ref(reference, KyDb::kForRead);
  EXPECT_EQ(ref.openStatus(), Zelv::eOk);
  return ref.openStatus() == Zelv::eOk ? ref->attributeIds() : std::vector<KyDbObjectId>();
}

// An empty list gives a null chain. Every text is stored as a string whatever its code, so a code
// that holds a number must not be passed.
KyResBuf* chain(std::initializer_list<Group> groups) {
  KyResBuf* head = nullptr;
  // tail points at the link to fill next: head at first, then the rbnext of the last node. For
  // 1001 "APP" and 1000 "x", head becomes the 1001 node and its rbnext the 1000 node, with no
  // special case for the first.
  KyResBuf** tail = &head;
  for (const Group& g : groups) {
    *tail = kyutNewRb(g.code);
    (*tail)->resval.rstring = kyutNewString(g.text.c_str());
    tail = &(*tail)->rbnext;
  }
  return head;
}

// Takes over the chain and releases it even when the object does not open, so the caller must
// neither use nor release it afterwards.
void setXData(KyDbObjectId id, KyResBuf* data) {
  KyDbObject* o = nullptr;
  EXPECT_EQ(kydbOpenKyDbObject(o, id, KyDb::kForWrite), Zelv::eOk);
  if (o) {
    EXPECT_EQ(o->setXData(data), Zelv::eOk);
    o->close();
  }
  kyutRelRb(data);
}

void setXData(KyDbObjectId id, std::initializer_list<Group> groups) {
  setXData(id, chain(groups));
}

// Gives one element per node, a null string as an empty one, so positions match the chain. It
// reads the string member without looking at the code, so the chain must hold string groups.
std::vector<std::wstring> strings(const KyResBuf* r) {
  std::vector<std::wstring> v;
  for (; r; r = r->rbnext) v.push_back(r->resval.rstring ? r->resval.rstring : L"");
  return v;
}

std::vector<std::wstring> xdataStrings(KyDbObjectId id, const wchar_t* app) {
  KyDbObject* o = nullptr;
  EXPECT_EQ(kydbOpenKyDbObject(o, id, KyDb::kForRead), Zelv::eOk);
  if (!o) return {};
  // The chain is read after the object is closed and released once its texts are copied into v.
  KyResBuf* x = o->xData(app);
  o->close();
  std::vector<std::wstring> v = strings(x);
  kyutRelRb(x);
  return v;
}

std::wstring pick(KyDbObjectId entity) {
  return L"#" + entity.handle().toString();
}

KyDbObjectId addExtensionEntry(KyDbObjectId owner, const wchar_t* key,
                               std::initializer_list<Group> groups) {
  // Opened for write because the extension dictionary may have to be created on it.
  KyDbObjectPointer<KyDbObject> o(owner, KyDb::kForWrite);
  EXPECT_EQ(o.openStatus(), Zelv::eOk);
  if (o.openStatus() != Zelv::eOk) return {};
  // A second entry for the same owner finds the dictionary already there and goes into it.
  if (o->extensionDictionary().isNull()) {
    EXPECT_EQ(o->createExtensionDictionary(), Zelv::eOk);
  }
  KyDbObjectPointer<KyDbDictionary> d(o->extensionDictionary(), KyDb::kForWrite);
  EXPECT_EQ(d.openStatus(), Zelv::eOk);
  if (d.openStatus() != Zelv::eOk) return {};
  auto* x = new KyDbXrecord;
  // With no groups chain would give null, so the xrecord is left as constructed.
  if (groups.size()) {
    KyResBuf* data = chain(groups);
    EXPECT_EQ(x->setFromRbChain(data), Zelv::eOk);
    // The chain is still owned here after the call and is released whether or not the xrecord took
    // the groups.
    kyutRelRb(data);
  }
  KyDbObjectId id;
  EXPECT_EQ(d->setAt(key, x, id), Zelv::eOk);
  x->close();
  return id;
}

// Failures give an empty list without failing the test, unlike addExtensionEntry, so a test can
// ask about an owner that has no dictionary.
std::vector<std::pair<std::wstring, KyDbObjectId>> extensionEntries(KyDbObjectId owner) {
  KyDbObjectPointer<KyDbObject> o(owner, KyDb::kForRead, true);
  if (o.openStatus() != Zelv::eOk || o->extensionDictionary().isNull()) return {};
  KyDbObjectPointer<KyDbDictionary> d(o->extensionDictionary(), KyDb::kForRead, true);
  if (d.openStatus() != Zelv::eOk) return {};
  return d->entries();
}

void erase(KyDbObjectId id, bool erasing) {
  KyDbObject* o = nullptr;
  // Bringing an object back needs an open that accepts erased ones, hence !erasing: true for
  // erase(id, false), false for erase(id). The fatal assertion returns here, so o is not used when
  // the open fails.
  ASSERT_EQ(kydbOpenKyDbObject(o, id, KyDb::kForWrite, !erasing), Zelv::eOk);
  EXPECT_EQ(o->erase(erasing), Zelv::eOk);
  o->close();
}

// A record that does not open records no test failure, so an empty answer alone does not prove
// that the record is empty.
std::vector<KyDbObjectId> entitiesOf(KyDbObjectId record, bool includeErased) {
  KyDbBlockTableRecord* rec = nullptr;
  if (kydbOpenObject(rec, record, KyDb::kForRead) != Zelv::eOk) return {};
  std::vector<KyDbObjectId> ids = rec->entityIds(includeErased);
  rec->close();
  return ids;
}

std::wstring hostDigest(KyDbObjectId entity) {
  KyDbEntity* e = nullptr;
  if (kydbOpenKyDbEntity(e, entity, KyDb::kForRead) != Zelv::eOk) return L"<cannot open>";
  std::wstring d = kydbEntityDigest(e);
  e->close();
  return d;
}

// Sorting lets two lists compare equal whatever their order; duplicates stay, so the number of
// equal entities still counts.
std::vector<std::wstring> hostDigests(const std::vector<KyDbObjectId>& ids) {
  std::vector<std::wstring> v;
  for (KyDbObjectId id : ids) v.push_back(hostDigest(id));
  std::sort(v.begin(), v.end());
  return v;
}

// The final sort also moves the attribute lines: they begin with two spaces and so gather ahead of
// lines that begin with a letter. The result shows which attributes the record has, not which
// reference holds them.
std::vector<std::wstring> hostDigestsOf(KyDbObjectId record, bool withAttributes) {
  std::vector<std::wstring> v;
  for (KyDbObjectId id : entitiesOf(record)) {
    v.push_back(hostDigest(id));
    if (withAttributes && id.objectClass() &&
        id.objectClass()->isDerivedFrom(KyDbBlockReference::desc()))
      for (KyDbObjectId a : attributesOf(id)) v.push_back(L"  " + hostDigest(a));
  }
  std::sort(v.begin(), v.end());
  return v;
}

std::string fileText(const KyDbDatabase* db) {
  std::string s;
  std::wstring err;
  EXPECT_EQ(db->writeDwgBuffer(s, &err), Zelv::eOk) << narrow(err);
  return s;
}

std::unique_ptr<KyDbDatabase> readBack(const KyDbDatabase* db) {
  // Writes, reads and writes again, then compares the two texts. A difference fails the test but
  // the database is still returned; null comes back when reading fails, so callers must check for
  // it.
  const std::string first = fileText(db);
  auto back = std::make_unique<KyDbDatabase>(false);
  std::wstring err;
  Zelv::ErrorStatus es = back->readDwgBuffer(first.data(), first.size(), &err);
  EXPECT_EQ(es, Zelv::eOk) << narrow(err);
  if (es != Zelv::eOk) return nullptr;
  EXPECT_EQ(fileText(back.get()), first) << "the text read back writes otherwise";
  return back;
}

std::string slurp(const std::string& path) {
  // Binary mode keeps line ends as they are, which byte comparisons need. A file that does not
  // open leaves the stream empty.
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  // A failed open also leaves the stream in a bad state, so this one check covers it too.
  EXPECT_TRUE(f.good()) << "cannot write " << path;
}

// The path leads into the source tree, so a golden file rewritten through it is the source file
// itself.
std::string testFile(const std::string& relative) {
  return std::string(KY_TEST_SOURCE_DIR) + "/tests/" + relative;
}

std::unique_ptr<KyDbDatabase> readFixture(const std::string& relative) {
  auto db = std::make_unique<KyDbDatabase>(false);
  std::wstring err;
  Zelv::ErrorStatus es = db->readDwgFile(kyutFromUtf8(testFile(relative)).c_str(), &err);
  EXPECT_EQ(es, Zelv::eOk) << relative << ": " << narrow(err);
  if (es != Zelv::eOk) return nullptr;
  return db;
}

::testing::AssertionResult matchesGolden(const std::wstring& text, const std::string& relative) {
  return matchesGolden(kyutToUtf8(text), relative);
}

::testing::AssertionResult matchesGolden(const std::string& got, const std::string& relative) {
  const std::string path = testFile(relative);
  const std::string want = slurp(path);
  // A missing golden file reads as empty text, so it differs from a non-empty result and can be
  // created by the rewrite below.
  if (got == want) return ::testing::AssertionSuccess();
  const char* update = std::getenv("KY_UPDATE_GOLDEN");
  // The value must be exactly 1; with "0" or "true" the difference is reported and the file stays
  // as it is.
  if (update && std::string(update) == "1") {
    spit(path, got);
    return ::testing::AssertionFailure()
           << "rewrote the golden file tests/" << relative << "; review it and run again";
  }
  return ::testing::AssertionFailure()
         << "tests/" << relative << " differs (KY_UPDATE_GOLDEN=1 rewrites it)\n--- golden\n"
         << want << "--- now\n"
         << got;
}

ScratchDir::ScratchDir(const std::string& tag) {
  // mkdtemp replaces the six X characters in place, so it needs a string of its own that it can
  // write to.
  std::string tmpl = ::testing::TempDir() + tag + "-XXXXXX";
  // On failure dir_ stays empty, and file() then gives the bare name, relative to the current
  // folder.
  if (mkdtemp(tmpl.data())) dir_ = tmpl;
  EXPECT_FALSE(dir_.empty()) << "cannot make a folder like " << tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing when something cannot be removed.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::wstring ScratchDir::wide(const std::string& name) const {
  return kyutFromUtf8(file(name).string());
}

::testing::AssertionResult censusMatches(const KyDbDatabase* db, const std::string& relative) {
  return matchesGolden(kydbCensusOf(db), relative);
}

void CloneWatcher::start() {
  // A missing editor returns before watching_ is set, so stop does not then remove a reactor that
  // was not added.
  ASSERT_NE(kyedEditor(), nullptr) << "the host is not running";
  kyedEditor()->addReactor(this);
  watching_ = true;
}

void CloneWatcher::stop() {
  // The destructor calls stop as well. The flag keeps the reactor from being removed twice, and
  // the editor may be gone by then.
  if (watching_ && kyedEditor()) kyedEditor()->removeReactor(this);
  watching_ = false;
}

void CloneWatcher::note(const char* what, KyDbIdMapping& m) {
  // The two lists grow together, so seen[i] and maps[i] belong to the same notification. The map
  // is kept as an address, for comparing which map was passed, and should not be read after the
  // clone. start does not clear them.
  seen.push_back(what);
  maps.push_back(&m);
}

void CloneWatcher::beginDeepClone(KyDbDatabase* destination, KyDbIdMapping& m) {
  to = destination;
  note("begin", m);
}

void CloneWatcher::beginDeepCloneXlation(KyDbIdMapping& m, Zelv::ErrorStatus* es) {
  note("xlation", m);
  // Counted before atXlation runs, so pairs that the callback adds are not in the number.
  pairsAtXlation = m.size();
  if (atXlation) atXlation(m);
  // *es is written just when a refusal is set; otherwise the status the caller put there stands.
  if (refuseWith != Zelv::eOk) *es = refuseWith;
}

void CloneWatcher::abortDeepClone(KyDbIdMapping& m) {
  note("abort", m);
}

void CloneWatcher::endDeepClone(KyDbIdMapping& m) {
  note("end", m);
  // A copy, so a test can read the pairs after the clone is over, when the addresses in maps may
  // no longer be valid.
  atEnd = m;
}

}  // namespace kytest
