// System variables: one table of every variable the host knows, its type, scope and initial
// value. Application variables live in the host, drawing variables in the current document's
// database header, computed ones are read from the host's state.
#include <cstdlib>
#include <utility>

#include "ed/edstate.h"
#include "ed/frame.h"
#include "ky/kydb.h"
#include "ky/kydbanno.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "ky/kyed.h"
#include "ky/kyformat.h"
#include "ky/kysiblings.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyhost.h"
#include "kyhost/kysiblingsctl.h"

namespace {

enum Scope { kApp, kDrawing, kComputed };

struct VarDef {
  const wchar_t* name;
  short type;
  Scope scope;
  bool readOnly;
  KyHostValue initial;
  int lo = 1, hi = 0;  // range of a 16-bit variable; none when lo > hi
};

// Initial values are the stand-in's own; tests set what they depend on.
const std::vector<VarDef>& table() {
  using P = KyGePoint3d;
  static const std::vector<VarDef> t = {
      // Application scope.
      {L"ALLOWASSOCACTIONS", KyRb::kShort, kApp, false, short(1), 0, 1},
      {L"BACTIONBARMODE", KyRb::kShort, kApp, false, short(1), 0, 1},
      {L"BCONSTATUSMODE", KyRb::kShort, kApp, false, short(0), 0, 1},
      {L"BDEPENDENCYHIGHLIGHT", KyRb::kShort, kApp, false, short(1), 0, 1},
      {L"BLOCKEDITLOCK", KyRb::kShort, kApp, false, short(0), 0, 1},
      {L"BLOCKTESTWINDOW", KyRb::kShort, kApp, true, short(0), 0, 1},
      {L"BVMODE", KyRb::kShort, kApp, false, short(0), 0, 1},
      {L"CONSTRAINTCURSORDISPLAY", KyRb::kShort, kApp, false, short(1), 0, 1},
      {L"CONSTRAINTNAMEFORMAT", KyRb::kShort, kApp, false, short(2), 0, 2},
      {L"DYNMODE", KyRb::kShort, kApp, false, short(3), -3, 3},
      {L"ERRNO", KyRb::kShort, kApp, false, short(0)},
      {L"EXPERT", KyRb::kShort, kApp, false, short(0), 0, 5},
      {L"LASTPOINT", KyRb::kPoint3d, kApp, false, P{0, 0, 0}},
      {L"ORTHOMODE", KyRb::kShort, kApp, false, short(0), 0, 1},
      {L"OSMODE", KyRb::kShort, kApp, false, short(4133), 0, 32767},
      {L"PARAMETERSSTATUS", KyRb::kShort, kApp, false, short(0), 0, 4},
      {L"PICKBOX", KyRb::kShort, kApp, false, short(3), 0, 50},
      {L"SAVEFIDELITY", KyRb::kShort, kApp, false, short(1), 0, 1},
      {L"THUMBSAVE", KyRb::kShort, kApp, false, short(1), 0, 1},
      {L"XLOADCTL", KyRb::kShort, kApp, false, short(2), 0, 2},
      // Drawing scope: stored in the current drawing's header.
      {L"ANGBASE", KyRb::kReal, kDrawing, false, 0.0},  // radians
      {L"ANGDIR", KyRb::kShort, kDrawing, false, short(0), 0, 1},
      {L"ANNOALLVISIBLE", KyRb::kShort, kDrawing, false, short(1), 0, 1},
      {L"AUNITS", KyRb::kShort, kDrawing, false, short(0), 0, 4},
      {L"AUPREC", KyRb::kShort, kDrawing, false, short(0), 0, 8},
      {L"CANNOSCALE", KyRb::kString, kDrawing, false, std::wstring(L"1:1")},
      {L"CLAYER", KyRb::kString, kDrawing, false, std::wstring(L"0")},
      {L"DIMASSOC", KyRb::kShort, kDrawing, false, short(2), 0, 2},
      {L"DIMLFAC", KyRb::kReal, kDrawing, false, 1.0},
      {L"EXTMAX", KyRb::kPoint3d, kDrawing, true, P{-1e20, -1e20, -1e20}},
      {L"EXTMIN", KyRb::kPoint3d, kDrawing, true, P{1e20, 1e20, 1e20}},
      {L"INSUNITS", KyRb::kShort, kDrawing, false, short(0), 0, 24},
      {L"LTSCALE", KyRb::kReal, kDrawing, false, 1.0},
      {L"LUNITS", KyRb::kShort, kDrawing, false, short(2), 1, 5},
      {L"LUPREC", KyRb::kShort, kDrawing, false, short(4), 0, 8},
      {L"PERSPECTIVE", KyRb::kShort, kDrawing, false, short(0), 0, 1},
      {L"SORTENTS", KyRb::kShort, kDrawing, false, short(127), 0, 127},
      {L"TILEMODE", KyRb::kShort, kDrawing, false, short(1), 0, 1},
      // Computed from the host's state, read-only.
      {L"APSTATE", KyRb::kShort, kComputed, true, short(0)},
      {L"BLOCKEDITOR", KyRb::kShort, kComputed, true, short(0)},
      {L"CMDACTIVE", KyRb::kShort, kComputed, true, short(0)},
      {L"CPROFILE", KyRb::kString, kComputed, true, std::wstring()},
      {L"CVPORT", KyRb::kShort, kComputed, true, short(2)},
      {L"MYDOCUMENTSPREFIX", KyRb::kString, kComputed, true, std::wstring()},
      {L"SDI", KyRb::kShort, kComputed, true, short(0)},
      {L"VPMAXIMIZEDSTATE", KyRb::kShort, kComputed, true, short(0)},
  };
  return t;
}

const VarDef* find(const wchar_t* name) {
  if (!name) return nullptr;
  for (const VarDef& d : table())
    if (kyutCompareNoCase(d.name, name) == 0) return &d;
  return nullptr;
}

// CLAYER is the database's current layer, by name.
bool layerName(KyDbDatabase* db, KyHostValue& v) {
  KyDbObjectPointer<KyDbLayerTableRecord> rec(db->clayer(), KyDb::kForRead);
  KyString name;
  if (rec.openStatus() != Zelv::eOk || rec->getName(name) != Zelv::eOk) return false;
  v = std::wstring(name);
  return true;
}

bool layerId(KyDbDatabase* db, const std::wstring& name, KyDbObjectId& id) {
  KyDbObjectPointer<KyDbLayerTable> table(db->layerTableId(), KyDb::kForRead);
  return table.openStatus() == Zelv::eOk && table->getAt(name.c_str(), id) == Zelv::eOk;
}

bool computed(const VarDef& d, KyHostValue& v) {
  std::wstring n = d.name;
  KyApDocument* doc = kyedCurrentDocument();
  if (n == L"CMDACTIVE") {
    v = static_cast<short>(kyedHostCmdActive());
  } else if (n == L"BLOCKEDITOR") {
    v = static_cast<short>(doc && doc->windowConfiguration() ? 1 : 0);
  } else if (n == L"SDI") {
    v = static_cast<short>(kyHostOptions().sdi ? 1 : 0);
  } else if (n == L"CPROFILE") {
    v = std::wstring(L"<<Unnamed Profile>>");
  } else if (n == L"APSTATE") {
    v = static_cast<short>(KySiblings::authorPaletteShown() ? 1 : 0);
  } else if (n == L"MYDOCUMENTSPREFIX") {
    const char* home = std::getenv("HOME");
    v = (home && *home) ? kyutFromUtf8(home) + L"/Documents" : std::wstring();
  } else if (n == L"CVPORT") {
    v = static_cast<short>(doc ? kyedFrameCvport(doc) : 2);
  } else if (n == L"VPMAXIMIZEDSTATE") {
    v = static_cast<short>(doc && kyedFrameMaximized(doc) ? 1 : 0);
  } else {
    v = d.initial;
  }
  return true;
}

bool read(const VarDef& d, KyHostValue& v) {
  KyEdState* s = kyedState();
  if (!s) return false;
  switch (d.scope) {
    case kApp:
      v = s->appVars[d.name];
      return true;
    case kComputed:
      return computed(d, v);
    case kDrawing: {
      KyDbDatabase* db = kyedCurrentDatabase();
      if (!db) return false;
      if (std::wstring(d.name) == L"CLAYER") return layerName(db, v);
      if (!db->getHeaderVar(d.name, v) || v.index() == 0) v = d.initial;
      return true;
    }
  }
  return false;
}

bool toResBuf(const VarDef& d, const KyHostValue& v, KyResBuf* rb) {
  rb->restype = d.type;
  switch (d.type) {
    case KyRb::kShort:
      if (auto p = std::get_if<short>(&v)) return rb->resval.rint = *p, true;
      break;
    case KyRb::kReal:
      if (auto p = std::get_if<double>(&v)) return rb->resval.rreal = *p, true;
      break;
    case KyRb::kString:
      if (auto p = std::get_if<std::wstring>(&v))
        return rb->resval.rstring = kyutNewString(p->c_str()), true;
      break;
    case KyRb::kPoint3d:
      if (auto p = std::get_if<KyGePoint3d>(&v)) {
        rb->resval.rpoint[0] = p->x;
        rb->resval.rpoint[1] = p->y;
        rb->resval.rpoint[2] = p->z;
        return true;
      }
      break;
  }
  rb->restype = KyRb::kNone;
  return false;
}

bool fromResBuf(const VarDef& d, const KyResBuf* rb, KyHostValue& v) {
  if (!rb || rb->restype != d.type) return false;
  switch (d.type) {
    case KyRb::kShort:
      if (d.lo <= d.hi && (rb->resval.rint < d.lo || rb->resval.rint > d.hi)) return false;
      v = rb->resval.rint;
      return true;
    case KyRb::kReal:
      v = rb->resval.rreal;
      return true;
    case KyRb::kString:
      if (!rb->resval.rstring) return false;
      v = std::wstring(rb->resval.rstring);
      return true;
    case KyRb::kPoint3d:
      v = KyGePoint3d{rb->resval.rpoint[0], rb->resval.rpoint[1], rb->resval.rpoint[2]};
      return true;
  }
  return false;
}

// Drawing variables are undone and redone with the drawing; the replay notifies as any write.
void setDrawingVar(KyDbDatabase* db, const std::wstring& name, const KyHostValue& v) {
  KyHostValue old;
  if (!db->getHeaderVar(name.c_str(), old)) old = KyHostValue{};
  kydbHostUndoController(db)->recordRevert(L"variable " + name, [db, name, old] {
    KyEdState* s = kyedState();
    if (s) KyEdFire::sysVarWillChange(*s->editor, name.c_str());
    setDrawingVar(db, name, old);
    if (s) KyEdFire::sysVarChanged(*s->editor, name.c_str(), true);
  });
  db->setHeaderVar(name.c_str(), v);
}

const wchar_t* typeName(short type) {
  switch (type) {
    case KyRb::kShort:
      return L"an integer";
    case KyRb::kReal:
      return L"a real number";
    case KyRb::kString:
      return L"a string";
    case KyRb::kPoint3d:
      return L"a point";
  }
  return L"a value of its own type";
}

// Why the variable does not take the value, in words a user reads after "it"; empty when it
// does. With no value, whether the variable can be set at all. The value is checked against
// the rules in this order: read-only, type, range, what it names in the drawing.
std::wstring refusal(const VarDef& d, const KyResBuf* rb, bool hostWrite, KyHostValue& v,
                     KyDbObjectId& layer) {
  if ((d.readOnly || d.scope == kComputed) && !hostWrite) return L"is read-only";
  KyDbDatabase* db = kyedCurrentDatabase();
  if (d.scope == kDrawing && !db) return L"belongs to a drawing, and none is open";
  if (!rb) return {};
  // A 16-bit variable given a wider integer broke its range, not its type.
  const bool wide = d.type == KyRb::kShort && rb->restype == KyRb::kLong;
  if (rb->restype != d.type && !wide) return std::wstring(L"takes ") + typeName(d.type);
  if (wide || !fromResBuf(d, rb, v))
    return d.lo <= d.hi ? kyFormat(L"takes a value from %d to %d", d.lo, d.hi)
                        : std::wstring(L"takes a value from -32768 to 32767");
  const std::wstring name = d.name;
  if (name == L"CLAYER" && !layerId(db, std::get<std::wstring>(v), layer))
    return L"names a layer, and the drawing has no layer of that name";
  // CANNOSCALE names a scale of the drawing's list, stored as the list spells it.
  if (name == L"CANNOSCALE") {
    KyDbAnnotationScale scale;
    if (!kydbFindAnnotationScale(db, std::get<std::wstring>(v).c_str(), &scale))
      return L"names an annotation scale, and the drawing has no scale of that name";
    v = scale.name();
  }
  return {};
}

// BLOCKTESTWINDOW follows the test-block window, which only the host program itself may say.
bool isHostWrite(const VarDef& d, HINSTANCE setter) {
  return setter && setter == kyedHostProgramHandle() && std::wstring(d.name) == L"BLOCKTESTWINDOW";
}

// The write whose sysVarWillChange is being told, which a reactor may veto; null while none is
// (an undo replay notifies too, and cannot be refused).
struct VetoableWrite {
  bool vetoed = false;
};
VetoableWrite* gVetoable = nullptr;
bool gLastVetoed = false;

int setVar(const wchar_t* name, const KyResBuf* rb, HINSTANCE setter) {
  KyEdState* s = kyedState();
  const VarDef* d = find(name);
  gLastVetoed = false;
  if (!s || !d || !rb) return KyRt::kError;
  KyHostValue v;
  KyDbObjectId layer;
  if (!refusal(*d, rb, isHostWrite(*d, setter), v, layer).empty()) return KyRt::kError;
  KyDbDatabase* db = d->scope == kDrawing ? kyedCurrentDatabase() : nullptr;
  bool isLayer = std::wstring(d->name) == L"CLAYER";
  // Setting a value equal to the current one still notifies. A write made by a reactor while it
  // is told has its own veto.
  VetoableWrite write;
  VetoableWrite* outer = std::exchange(gVetoable, &write);
  KyEdFire::sysVarWillChange(*s->editor, d->name);
  gVetoable = outer;
  if (write.vetoed) {
    KyEdFire::sysVarChanged(*s->editor, d->name, false);
    gLastVetoed = true;
    return KyRt::kError;
  }
  bool ok = true;
  if (isLayer)
    ok = db->setClayer(layer) == Zelv::eOk;
  else if (d->scope == kDrawing)
    setDrawingVar(db, d->name, v);
  else
    s->appVars[d->name] = v;
  KyEdFire::sysVarChanged(*s->editor, d->name, ok);
  return ok ? KyRt::kNorm : KyRt::kError;
}

// The host program's handle is the address of a host object no module can own.
char gHostProgramMarker;

}  // namespace

