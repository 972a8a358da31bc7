// Entity picks and selection sets. Sets are host objects; the two-word name handed out holds
// a serial number and a tag, so a freed or forged name is refused instead of followed.
#include <algorithm>
#include <map>

#include "ed/input_engine.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhost.h"

using namespace KyEdInputEngine;
using Token = KyEdInputStream::Token;

namespace {

std::map<std::intptr_t, std::vector<KyDbObjectId>> gSets;
std::intptr_t gNextSet = 1;
KyEdSSKeywordCallback gKeywordCallback = nullptr;
void (*gPickfirstHook)() = nullptr;

std::vector<KyDbObjectId>* findSet(const KyEName ss) {
  if (!ss || ss[1] != kSetTag) return nullptr;
  auto it = gSets.find(ss[0]);
  return it == gSets.end() ? nullptr : &it->second;
}

void newSet(std::vector<KyDbObjectId> ids, KyEName ss) {
  std::intptr_t n = gNextSet++;
  gSets[n] = std::move(ids);
  ss[0] = n;
  ss[1] = kSetTag;
}

void entityName(KyDbObjectId id, KyEName ename) {
  ename[0] = reinterpret_cast<std::intptr_t>(id.stub());
  ename[1] = 0;
}

bool entityId(const KyEName ename, KyDbObjectId& id) {
  if (!ename || ename[1] != 0 || ename[0] == 0) return false;
  KyEdInputEnv* env = kyedHostInputEnv();
  return env && env->entityFromName(ename, id);
}

bool equalNoCase(const std::wstring& a, const wchar_t* b) {
  return kyutCompareNoCase(a.c_str(), b) == 0;
}

struct Modes {
  bool prompts = false;
  bool single = false;
  bool refuseLocked = false;
  bool keywords = false;
  bool pickfirst = false;
};

// Letters are read after an optional "_"; ":X" is one option, a bare letter another.
Modes parseModes(const wchar_t* mode) {
  Modes m;
  if (!mode) return m;
  const wchar_t* p = mode;
  if (*p == L'_') ++p;
  while (*p) {
    if (*p == L':' && p[1]) {
      switch (p[1]) {
        case L'$':
          m.prompts = true;
          break;
        case L'S':
        case L's':
          m.single = true;
          break;
        case L'L':
        case L'l':
          m.refuseLocked = true;
          break;
        case L'K':
        case L'k':
          m.keywords = true;
          break;
        default:
          break;
      }
      p += 2;
    } else {
      if (*p == L'I' || *p == L'i') m.pickfirst = true;
      ++p;
    }
  }
  return m;
}

// Adds candidates to the set being built and says what happened; answers how many the token
// named that are now in the set. A set holds each entity once: naming it again counts as a
// duplicate and adds nothing.
int addEntities(Request& r, const Modes& m, const std::vector<KyDbObjectId>& candidates,
                std::vector<KyDbObjectId>& set) {
  int found = 0, duplicates = 0, locked = 0, elsewhere = 0;
  for (KyDbObjectId id : candidates) {
    // A handle can name an entity of a block definition or of another layout.
    if (!r.env->inCurrentSpace(id)) {
      ++elsewhere;
      continue;
    }
    if (m.refuseLocked && r.env->onLockedLayer(id)) {
      ++locked;
      continue;
    }
    ++found;
    if (std::find(set.begin(), set.end(), id) != set.end())
      ++duplicates;
    else
      set.push_back(id);
  }
  if (elsewhere)
    message(r, std::to_wstring(elsewhere) + (elsewhere == 1 ? L" was" : L" were") +
                   L" not in current space.");
  if (found || !elsewhere) {
    std::wstring text = std::to_wstring(found) + L" found";
    if (duplicates) text += L" (" + std::to_wstring(duplicates) + L" duplicate)";
    message(r, text);
  }
  if (locked)
    message(r,
            std::to_wstring(locked) + (locked == 1 ? L" was" : L" were") + L" on a locked layer.");
  return found;
}

// The keyword callback's answer: 5006 ends the selection, 5005 is printed; the host frees it.
bool callbackEnds(Request& r, const std::wstring& keyword) {
  if (!gKeywordCallback) {
    message(r, kInvalidSelection);
    return false;
  }
  KyResBuf* rb = gKeywordCallback(keyword.c_str());
  if (!rb) return false;
  bool ends = rb->restype == KyRb::kEntityName;
  // Printed as a line of its own, as the host prints its own messages.
  if (rb->restype == KyRb::kString && rb->resval.rstring) message(r, rb->resval.rstring);
  kyutRelRb(rb);
  return ends;
}

// A set answered becomes the document's previous selection ("P").
int answer(Request& r, std::vector<KyDbObjectId> set, KyEName ss) {
  KyDbObjectIdArray prev;
  for (KyDbObjectId id : set) prev.append(id);
  r.stream->setPreviousSelection(prev);
  newSet(std::move(set), ss);
  return KyRt::kNorm;
}

int ssget(const wchar_t* mode, const wchar_t* const* prompts, const wchar_t* kwList,
          const KyResBuf* filter, KyEName ss) {
  if (!ss) return KyRt::kError;
  ss[0] = ss[1] = 0;
  Modes m = parseModes(mode);
  if (filter) {
    kyHostDiag(KyDiag::kOther, L"selection filters are not supported by the stand-in host");
    return KyRt::kError;
  }
  const wchar_t* prompt = (m.prompts && prompts && prompts[0]) ? prompts[0] : kSelectObjects;
  if (m.pickfirst) {
    Request r = begin(nullptr);  // reads nothing, but takes the one-shot setup
    if (!r.valid() || r.stream->pickfirst().isEmpty()) return KyRt::kError;
    const KyDbObjectIdArray& first = r.stream->pickfirst();
    newSet(std::vector<KyDbObjectId>(first.begin(), first.end()), ss);
    return KyRt::kNorm;
  }
  Request r = begin(prompt);
  if (!r.valid()) return KyRt::kError;
  if (kwList) r.keywords = KyEdInput::parseKeywordList(kwList);
  std::vector<KyDbObjectId> set;
  for (;;) {
    Token tok;
    if (read(r, tok) != Read::kToken) return KyRt::kCancel;
    const std::wstring& t = tok.text;
    if (t.empty()) {
      if (set.empty()) {
        r.env->setErrnoValue(kErrnoNullInput);
        return KyRt::kError;
      }
      return answer(r, std::move(set), ss);
    }
    std::uint64_t handle = 0;
    bool hasPoint = false;
    double pt[3];
    std::vector<KyDbObjectId> named;
    bool selecting = true;
    if (KyEdInput::parsePick(t, handle, hasPoint, pt)) {
      KyDbObjectId id;
      if (handle && r.env->entityByHandle(handle, id)) named.push_back(id);
    } else if (equalNoCase(t, L"ALL")) {
      named = r.env->selectableEntities();
    } else if (equalNoCase(t, L"L")) {
      KyDbObjectId id = r.env->lastEntity();
      if (!id.isNull()) named.push_back(id);
    } else if (equalNoCase(t, L"P")) {
      for (KyDbObjectId id : r.stream->previousSelection())
        if (r.env->entityAlive(id)) named.push_back(id);
    } else {
      selecting = false;
    }
    if (selecting) {
      if (addEntities(r, m, named, set) > 0 && m.single) return answer(r, std::move(set), ss);
    } else if (m.keywords) {
      std::wstring global;
      switch (KyEdInput::matchKeyword(r.keywords, t, global)) {
        case KyEdInput::Match::kFound:
          if (callbackEnds(r, global)) return KyRt::kError;
          break;
        case KyEdInput::Match::kAmbiguous:
          message(r, kAmbiguous);
          break;
        case KyEdInput::Match::kNone:
          message(r, kInvalidSelection);
          break;
      }
    } else {
      message(r, kInvalidSelection);
    }
    ask(r);
  }
}

}  // namespace

