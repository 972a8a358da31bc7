// Restorers of the system variables the editor changes while a block is edited. Entering the
// editor arms them and leaving puts the values back; that arrives with the editor's display
// state. Each restorer is bound to its own document, so that a value is only ever put back into
// the drawing it was taken from.
#pragma once

#include "ky/kyap.h"
#include "ky/kytypes.h"

class CASysVarBase {
 public:
  CASysVarBase(KyApDocument* doc, const wchar_t* name) : doc_(doc), name_(name) {}
  bool isArmed() const { return armed_; }
  void disarm() { armed_ = false; }
  const wchar_t* name() const { return name_; }
  KyApDocument* document() const { return doc_; }

 protected:
  KyApDocument* doc_;
  const wchar_t* name_;
  bool armed_ = false;
};

// CANNOSCALE: remembers the scale name that was current.
class CASysVarCAnno : public CASysVarBase {
 public:
  explicit CASysVarCAnno(KyApDocument* doc) : CASysVarBase(doc, L"CANNOSCALE") {}
  const KyString& savedName() const { return savedName_; }

 private:
  KyString savedName_;
};

// TILEMODE, with the viewport state it had.
class CASysTModeRestore : public CASysVarBase {
 public:
  explicit CASysTModeRestore(KyApDocument* doc) : CASysVarBase(doc, L"TILEMODE") {}
};

// A 16-bit variable.
class CASysVarInt : public CASysVarBase {
 public:
  CASysVarInt(KyApDocument* doc, const wchar_t* name) : CASysVarBase(doc, name) {}
};