void kyedSysVarsInit(KyEdState& s) {
  s.appVars.clear();
  for (const VarDef& d : table())
    if (d.scope == kApp) s.appVars[d.name] = d.initial;
}

void kyedSysVarsTerm(KyEdState& s) {
  s.appVars.clear();
}

int kyedGetVar(const wchar_t* name, KyResBuf* result) {
  const VarDef* d = find(name);
  if (!d || !result) return KyRt::kError;
  KyHostValue v;
  if (!read(*d, v)) return KyRt::kError;
  return toResBuf(*d, v, result) ? KyRt::kNorm : KyRt::kError;
}

int kyedSetVar(const wchar_t* name, const KyResBuf* value) {
  return setVar(name, value, nullptr);
}

HINSTANCE kyedHostProgramHandle() {
  return reinterpret_cast<HINSTANCE>(&gHostProgramMarker);
}

std::vector<std::wstring> kyedHostSysVarNames() {
  std::vector<std::wstring> v;
  for (const VarDef& d : table()) v.push_back(d.name);
  return v;
}

bool kyedHostSysVarVetoed() {
  return gLastVetoed;
}

bool KyEditorReactor::veto() {
  if (!gVetoable) return false;
  gVetoable->vetoed = true;
  return true;
}

bool kyedHostIsSysVar(const wchar_t* name) {
  return find(name) != nullptr;
}