namespace KyEdInputEngine {

void resetSelections() {
  gSets.clear();
  gNextSet = 1;
  gKeywordCallback = nullptr;
  gPickfirstHook = nullptr;
}

}  // namespace KyEdInputEngine

// ---- Picks -----------------------------------------------------------------------------------

// The stand-in picks only top-level entities: the transform is the identity, there are no
// containers and no graphics subentity marker. A point typed instead of a pick is no pick.
int kyedNEntSelP(const wchar_t* prompt, KyEName ename, double* pt, int pickflag, double xform[4][4],
                 KyResBuf** refstkres, int* gsmarker) {
  if (!ename || !pt) return KyRt::kError;
  Request r = begin(prompt, kSelectObject);
  if (!r.valid()) return KyRt::kError;
  for (;;) {
    Token tok;
    if (read(r, tok) != Read::kToken) return KyRt::kCancel;
    if (tok.text.empty()) {
      r.env->setErrnoValue(kErrnoNullInput);
      return KyRt::kError;
    }
    std::uint64_t handle = 0;
    bool hasPoint = false;
    double p[3] = {0, 0, 0};
    if (KyEdInput::parsePick(tok.text, handle, hasPoint, p)) {
      KyDbObjectId id;
      if (!handle || !r.env->entityByHandle(handle, id)) {
        r.env->setErrnoValue(kErrnoMissedPick);
        return KyRt::kError;
      }
      if (!hasPoint && !r.env->entityPoint(id, p)) p[0] = p[1] = p[2] = 0;
      entityName(id, ename);
      for (int i = 0; i < 3; ++i) pt[i] = p[i];
      if (xform)
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) xform[i][j] = i == j ? 1.0 : 0.0;
      if (refstkres) *refstkres = nullptr;
      if (gsmarker) *gsmarker = 0;
      return KyRt::kNorm;
    }
    if (int k = keywordOrRefuse(r, tok.text, kInvalidInput)) return k;
    ask(r);
  }
}

int kyedEntSel(const wchar_t* prompt, KyEName ename, double* pt) {
  return kyedNEntSelP(prompt, ename, pt, 0, nullptr, nullptr, nullptr);
}

