// SETVAR: a system variable's name, then its new value in the variable's own type. A variable's
// name typed at the command prompt arrives here as the first answer.
#include <string>

#include "hostcmds_common.h"
#include "ky/kyedinput.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhostcmd.h"

namespace KyHostCmds {
namespace {

std::wstring shown(const KyResBuf& rb) {
  switch (rb.restype) {
    case KyRb::kShort:
      return kyFormat(L"%d", static_cast<int>(rb.resval.rint));
    case KyRb::kLong:
      return kyFormat(L"%d", static_cast<int>(rb.resval.rlong));
    case KyRb::kReal:
      return real(rb.resval.rreal);
    case KyRb::kString:
      return kyFormat(L"\"%s\"", rb.resval.rstring ? rb.resval.rstring : L"");
    case KyRb::kPoint3d:
    case KyRb::kPoint2d:
      return real(rb.resval.rpoint[0]) + L"," + real(rb.resval.rpoint[1]) +
             (rb.restype == KyRb::kPoint3d ? L"," + real(rb.resval.rpoint[2]) : L"");
    default:
      return L"?";
  }
}

// Text that is not of the variable's type comes back as a string value, so that the
// variable's own rules say what is wrong with it.
int typedText(int st, KyResBuf& value, std::wstring& text) {
  if (st != KyRt::kKeyword) return st;
  KyString k;
  kyedGetInput(k);
  text = k;
  value.restype = KyRb::kString;
  value.resval.rstring = text.data();
  return KyRt::kNorm;
}

// Asks the new value in the variable's type. Answers the request's status; kNone for Enter,
// which keeps the value.
int askValue(const std::wstring& name, short type, const std::wstring& prompt, KyResBuf& value,
             std::wstring& text) {
  // Any text is an answer, so that a value of the wrong type is refused by its rule.
  constexpr int kAnyText = 128;
  value.restype = type;
  switch (type) {
    case KyRb::kShort:
    case KyRb::kLong: {
      int v = 0;
      int st = askInt(prompt.c_str(), v, kAnyText);
      // Beyond 16 bits the value cannot even be held: its range is the rule broken.
      if (type == KyRb::kShort && st == KyRt::kNorm && (v < -32768 || v > 32767)) {
        value.restype = KyRb::kLong;
        value.resval.rlong = v;
      } else if (type == KyRb::kShort) {
        value.resval.rint = static_cast<short>(v);
      } else {
        value.resval.rlong = v;
      }
      return typedText(st, value, text);
    }
    case KyRb::kReal:
      return typedText(askReal(prompt.c_str(), value.resval.rreal, kAnyText), value, text);
    case KyRb::kString: {
      // "." stands for the empty string, which Enter cannot give because it keeps the value.
      int st = askString(prompt.c_str(), text, true);
      if (st == KyRt::kNorm && text.empty()) return KyRt::kNone;
      if (text == L".") text.clear();
      value.resval.rstring = text.data();
      return st;
    }
    case KyRb::kPoint3d:
    case KyRb::kPoint2d: {
      KyGePoint3d p;
      int st = askPoint(prompt.c_str(), p, nullptr, kAnyText);
      value.resval.rpoint[0] = p.x;
      value.resval.rpoint[1] = p.y;
      value.resval.rpoint[2] = p.z;
      return typedText(st, value, text);
    }
  }
  kyutPrintf(L"\n%s cannot be set from the command line.", name.c_str());
  return KyRt::kError;
}

// A variable that cannot be set says so before anything is asked, so that the lines of a
// script that follow are not taken as its value. A value it refuses says which rule it broke
// and is asked again, as the host's other prompts do; Enter keeps the value, a cancel ends.
void cmdSetvar() {
  std::wstring name;
  int st = askString(L"\nEnter variable name: ", name);
  if (st != KyRt::kNorm || name.empty()) return;
  name = kyutUpper(name);
  KyResBuf* current = kyutNewRb(KyRb::kNone);
  if (!kyedHostIsSysVar(name.c_str()) || kyedGetVar(name.c_str(), current) != KyRt::kNorm) {
    kyutRelRb(current);
    kyutPrintf(L"\nUnknown variable name \"%s\".", name.c_str());
    return;
  }
  std::wstring now = shown(*current);
  short type = current->restype;
  kyutRelRb(current);
  std::wstring fixed = kyedHostSysVarRefusal(name.c_str(), nullptr);
  if (!fixed.empty()) {
    kyutPrintf(L"\n%s %s: its value is %s.", name.c_str(), fixed.c_str(), now.c_str());
    return;
  }
  std::wstring prompt = kyFormat(L"\nEnter new value for %s <%s>: ", name.c_str(), now.c_str());
  for (;;) {
    KyResBuf value;
    std::wstring text;
    if (askValue(name, type, prompt, value, text) != KyRt::kNorm) return;
    std::wstring why = kyedHostSysVarRefusal(name.c_str(), &value);
    if (why.empty() && kyedSetVar(name.c_str(), &value) == KyRt::kNorm) return;
    // A module that refused the change has said why; asking again would only be refused again.
    if (why.empty() && kyedHostSysVarVetoed()) return;
    if (why.empty()) why = L"could not be set";
    kyutPrintf(L"\n%s was not changed: it %s.", name.c_str(), why.c_str());
  }
}

}  // namespace

// SETVAR is the host's one transparent command: 'SETVAR at any prompt runs and returns to it.
void registerSetvarCommand() {
  kyedHostAddBuiltin(L"SETVAR", &cmdSetvar, KyEdCmd::kTransparent);
}

}  // namespace KyHostCmds