std::wstring kyedHostSysVarRefusal(const wchar_t* name, const KyResBuf* value) {
  const VarDef* d = find(name);
  if (!d) return L"is not a system variable";
  KyHostValue v;
  KyDbObjectId layer;
  return refusal(*d, value, false, v, layer);
}

// ---- Variables dictionary ------------------------------------------------------------------

KY_RX_DEFINE_MEMBERS(KyRxVariablesDictionary)

KyRxVariable::~KyRxVariable() {
  if (value_) kyutRelRb(value_);
}

const KyResBuf* KyRxVariable::value() const {
  if (value_) kyutRelRb(value_);
  value_ = nullptr;
  KyResBuf rb;
  if (kyedGetVar(name_.c_str(), &rb) != KyRt::kNorm) return nullptr;
  value_ = kyutNewRb(rb.restype);
  value_->resval = rb.resval;  // the string, if any, now belongs to value_
  return value_;
}

int KyRxVariable::setValue(const KyResBuf& value, HINSTANCE setter) {
  return setVar(name_.c_str(), &value, setter);
}

KyRxVariablesDictionary::~KyRxVariablesDictionary() {
  for (KyRxVariable* v : vars_) delete v;
}

KyRxVariablesDictionary* KyRxVariablesDictionary::get() {
  KyEdState* s = kyedState();
  return s ? s->vars : nullptr;
}

KyRxVariable* KyRxVariablesDictionary::getVariable(const wchar_t* name) {
  const VarDef* d = find(name);
  if (!d) return nullptr;
  for (KyRxVariable* v : vars_)
    if (kyutCompareNoCase(v->name(), d->name) == 0) return v;
  vars_.push_back(new KyRxVariable(d->name));
  return vars_.back();
}
