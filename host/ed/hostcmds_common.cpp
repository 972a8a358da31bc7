// Shared pieces of the host's built-in commands, and their subsystem: registered after the
// editor, so the built-in table exists when they are added.
#include "hostcmds_common.h"

#include <cmath>
#include <map>

#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "ky/kyedinput.h"
#include "ky/kyformat.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostcmd.h"

namespace KyHostCmds {

namespace {

// Turns the host's command-line requests into calls that give back plain values, places new
// entities in the drawing and keeps a changed-or-not flag for open drawings. The ask functions
// that take flags call setup straight before their request and pass the status back for the
// command to judge. A new entity goes through appendToCurrentSpace, which closes it and then has
// growExtents widen EXTMIN and EXTMAX. Object changes reach modifiedFlags through ChangeWatch,
// which DocumentWatch hangs on the documents' databases; isModified and setModified work on the
// same map. init starts the tracking and term ends it.
void setup(int flags, const wchar_t* keywords) {
  kyedInitGet(flags, keywords);
}

// Must run right after the request, while its keyword can still be fetched. With any other status,
// or no place to put it, the caller's string stays as it was.
int keywordAnswer(int st, std::wstring* keyword) {
  if (st == KyRt::kKeyword && keyword) {
    KyString k;
    kyedGetInput(k);
    *keyword = k;
  }
  return st;
}

void toArray(const KyGePoint3d& p, double a[3]) {
  a[0] = p.x;
  a[1] = p.y;
  a[2] = p.z;
}

}  // namespace

int askPoint(const wchar_t* prompt, KyGePoint3d& p, const KyGePoint3d* base, int flags,
             const wchar_t* keywords, std::wstring* keyword) {
  setup(flags, keywords);
  double b[3], r[3] = {0, 0, 0};
  if (base) toArray(*base, b);
  int st = kyedGetPoint(base ? b : nullptr, prompt, r);
  // The caller's point changes only on kNorm, so after a keyword or a cancel it still holds its
  // earlier value.
  if (st == KyRt::kNorm) p = {r[0], r[1], r[2]};
  return keywordAnswer(st, keyword);
}

int askReal(const wchar_t* prompt, double& v, int flags) {
  setup(flags, nullptr);
  return kyedGetReal(prompt, &v);
}

int askDist(const wchar_t* prompt, const KyGePoint3d& base, double& v, int flags) {
  setup(flags, nullptr);
  double b[3];
  toArray(base, b);
  return kyedGetDist(b, prompt, &v);
}

int askAngle(const wchar_t* prompt, const KyGePoint3d* base, double& radians, int flags) {
  setup(flags, nullptr);
  double b[3];
  if (base) toArray(*base, b);
  // Rotations are stored raw: the drawing's angle base and direction do not turn them.
  return kyedGetOrient(base ? b : nullptr, prompt, &radians);
}

int askInt(const wchar_t* prompt, int& v, int flags) {
  setup(flags, nullptr);
  return kyedGetInt(prompt, &v);
}

// A chosen keyword comes back here as kNorm, not as the kKeyword that askPoint gives for one.
int askKeyword(const wchar_t* prompt, const wchar_t* keywords, std::wstring& keyword, int flags) {
  setup(flags, keywords);
  KyString k;
  int st = kyedGetFullKword(prompt, k);
  if (st == KyRt::kNorm) keyword = k;
  return st;
}

int askString(const wchar_t* prompt, std::wstring& s, bool spaces) {
  // Long enough for any name or line of text a command takes; the request refuses longer input.
  constexpr int kMax = 2049;
  std::wstring buf(kMax, L'\0');
  int st = kyedGetString(spaces ? 1 : 0, prompt, buf.data(), kMax);
  // Copying through c_str() stops at the terminator; assigning buf itself would give a string of
  // 2049 characters padded with nulls.
  if (st == KyRt::kNorm) s = buf.c_str();
  return st;
}

int selectObjects(std::vector<KyDbObjectId>& ids, bool usePickfirst) {
  ids.clear();
  KyEName ss = {0, 0};
  // Objects picked before the command are its selection, and are used up by it.
  int st = usePickfirst ? kyedSSGet(L"_I", nullptr, nullptr, nullptr, ss) : KyRt::kError;
  if (st == KyRt::kNorm)
    kyedSSSetFirst(nullptr, nullptr);
  else
    st = kyedSSGet(nullptr, nullptr, nullptr, nullptr, ss);
  if (st != KyRt::kNorm) return st;
  int n = 0;
  kyedSSLength(ss, &n);
  for (int i = 0; i < n; ++i) {
    KyEName e = {0, 0};
    KyDbObjectId id;
    // An entry that no longer gives a name or an id is skipped, so ids can be shorter than n, or
    // even empty, although the answer is kNorm.
    if (kyedSSName(ss, i, e) == KyRt::kNorm && kydbGetObjectId(id, e) == Zelv::eOk)
      ids.push_back(id);
  }
  // The ids are copied out by now, so the set can go; a return placed between the successful
  // request and this line would leave it allocated.
  kyedSSFree(ss);
  return KyRt::kNorm;
}

std::wstring real(double v) {
  // Four decimals round anything smaller than this to zero, and a negative one would keep its
  // sign: -0.00004 becomes 0 here and prints as "0.0000".
  if (std::fabs(v) < 5e-5) v = 0;  // no "-0.0000"
  return kyFormat(L"%.4f", v);
}

std::wstring degrees(double radians) {
  double d = radians * 180.0 / M_PI;
  if (std::fabs(d) < 5e-9) d = 0;
  // %g drops trailing zeros, so a quarter turn reads "90"; it keeps six significant digits, so 1
  // radian reads "57.2958".
  return kyFormat(L"%g", d);
}

std::wstring symbolNameProblem(const std::wstring& name) {
  if (name.empty()) return L"a name cannot be empty";
  if (name.size() > 255) return L"a name has at most 255 characters";
  // Tested before the general character set, which also holds the asterisk, so that a leading one
  // gets its own message. The empty test above makes name[0] valid.
  if (name[0] == L'*') return L"a name cannot start with \"*\"";
  if (name.find_first_of(L"<>/\\\":;?*|,=`") != std::wstring::npos)
    return L"a name cannot hold any of < > / \\ \" : ; ? * | , = `";
  for (wchar_t c : name)
    if (c < 32) return L"a name cannot hold control characters";
  if (name.front() == L' ' || name.back() == L' ')
    return L"a name cannot start or end with a space";
  return {};
}

namespace {

// A header point, when the header holds one.
bool headerPoint(const KyDbDatabase* db, const wchar_t* name, KyGePoint3d& p) {
  KyHostValue v;
  const auto* got = db->getHeaderVar(name, v) ? std::get_if<KyGePoint3d>(&v) : nullptr;
  if (got) p = *got;
  return got != nullptr;
}

// Writes both extents as one change of the drawing that undo takes back and redo gives again.
void setExtents(KyDbDatabase* db, const KyHostValue& lo, const KyHostValue& hi) {
  KyHostValue oldLo, oldHi;
  // A variable that cannot be read is remembered as an empty value, and undo then writes that
  // empty value back.
  if (!db->getHeaderVar(L"EXTMIN", oldLo)) oldLo = KyHostValue{};
  if (!db->getHeaderVar(L"EXTMAX", oldHi)) oldHi = KyHostValue{};
  // The revert calls setExtents again, and that call records the values it replaces in turn, which
  // is what redo needs. The old values are captured by copy because they must outlive this call.
  kydbHostUndoController(db)->recordRevert(L"extents",
                                           [db, oldLo, oldHi] { setExtents(db, oldLo, oldHi); });
  db->setHeaderVar(L"EXTMIN", lo);
  db->setHeaderVar(L"EXTMAX", hi);
}

}  // namespace

void growExtents(KyDbObjectId id) {
  KyDbDatabase* db = id.database();
  KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
  if (!db || ent.openStatus() != Zelv::eOk || ent->ownerId() != db->modelSpaceId()) return;
  KyDbExtents ext;
  // An entity without a usable box leaves the header untouched, so no undo step is recorded for it
  // either.
  if (ent->getGeomExtents(ext) != Zelv::eOk || ext.isEmpty()) return;
  KyGePoint3d lo, hi;
  // Unset extents, or the inverted pair that stands for them, hold nothing yet.
  if (headerPoint(db, L"EXTMIN", lo) && headerPoint(db, L"EXTMAX", hi) && lo.x <= hi.x &&
      lo.y <= hi.y && lo.z <= hi.z)
    ext.addExt(KyDbExtents(lo, hi));
  // With stored extents (1,1,0) to (10,2,0), a line from (0,0,0) to (4,3,0) gives (0,0,0) to
  // (10,3,0). With nothing stored yet, the entity's own box is written.
  setExtents(db, KyHostValue(ext.minPoint()), KyHostValue(ext.maxPoint()));
}

// Takes ownership of ent on every path: until the append succeeds a failure deletes it, and
// afterwards it belongs to the database and is only closed. Callers must not touch the pointer
// after the call.
Zelv::ErrorStatus appendToCurrentSpace(KyDbEntity* ent, KyDbObjectId* outId) {
  KyDbDatabase* db = kyedCurrentDatabase();
  if (!db) {
    delete ent;
    return Zelv::eNoDatabase;
  }
  ent->setDatabaseDefaults(db);
  Zelv::ErrorStatus es = ent->setLayer(db->clayer());
  KyDbBlockTableRecord* space = nullptr;
  if (es == Zelv::eOk) es = kydbOpenObject(space, db->currentSpaceId(), KyDb::kForWrite);
  if (es != Zelv::eOk) {
    delete ent;
    return es;
  }
  KyDbObjectId id;
  es = space->appendKyDbEntity(id, ent);
  // Closed before the result is looked at, so a refused append does not leave the space open for
  // writing.
  space->close();
  if (es != Zelv::eOk) {
    delete ent;
    return es;
  }
  // growExtents opens the entity again by its id, so it has to be closed first.
  ent->close();
  growExtents(id);
  if (outId) *outId = id;
  return Zelv::eOk;
}

// ---- Modified state ---------------------------------------------------------------------------
// A drawing is modified when any of its objects was appended, modified or erased since it was
// made, read or saved. The host keeps the flag per database with a database reactor.
namespace {

// An entry exists only for a database being watched; a missing entry means untracked, which
// isModified reports as unchanged.
std::map<const KyDbDatabase*, bool>& modifiedFlags() {
  static std::map<const KyDbDatabase*, bool> flags;
  return flags;
}

class ChangeWatch : public KyDbDatabaseReactor {
 public:
  void objectAppended(const KyDbDatabase* db, const KyDbObject*) override { mark(db); }
  void objectModified(const KyDbDatabase* db, const KyDbObject*) override { mark(db); }
  void objectErased(const KyDbDatabase* db, const KyDbObject*, bool) override { mark(db); }
  void goodbye(const KyDbDatabase* db) override { modifiedFlags().erase(db); }

