// System variables: the table, types, scopes, read-only ones, the host-program setter and the
// change notifications.
#include <cstdlib>

#include "host_session.h"
#include "ky/kyed.h"
#include "kyhost/kyedctl.h"
#include "kytestsysvars.h"

namespace {

using SysVars = HostSession;

// Writes v only when the variable exists and is a short; otherwise the caller's value stays. A
// variable of another type is reported as kError, like a missing one.
int getShort(const wchar_t* name, short& v) {
  KyResBuf rb;
  int st = kyedGetVar(name, &rb);
  if (st == KyRt::kNorm && rb.restype == KyRb::kShort) v = rb.resval.rint;
  return st == KyRt::kNorm && rb.restype == KyRb::kShort ? st : KyRt::kError;
}

// Does no range check of its own, so a value such as 5 for ORTHOMODE reaches the host, and the
// host's refusal comes back as the result.
int setShort(const wchar_t* name, short v) {
  KyResBuf rb;
  rb.restype = KyRb::kShort;
  rb.resval.rint = v;
  return kyedSetVar(name, &rb);
}

std::wstring getString(const wchar_t* name) {
  KyResBuf rb;
  if (kyedGetVar(name, &rb) != KyRt::kNorm || rb.restype != KyRb::kString) return L"<none>";
  KyResBuf* heap = kyutNewRb(KyRb::kString);  // hand the string to a buffer the host frees
  heap->resval.rstring = rb.resval.rstring;
  // The text is copied before kyutRelRb frees it, and a null string becomes an empty one.
  std::wstring s = heap->resval.rstring ? heap->resval.rstring : L"";
  kyutRelRb(heap);
  return s;
}

TEST_F(SysVars, EveryVariableTheModuleUsesIsThereWithItsType) {
  struct V {
    const wchar_t* name;
    short type;
  };
  const V vars[] = {
      {L"BLOCKEDITOR", KyRb::kShort},
      {L"BLOCKEDITLOCK", KyRb::kShort},
      {L"BVMODE", KyRb::kShort},
      {L"BACTIONBARMODE", KyRb::kShort},
      {L"BCONSTATUSMODE", KyRb::kShort},
      {L"BDEPENDENCYHIGHLIGHT", KyRb::kShort},
      {L"CONSTRAINTNAMEFORMAT", KyRb::kShort},
      {L"CONSTRAINTCURSORDISPLAY", KyRb::kShort},
      {L"APSTATE", KyRb::kShort},
      {L"PARAMETERSSTATUS", KyRb::kShort},
      {L"CVPORT", KyRb::kShort},
      {L"CMDACTIVE", KyRb::kShort},
      {L"SDI", KyRb::kShort},
      {L"INSUNITS", KyRb::kShort},
      {L"LUNITS", KyRb::kShort},
      {L"LUPREC", KyRb::kShort},
      {L"AUNITS", KyRb::kShort},
      {L"AUPREC", KyRb::kShort},
      {L"EXTMIN", KyRb::kPoint3d},
      {L"EXTMAX", KyRb::kPoint3d},
      {L"XLOADCTL", KyRb::kShort},
      {L"MYDOCUMENTSPREFIX", KyRb::kString},
      {L"CPROFILE", KyRb::kString},
      {L"ALLOWASSOCACTIONS", KyRb::kShort},
      {L"DYNMODE", KyRb::kShort},
      {L"SORTENTS", KyRb::kShort},
      {L"ORTHOMODE", KyRb::kShort},
      {L"THUMBSAVE", KyRb::kShort},
      {L"VPMAXIMIZEDSTATE", KyRb::kShort},
      {L"CANNOSCALE", KyRb::kString},
      {L"TILEMODE", KyRb::kShort},
      {L"PERSPECTIVE", KyRb::kShort},
      {L"ANNOALLVISIBLE", KyRb::kShort},
      {L"SAVEFIDELITY", KyRb::kShort},
      {L"OSMODE", KyRb::kShort},
      {L"DIMASSOC", KyRb::kShort},
      {L"DIMLFAC", KyRb::kReal},
      {L"ERRNO", KyRb::kShort},
      {L"BLOCKTESTWINDOW", KyRb::kShort},
      {L"LASTPOINT", KyRb::kPoint3d},
      {L"CLAYER", KyRb::kString},
  };
  // A variable that can't be read stops the test, while a wrong type is only noted, so one run can
  // list several wrong types.
  for (const V& v : vars) {
    KyResBuf rb;
    ASSERT_EQ(kyedGetVar(v.name, &rb), KyRt::kNorm) << kyutToUtf8(v.name);
    EXPECT_EQ(rb.restype, v.type) << kyutToUtf8(v.name);
    // The caller owns the string it is given. The buffer on the stack can't be released through
    // kyutRelRb, so the string moves to a heap buffer that can.
    if (rb.restype == KyRb::kString) {
      KyResBuf* heap = kyutNewRb(KyRb::kString);
      heap->resval.rstring = rb.resval.rstring;
      kyutRelRb(heap);
    }
  }
  KyResBuf rb;
  EXPECT_EQ(kyedGetVar(L"NOSUCHVAR", &rb), KyRt::kError);
  EXPECT_EQ(kyedGetVar(nullptr, &rb), KyRt::kError);
}

// Sets under one spelling and reads under another, so both must reach the same variable.
TEST_F(SysVars, NamesWithoutCaseAndValuesReadBack) {
  ASSERT_EQ(setShort(L"orthomode", 1), KyRt::kNorm);
  short v = -1;
  ASSERT_EQ(getShort(L"ORTHOMODE", v), KyRt::kNorm);
  EXPECT_EQ(v, 1);
  KyResBuf pt;
  pt.restype = KyRb::kPoint3d;
  // These coordinates are exact in binary floating point, so the values read back can be compared
  // without a tolerance.
  pt.resval.rpoint[0] = 1.5;
  pt.resval.rpoint[1] = -2;
  pt.resval.rpoint[2] = 3;
  ASSERT_EQ(kyedSetVar(L"LastPoint", &pt), KyRt::kNorm);
  KyResBuf back;
  ASSERT_EQ(kyedGetVar(L"LASTPOINT", &back), KyRt::kNorm);
  EXPECT_EQ(back.resval.rpoint[0], 1.5);
  EXPECT_EQ(back.resval.rpoint[1], -2);
  EXPECT_EQ(back.resval.rpoint[2], 3);
}

// Runs the table twice: once to ask for the reason of each refusal, and once to try the write and
// see that it fails silently and without effect.
TEST_F(SysVars, RefusalsChangeNothingAndNotifyNothing) {
  KyResBuf str;
  str.restype = KyRb::kString;
  str.resval.rstring = const_cast<wchar_t*>(L"1");
  KyResBuf real;
  real.restype = KyRb::kReal;
  real.resval.rreal = 1.0;
  struct Bad {
    const wchar_t* name;
    const KyResBuf* value;
    const wchar_t* why;  // the rule the refusal names; none for a variable that can be set
  };
  KyResBuf two;
  two.restype = KyRb::kShort;
  two.resval.rint = 2;
  KyResBuf one = two;
  one.resval.rint = 1;
  // A long is accepted as an integer here, so 70000 is refused for its range, being above 32767,
  // and not for its type.
  KyResBuf wide;
  wide.restype = KyRb::kLong;
  wide.resval.rlong = 70000;
  const wchar_t* readOnly = L"is read-only";
  // Several rows break one rule each; the EXTMIN row breaks two and shows that being read-only is
  // named first. LUPREC with a null value has an empty reason yet still fails to be set, so an
  // empty reason doesn't promise a successful write.
  const Bad bad[] = {
      {L"CMDACTIVE", &one, readOnly},
      {L"BLOCKEDITOR", &one, readOnly},
      {L"SDI", &one, readOnly},
      {L"CVPORT", &one, readOnly},
      {L"BLOCKTESTWINDOW", &one, readOnly},
      {L"EXTMIN", &one, readOnly},  // read-only and of another type
      {L"TILEMODE", &str, L"takes an integer"},
      {L"TILEMODE", &real, L"takes an integer"},
      {L"TILEMODE", &two, L"takes a value from 0 to 1"},
      {L"OSMODE", &wide, L"takes a value from 0 to 32767"},
      {L"LUPREC", nullptr, L""},
      {L"DIMLFAC", &one, L"takes a real number"},
      {L"CLAYER", &one, L"takes a string"},
      {L"NOSUCHVAR", &one, L"is not a system variable"},
  };
  for (const Bad& b : bad)
    EXPECT_EQ(kyedHostSysVarRefusal(b.name, b.value), b.why) << kyutToUtf8(b.name);
  // Marked after the questions and before the writes, so that any event found below would come
  // from a refused write.
  size_t e = KyHostEventLog::get().mark();
  for (const Bad& b : bad)
    EXPECT_EQ(kyedSetVar(b.name, b.value), KyRt::kError) << kyutToUtf8(b.name);
  EXPECT_TRUE(eventsSince(e).empty());
  // Three of the rows tried to change TILEMODE, which must still have its starting value of 1.
  EXPECT_EQ(shortVar(L"TILEMODE"), 1);
  EXPECT_EQ(shortVar(L"BLOCKTESTWINDOW"), 0);
}

// Both spellings give the same variable object, whose setValue takes an optional handle naming who
// is writing. The variable stays read-only unless that handle is the host program's.
TEST_F(SysVars, BlockTestWindowTakesTheHostProgramAsSetter) {
  KyRxVariablesDictionary* dict = KyRxVariablesDictionary::get();
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(kyrxSysRegistry()->at(L"KyRxVariablesDictionary"), dict);
  KyRxVariable* var = dict->getVariable(L"blocktestwindow");
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(dict->getVariable(L"BLOCKTESTWINDOW"), var);
  EXPECT_EQ(dict->getVariable(L"NOSUCHVAR"), nullptr);
  KyResBuf one;
  one.restype = KyRb::kShort;
  one.resval.rint = 1;
  EXPECT_EQ(var->setValue(one), KyRt::kError);
  // Any non-null handle isn't enough: this one is just the address of a local buffer and is
  // refused.
  EXPECT_EQ(var->setValue(one, reinterpret_cast<HINSTANCE>(&one)), KyRt::kError);
  ASSERT_EQ(var->setValue(one, kyedHostProgramHandle()), KyRt::kNorm);
  ASSERT_NE(var->value(), nullptr);
  EXPECT_EQ(var->value()->resval.rint, 1);
  // The host program's handle opens no other read-only variable.
  EXPECT_EQ(dict->getVariable(L"CMDACTIVE")->setValue(one, kyedHostProgramHandle()), KyRt::kError);
}

// TILEMODE is stored with each drawing and BVMODE once for the application, so switching documents
// changes the first and not the second.
TEST_F(SysVars, DrawingVariablesLandInTheCurrentDrawingOnly) {
  KyApDocManager* m = kyDocManagerPtr();
  KyApDocument* d1 = doc();
  // A new document becomes the current one, so the two writes that follow are made while d2 is
  // active.
  KyApDocument* d2 = m->newDocument();
  ASSERT_EQ(setShort(L"TILEMODE", 0), KyRt::kNorm);  // on d2
  ASSERT_EQ(setShort(L"BVMODE", 1), KyRt::kNorm);    // application-wide
  KyHostValue hv;
  // Looks into the database directly, to show that the value was stored in d2 and not merely
  // remembered by the variable table.
  ASSERT_TRUE(d2->database()->getHeaderVar(L"TILEMODE", hv));
  EXPECT_EQ(std::get<short>(hv), 0);
  m->activateDocument(d1);
  short v = -1;
  EXPECT_EQ(shortVar(L"TILEMODE"), 1);
  EXPECT_EQ(shortVar(L"BVMODE"), 1);
  m->activateDocument(d2);
  EXPECT_EQ(shortVar(L"TILEMODE"), 0);
  // Without a document there is no drawing to read from.
  m->closeDocument(d1);
  // With both documents closed, reading and setting TILEMODE fail, while BVMODE can still be read.
  m->closeDocument(d2);
  KyResBuf rb;
  EXPECT_EQ(kyedGetVar(L"TILEMODE", &rb), KyRt::kError);
  EXPECT_EQ(setShort(L"TILEMODE", 0), KyRt::kError);
  EXPECT_EQ(getShort(L"BVMODE", v), KyRt::kNorm);
}

// Keeps both kinds of notification in one list, so a comparison also checks that each "will" comes
// before its "changed".
struct VarWatch : KyEditorReactor {
  std::vector<std::wstring> lines;
  void sysVarWillChange(const wchar_t* n) override { lines.push_back(L"will " + std::wstring(n)); }
  void sysVarChanged(const wchar_t* n, bool ok) override {
    lines.push_back(L"changed " + std::wstring(n) + (ok ? L" ok" : L" failed"));
  }
};

// Three sets give four lines: two for each accepted write, although the second repeats the value,
// and none for the refused 5. The notified name is in upper case even when the caller wrote it in
// lower case.
TEST_F(SysVars, EverySetNotifiesEvenAnEqualValue) {
  VarWatch w;
  kyedEditor()->addReactor(&w);
  setShort(L"orthomode", 1);
  setShort(L"ORTHOMODE", 1);
  setShort(L"ORTHOMODE", 5);  // refused: no notification
  // The reactor lives on this test's stack, so it must be removed before it goes out of scope.
  kyedEditor()->removeReactor(&w);
  EXPECT_EQ(w.lines, (std::vector<std::wstring>{L"will ORTHOMODE", L"changed ORTHOMODE ok",
                                                L"will ORTHOMODE", L"changed ORTHOMODE ok"}));
}

// The flag belongs to a document, and BLOCKEDITOR shows that of the current one: 1 for d1, 0 once
// d2 is created and current, then 1 again when d1 comes back.
TEST_F(SysVars, BlockEditorFollowsTheWindowConfigurationOfTheCurrentDocument) {
  KyApDocManager* m = kyDocManagerPtr();
  KyApDocument* d1 = doc();
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0);
  kyedSetWindowConfiguration(d1, true);
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  KyApDocument* d2 = m->newDocument();
  ASSERT_EQ(doc(), d2);
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0);
  m->activateDocument(d1);
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  kyedSetWindowConfiguration(d1, false);
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0);
}

TEST_F(SysVars, ComputedVariablesReadTheHost) {
  // HOME is set after the session has started, so the value must be worked out when the variable
  // is read: the directory followed by /Documents.
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(getString(L"MYDOCUMENTSPREFIX"), L"/home/someone/Documents");
  EXPECT_EQ(shortVar(L"SDI"), 0);
  EXPECT_EQ(shortVar(L"CMDACTIVE"), 0);
  EXPECT_FALSE(getString(L"CPROFILE").empty());
}

}  // namespace
