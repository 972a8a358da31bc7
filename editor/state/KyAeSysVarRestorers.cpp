/*
 * Reads a system variable, remembers what it held and writes that value back when the restorer is
 * destroyed. The set methods wrap the wanted value in a result buffer and pass it to setValue,
 * which leaves comparing and remembering to the virtual equals and store. kept and takeOver carry
 * the remembered state between restorers without touching the variable. Derived destructors write
 * first and clear changed_, so that the base destructors do not write again.
 */
#include "editor/state/KyAeSysVarRestorers.h"

#include <cwctype>

#include "ky/kyed.h"

#include "editor/edit/KyAeRecovery.h"

namespace {
bool sameTextNoCase(const wchar_t* a, const wchar_t* b) {
  a = a ? a : L"";
  b = b ? b : L"";
  for (; *a && *b; ++a, ++b)
    if (std::towlower(*a) != std::towlower(*b)) return false;
  // Equal only if both texts ended together: "1:2" against "1:20" stops at the end of the first
  // and compares the terminator with '0', which gives false.
  return *a == *b;
}

void releaseText(KyResBuf& rb) {
  if (rb.restype == KyRb::kString) delete[] rb.resval.rstring;
  rb.resval.rstring = nullptr;
}
}  // namespace

CASysVarState<int>::~CASysVarState() {
  if (changed_) writeBack();
  forget();
}

void CASysVarState<int>::forget() {
  releaseText(remembered_);
  remembered_ = KyResBuf{};
}

int CASysVarState<int>::setValue(const wchar_t* name, const KyResBuf& wanted) {
  name_ = name;
  KyResBuf current;
  if (kyedGetVar(name, &current) != KyRt::kNorm) return KyRt::kError;
  const bool differs = !equals(current, wanted);
  // A second set while a change is held keeps the value from before the first: that is the one
  // leaving must put back.
  if (!changed_) {
    // A variable at 1 that is set to 0 and then to 2 still remembers 1. If the first set found the
    // value already in place, changed_ is false and the next set remembers afresh.
    forget();
    store(current, wanted);
    changed_ = differs;
  }
  // store has to copy the text it keeps, because current is released here.
  releaseText(current);
  if (!differs) return KyRt::kNorm;
  return kyedSetVar(name, &wanted);
}

// changed_ is left as it is, on success too, so a caller that must not write twice clears it
// itself.
bool CASysVarState<int>::writeBack() {
  // A restorer without a document holds an application variable, which any document may write.
  if ((doc_ && kyDocManagerPtr()->curDocument() != doc_) || name_.IsEmpty()) return false;
  if (remembered_.restype == KyRb::kNone) return false;
  return kyedSetVar(name_, &remembered_) == KyRt::kNorm;
}

CASysVarKept CASysVarState<int>::kept() const {
  CASysVarKept k;
  k.changed = changed_;
  k.type = remembered_.restype;
  if (remembered_.restype == KyRb::kShort) k.value = remembered_.resval.rint;
  if (remembered_.restype == KyRb::kString && remembered_.resval.rstring)
    k.text = remembered_.resval.rstring;
  return k;
}

void CASysVarState<int>::takeOver(const wchar_t* name, const CASysVarKept& kept) {
  name_ = name;
  forget();
  if (kept.type == KyRb::kShort) {
    remembered_.restype = KyRb::kShort;
    remembered_.resval.rint = kept.value;
  } else if (kept.type == KyRb::kString) {
    remembered_.restype = KyRb::kString;
    remembered_.resval.rstring = kyutNewString(kept.text.c_str());
  }
  // Without a remembered value there is nothing to write back, so a kept type other than short or
  // string never counts as changed.
  changed_ = kept.changed && remembered_.restype != KyRb::kNone;
}

bool CASysVarInt::equals(const KyResBuf& current, const KyResBuf& wanted) const {
  return current.restype == KyRb::kShort && current.resval.rint == wanted.resval.rint;
}

void CASysVarInt::store(KyResBuf& current, const KyResBuf&) {
  remembered_.restype = KyRb::kShort;
  remembered_.resval.rint = current.restype == KyRb::kShort ? current.resval.rint : 0;
}

int CASysVarInt::set(const wchar_t* name, short value) {
  KyResBuf wanted;
  wanted.restype = KyRb::kShort;
  wanted.resval.rint = value;
  return setValue(name, wanted);
}

CASysTModeRestore::~CASysTModeRestore() {
  // TILEMODE first: the viewport can only be maximized again in the layout it leads back to.
  const bool wrote = changed_ && writeBack();
  changed_ = false;
  if (wrote && wasMaximized_) kyAeMaximizeViewportForEdit();
}

void CASysTModeRestore::cancelRestore() {
  CASysVarInt::cancelRestore();
  wasMaximized_ = false;
}

// A hand-over only ever comes from a layout: the value to put back is 0.
void CASysTModeRestore::takeOver(bool changed, bool wasMaximized) {
  CASysVarState<int>::takeOver(L"TILEMODE", {changed, KyRb::kShort, 0, {}});
  wasMaximized_ = wasMaximized;
}

CASysVarState<const wchar_t*>::~CASysVarState() {
  if (changed_) writeBack();
  changed_ = false;
  forget();
}

bool CASysVarState<const wchar_t*>::equals(const KyResBuf& current, const KyResBuf& wanted) const {
  return current.restype == KyRb::kString &&
         sameTextNoCase(current.resval.rstring, wanted.resval.rstring);
}

void CASysVarState<const wchar_t*>::store(KyResBuf& current, const KyResBuf&) {
  remembered_.restype = KyRb::kString;
  remembered_.resval.rstring =
      kyutNewString(current.restype == KyRb::kString ? current.resval.rstring : L"");
}

int CASysVarState<const wchar_t*>::set(const wchar_t* name, const wchar_t* value) {
  KyResBuf wanted;
  wanted.restype = KyRb::kString;
  wanted.resval.rstring = const_cast<wchar_t*>(value ? value : L"");
  return setValue(name, wanted);
}

CASysVarCAnno::~CASysVarCAnno() {
  if (holdsName()) writeBack();
  changed_ = false;
}

void CASysVarCAnno::cancelRestore() {
  CASysVarState<const wchar_t*>::cancelRestore();
  // Clearing changed_ alone would not stop the destructor, which goes by holdsName; this flag also
  // holds against a set made after the cancel.
  cancelled_ = true;
}