 private:
  static void mark(const KyDbDatabase* db) {
    // Uses find, not [], so a notice from an untracked database cannot add an entry for it.
    auto it = modifiedFlags().find(db);
    if (it != modifiedFlags().end()) it->second = true;
  }
};

class DocumentWatch : public KyApDocManagerReactor {
 public:
  void documentCreated(KyApDocument* doc) override {
    if (KyDbDatabase* db = doc->database()) {
      modifiedFlags()[db] = false;
      db->addReactor(&changes_);
    }
  }
  void documentToBeDestroyed(KyApDocument* doc) override {
    if (KyDbDatabase* db = doc->database()) {
      // The database holds a pointer to changes_, a member of this object, so it is detached
      // before either of them goes away.
      db->removeReactor(&changes_);
      modifiedFlags().erase(db);
    }
  }
  void stop() {
    if (KyApDocManager* m = kyDocManagerPtr())
      for (KyApDocument* d : m->documents()) documentToBeDestroyed(d);
    modifiedFlags().clear();
  }

 private:
  ChangeWatch changes_;
};

DocumentWatch* gWatch = nullptr;

}  // namespace

bool isModified(const KyDbDatabase* db) {
  auto it = modifiedFlags().find(db);
  return it != modifiedFlags().end() && it->second;
}

// Ignored for an untracked database. A save calls it with false after the write, which also clears
// marks set by header changes or listeners during the save.
void setModified(const KyDbDatabase* db, bool modified) {
  auto it = modifiedFlags().find(db);
  if (it != modifiedFlags().end()) it->second = modified;
}

void startWatchingDocuments() {
  if (gWatch) return;
  gWatch = new DocumentWatch;
  if (KyApDocManager* m = kyDocManagerPtr()) {
    m->addReactor(gWatch);
    // Documents already open are passed in by hand, since the reactor hears only of later ones;
    // they start as unmodified.
    for (KyApDocument* d : m->documents()) gWatch->documentCreated(d);
  }
}

void stopWatchingDocuments() {
  if (!gWatch) return;
  // Detaches from the open databases before the watcher is deleted; the other order would leave
  // them calling into freed memory.
  gWatch->stop();
  if (KyApDocManager* m = kyDocManagerPtr()) m->removeReactor(gWatch);
  delete gWatch;
  gWatch = nullptr;
}

// ---- Subsystem --------------------------------------------------------------------------------
namespace {

void init() {
  registerFileCommands();
  registerDrawCommands();
  registerBlockCommands();
  registerLayerCommands();
  registerSetvarCommand();
  startWatchingDocuments();
}

// The watcher goes first, then the file commands' editor reactor and pending closes, and last the
// command names.
void term() {
  stopWatchingDocuments();
  unregisterFileCommands();
  removeAll();
}

// Its construction at load time hands init and term to the host, so nothing here calls them
// directly.
const KyHostSubsystemRegistrar gRegistrar({"hostcmds", 40, &init, nullptr, nullptr, nullptr,
                                           &term});

}  // namespace

// The list is kept by hand: a built-in added in one of the register functions needs its name here
// too, or it stays in the table after term.
void removeAll() {
  for (const wchar_t* name :
       {L"NEW", L"OPEN", L"SAVE", L"QSAVE", L"SAVEAS", L"CLOSE", L"SETVAR", L"LINE", L"CIRCLE",
        L"ARC", L"PLINE", L"TEXT", L"-BLOCK", L"INSERT", L"-INSERT", L"ERASE", L"-LAYER"})
    kyedHostRemoveBuiltin(name);
}

}  // namespace KyHostCmds
