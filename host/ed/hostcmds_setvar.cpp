// SETVAR: a system variable's name, then its new value in the variable's own type. A variable's
// name typed at the command prompt arrives here as the first answer.
#include <string>

#include "hostcmds_common.h"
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
  std::wstring prompt = kyFormat(L"\nEnter new value for %s <%s>: ", name.c_str(), now.c_str());

  KyResBuf value;
  value.restype = type;
  std::wstring text;
  switch (type) {
    case KyRb::kShort:
    case KyRb::kLong: {
      int v = 0;
      st = askInt(prompt.c_str(), v);
      if (type == KyRb::kShort) {
        if (st == KyRt::kNorm && (v < -32768 || v > 32767)) {
          kyutPrintf(L"\n%s takes a value from -32768 to 32767.", name.c_str());
          return;
        }
        value.resval.rint = static_cast<short>(v);
      } else {
        value.resval.rlong = v;
      }
      break;
    }
    case KyRb::kReal:
      st = askReal(prompt.c_str(), value.resval.rreal);
      break;
    case KyRb::kString:
      // "." stands for the empty string, which Enter cannot give because it keeps the value.
      st = askString(prompt.c_str(), text, true);
      if (st == KyRt::kNorm && text.empty()) return;
      if (text == L".") text.clear();
      value.resval.rstring = text.data();
      break;
    case KyRb::kPoint3d:
    case KyRb::kPoint2d: {
      KyGePoint3d p;
      st = askPoint(prompt.c_str(), p);
      value.resval.rpoint[0] = p.x;
      value.resval.rpoint[1] = p.y;
      value.resval.rpoint[2] = p.z;
      break;
    }
    default:
      kyutPrintf(L"\n%s cannot be set from the command line.", name.c_str());
      return;
  }
  if (st != KyRt::kNorm) return;  // Enter keeps the value; a cancel changes nothing
  if (kyedSetVar(name.c_str(), &value) != KyRt::kNorm)
    kyutPrintf(L"\n%s was not changed: it is read-only or the value is out of its range.",
               name.c_str());
}

}  // namespace

void registerSetvarCommand() {
  kyedHostAddBuiltin(L"SETVAR", &cmdSetvar);
}

}  // namespace KyHostCmds
