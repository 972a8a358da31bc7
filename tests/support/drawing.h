// The tests' vocabulary for drawings: make the objects a test needs, read them back, find the
// fixture files under tests/*/data and compare a drawing with its golden census.
//
// Golden files hold what a drawing must give: census files (`zelv --census` text, that is
// kydbCensusOf) and fixture drawings that writing must give back byte for byte. When the census
// or the file format changes on purpose, run the tests with KY_UPDATE_GOLDEN=1 in the
// environment: each golden file that differs is rewritten and its check fails once, naming the
// file, so that no update goes unseen; review the change with git diff and commit it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ky/kydb.h"
#include "ky/kydbclone.h"
#include "ky/kydbents.h"
#include "ky/kyed.h"
#include "kydigest.h"
#include "kytestrecords.h"

namespace kytest {

// ---- Making a drawing --------------------------------------------------------------------------

// Appends an entity to a record (model space of the working database when null) and closes it.
KyDbObjectId append(KyDbEntity* e, KyDbObjectId record = KyDbObjectId());
// A line or circle on the record (model space when null); on the named layer when given.
KyDbObjectId addLine(KyDbObjectId record, KyGePoint3d from, KyGePoint3d to,
                     const wchar_t* layer = nullptr);
KyDbObjectId addCircle(KyDbObjectId record, KyGePoint3d center, double radius);
// A block record (see kyTestAddBlock) and a layer; the layer unlocked, on and thawed by default.
KyDbObjectId addBlock(KyDbDatabase* db, const wchar_t* name, double lineLength = 0,
                      const wchar_t* xrefPath = nullptr);
struct LayerState {
  bool frozen = false;
  bool off = false;
  bool locked = false;
};
KyDbObjectId addLayer(KyDbDatabase* db, const wchar_t* name, LayerState state = {});

// A reference to a block appended to a record, with its attributes in the order given.
struct Attribute {
  const wchar_t* tag;
  const wchar_t* value;
};
KyDbObjectId addReference(KyDbObjectId into, KyDbObjectId block, KyGePoint3d at = {},
                          std::initializer_list<Attribute> attributes = {});
std::vector<KyDbObjectId> attributesOf(KyDbObjectId reference);

// Groups of extended data whose values are texts (strings, handles as hex): code and text.
struct Group {
  short code;
  std::wstring text;
};
// A result-buffer chain of the groups; the caller releases it.
KyResBuf* chain(std::initializer_list<Group> groups);
// Sets extended data on an object ("1001 APP" first, as setXData wants it); the chain is
// released here.
void setXData(KyDbObjectId id, KyResBuf* data);
void setXData(KyDbObjectId id, std::initializer_list<Group> groups);
// The string values of an object's extended data of one application, the 1001 group first;
// empty when it has none.
std::vector<std::wstring> xdataStrings(KyDbObjectId id, const wchar_t* app);
std::vector<std::wstring> strings(const KyResBuf* chain);

// The answer that picks an entity by its handle on the command line ("#2F").
std::wstring pick(KyDbObjectId entity);

// An xrecord under the key in an object's extension dictionary (made when missing), holding the
// groups given.
KyDbObjectId addExtensionEntry(KyDbObjectId owner, const wchar_t* key,
                               std::initializer_list<Group> groups = {});

// The entries of an object's extension dictionary in order, key and id; erased objects are read
// too. Empty when it has none or cannot be read.
std::vector<std::pair<std::wstring, KyDbObjectId>> extensionEntries(KyDbObjectId owner);

// Erases an object, or brings an erased one back (the test fails when it cannot).
void erase(KyDbObjectId id, bool erasing = true);

// ---- Reading it back ---------------------------------------------------------------------------

// A record's live entities in order (erased ones too when asked); empty when the record cannot
// be read.
std::vector<KyDbObjectId> entitiesOf(KyDbObjectId record, bool includeErased = false);
// The host's own digest of one entity (kydbEntityDigest), "<cannot open>" when it cannot be read.
std::wstring hostDigest(KyDbObjectId entity);
// Sorted host digests of entities, of a record's entities (with each reference's attributes
// as indented lines when asked).
std::vector<std::wstring> hostDigests(const std::vector<KyDbObjectId>& ids);
std::vector<std::wstring> hostDigestsOf(KyDbObjectId record, bool withAttributes = false);
// The drawing as its file holds it (fails the test when it cannot be written).
std::string fileText(const KyDbDatabase* db);
// The drawing written and read into a database of its own, checking that writing that gives the
// same text back; null (and the test failed) when the text is refused.
std::unique_ptr<KyDbDatabase> readBack(const KyDbDatabase* db);

// ---- Files -------------------------------------------------------------------------------------

// A file's bytes; empty when it cannot be read.
std::string slurp(const std::string& path);
void spit(const std::string& path, const std::string& bytes);
// The path of a file of the source tree's tests folder ("host/data/sample.dwg").
std::string testFile(const std::string& relative);
// A fixture drawing of tests/*/data read into a database of its own (null, and the test failed,
// when it cannot be read).
std::unique_ptr<KyDbDatabase> readFixture(const std::string& relative);
// Whether a text equals the golden file's; see the top of this file for KY_UPDATE_GOLDEN.
::testing::AssertionResult matchesGolden(const std::string& bytes, const std::string& relative);
::testing::AssertionResult matchesGolden(const std::wstring& text, const std::string& relative);
// The drawing's census against a golden census file.
::testing::AssertionResult censusMatches(const KyDbDatabase* db, const std::string& relative);

// A folder of its own under the test's temporary folder, removed with everything in it when this
// goes; for files a test writes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "zelv-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }
  std::filesystem::path file(const std::string& name) const { return dir_ / name; }
  // The file's path as the host's calls take it.
  std::wstring wide(const std::string& name) const;

 private:
  std::filesystem::path dir_;
};

// ---- Watching --------------------------------------------------------------------------------

// Records the editor's clone notifications between start() and stop() (a fixture's SetUp and
// TearDown, while the host runs): their names in order, the map each got, the destination, the
// number of pairs at translation time and a copy of the map at the end. The notification of
// translation can be refused or acted on.
struct CloneWatcher : KyEditorReactor {
  CloneWatcher() = default;
  ~CloneWatcher() override { stop(); }
  CloneWatcher(const CloneWatcher&) = delete;
  CloneWatcher& operator=(const CloneWatcher&) = delete;
  void start();
  void stop();

  void beginDeepClone(KyDbDatabase* to, KyDbIdMapping& m) override;
  void beginDeepCloneXlation(KyDbIdMapping& m, Zelv::ErrorStatus* es) override;
  void abortDeepClone(KyDbIdMapping& m) override;
  void endDeepClone(KyDbIdMapping& m) override;

  std::vector<std::string> seen;
  std::vector<const KyDbIdMapping*> maps;
  KyDbDatabase* to = nullptr;
  int pairsAtXlation = -1;
  KyDbIdMapping atEnd;
  Zelv::ErrorStatus refuseWith = Zelv::eOk;
  std::function<void(KyDbIdMapping&)> atXlation;

 private:
  void note(const char* what, KyDbIdMapping& m);
  bool watching_ = false;
};

}  // namespace kytest