// ---- Selection sets --------------------------------------------------------------------------

// With ":$" pt1 points at two prompts; the first is asked, the second is the remove prompt of
// hosts that have a remove mode, which the stand-in has not. Keywords come from kyedInitGet.
int kyedSSGet(const wchar_t* mode, const void* pt1, const void* pt2, const KyResBuf* filter,
              KyEName ss) {
  return ssget(mode, static_cast<const wchar_t* const*>(pt1), nullptr, filter, ss);
}

// The keyword list given here replaces that of kyedInitGet for this selection.
int kyedSSGet(const wchar_t* mode, const wchar_t* const (&prompts)[2], const wchar_t* kwList,
              const KyResBuf* filter, KyEName ss) {
  return ssget(mode, prompts, kwList, filter, ss);
}

int kyedSSLength(const KyEName ss, int* len) {
  auto* s = findSet(ss);
  if (!s || !len) return KyRt::kError;
  *len = static_cast<int>(s->size());
  return KyRt::kNorm;
}

int kyedSSName(const KyEName ss, int i, KyEName ename) {
  auto* s = findSet(ss);
  if (!s || !ename || i < 0 || static_cast<size_t>(i) >= s->size()) return KyRt::kError;
  entityName((*s)[static_cast<size_t>(i)], ename);
  return KyRt::kNorm;
}

// Null ename and ss make an empty set; a null ss a set of ename; else ename joins ss.
int kyedSSAdd(const KyEName ename, const KyEName ss, KyEName result) {
  if (!result) return KyRt::kError;
  KyDbObjectId id;
  bool haveEntity = ename && (ename[0] || ename[1]);
  if (haveEntity && !entityId(ename, id)) return KyRt::kError;
  bool haveSet = ss && (ss[0] || ss[1]);
  if (!haveSet) {
    std::vector<KyDbObjectId> ids;
    if (haveEntity) ids.push_back(id);
    newSet(std::move(ids), result);
    return KyRt::kNorm;
  }
  auto* s = findSet(ss);
  if (!s) return KyRt::kError;
  if (haveEntity && std::find(s->begin(), s->end(), id) == s->end()) s->push_back(id);
  result[0] = ss[0];
  result[1] = ss[1];
  return KyRt::kNorm;
}

int kyedSSDel(const KyEName ename, const KyEName ss) {
  auto* s = findSet(ss);
  KyDbObjectId id;
  if (!s || !entityId(ename, id)) return KyRt::kError;
  auto it = std::find(s->begin(), s->end(), id);
  if (it == s->end()) return KyRt::kError;
  s->erase(it);
  return KyRt::kNorm;
}

int kyedSSFree(const KyEName ss) {
  if (!findSet(ss)) return KyRt::kError;
  gSets.erase(ss[0]);
  return KyRt::kNorm;
}

// Without graphics nothing is gripped without being selected: the gripped set is always null.
// The pick-first set comes as a new selection set that the caller frees with the buffer.
int kyedSSGetFirst(KyResBuf** gset, KyResBuf** pset) {
  if (gset) *gset = nullptr;
  if (!pset) return KyRt::kNorm;
  *pset = nullptr;
  KyEdInputEnv* env = kyedHostInputEnv();
  KyEdInputStream* stream = env ? env->stream() : nullptr;
  if (!stream) return KyRt::kError;
  if (stream->pickfirst().isEmpty()) return KyRt::kNorm;
  KyResBuf* rb = kyutNewRb(KyRb::kSelection);
  newSet(std::vector<KyDbObjectId>(stream->pickfirst().begin(), stream->pickfirst().end()),
         rb->resval.rlname);
  *pset = rb;
  return KyRt::kNorm;
}

// The pick-first set becomes pset's entities, or gset's when pset is null; both null clear it.
int kyedSSSetFirst(const KyEName gset, const KyEName pset) {
  KyEdInputEnv* env = kyedHostInputEnv();
  KyEdInputStream* stream = env ? env->stream() : nullptr;
  if (!stream) return KyRt::kError;
  bool havePset = pset && (pset[0] || pset[1]);
  bool haveGset = gset && (gset[0] || gset[1]);
  KyDbObjectIdArray ids;
  if (havePset || haveGset) {
    auto* s = findSet(havePset ? pset : gset);
    if (!s) return KyRt::kError;
    for (KyDbObjectId id : *s) ids.append(id);
  }
  stream->setPickfirst(ids);
  if (gPickfirstHook) gPickfirstHook();
  return KyRt::kNorm;
}

KyEdSSKeywordCallback kyedSSGetKeywordCallback() {
  return gKeywordCallback;
}

int kyedSSSetKeywordCallback(KyEdSSKeywordCallback fn) {
  gKeywordCallback = fn;
  return KyRt::kNorm;
}

void kyedHostSetPickfirstHook(void (*hook)()) {
  gPickfirstHook = hook;
}

int kyedHostOpenSelectionSets() {
  return static_cast<int>(gSets.size());
}
