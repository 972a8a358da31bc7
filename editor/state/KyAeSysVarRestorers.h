// Restorers of the system variables the editor changes while a block is edited. Setting through a
// restorer remembers the value that was there; destroying it writes that value back when the set
// changed it. Each restorer is bound to its own document, so that a value is only ever put back
// into the drawing it was taken from: while another drawing is current the write is skipped
// rather than landing in the wrong one. A restorer made without a document holds an application
// variable (THUMBSAVE).
#pragma once

#include <optional>
#include <string>

#include "ky/kyap.h"
#include "ky/kymfc.h"
#include "ky/kytypes.h"

template <class T>
class CASysVarState;

// What a restorer holds, apart from the restorer: whether its set changed the variable and the
// value it remembered (of type `type`, KyRb::kNone when it remembered none).
struct CASysVarKept {
  bool changed = false;
  short type = 0;
  short value = 0;
  std::wstring text;
};

// The abstract base: name, remembered value and whether the set changed the variable.
template <>
class CASysVarState<int> {
 public:
  explicit CASysVarState(KyApDocument* doc) : doc_(doc) {}
  virtual ~CASysVarState();
  CASysVarState(const CASysVarState&) = delete;
  CASysVarState& operator=(const CASysVarState&) = delete;

  virtual bool equals(const KyResBuf& current, const KyResBuf& wanted) const = 0;
  // Remembers the current value and leaves the new one in the buffer.
  virtual void store(KyResBuf& current, const KyResBuf& wanted) = 0;
  virtual void cancelRestore() { changed_ = false; }
  // A restorer made again for the same variable (an edit taken up again by UNDO or REDO) takes
  // over what an earlier one held: the variable itself is not touched.
  CASysVarKept kept() const;
  void takeOver(const wchar_t* name, const CASysVarKept& kept);

  const CString& name() const { return name_; }
  bool changed() const { return changed_; }
  const KyResBuf& remembered() const { return remembered_; }
  KyApDocument* document() const { return doc_; }

 protected:
  // Reads, compares, remembers and writes when different: KyRt::kNorm unchanged, the write's
  // status otherwise, KyRt::kError (nothing remembered) when the variable cannot be read.
  int setValue(const wchar_t* name, const KyResBuf& wanted);
  // Writes the remembered value into the restorer's own document; false when that document is
  // not the current one or the write is refused.
  bool writeBack();
  void forget();

  CString name_;
  KyResBuf remembered_;
  bool changed_ = false;
  KyApDocument* doc_;
};

// A 16-bit integer variable, remembered as KyRb::kShort.
class CASysVarInt : public CASysVarState<int> {
 public:
  explicit CASysVarInt(KyApDocument* doc) : CASysVarState<int>(doc) {}
  bool equals(const KyResBuf& current, const KyResBuf& wanted) const override;
  void store(KyResBuf& current, const KyResBuf& wanted) override;
  int set(const wchar_t* name, short value);
  short rememberedValue() const { return remembered_.resval.rint; }
};

// TILEMODE, and whether a layout viewport was maximized when the editor switched it: leaving puts
// TILEMODE back first and then maximizes the viewport again.
class CASysTModeRestore : public CASysVarInt {
 public:
  explicit CASysTModeRestore(KyApDocument* doc) : CASysVarInt(doc) {}
  ~CASysTModeRestore() override;
  void cancelRestore() override;
  bool wasMaximized() const { return wasMaximized_; }
  void setWasMaximized(bool on) { wasMaximized_ = on; }
  // Takes over a state handed over from a closing edit: TILEMODE itself is not touched.
  void takeOver(bool changed, bool wasMaximized);
  using CASysVarState<int>::takeOver;

 private:
  bool wasMaximized_ = false;
};

// A string variable, remembered as KyRb::kString and compared without regard to case.
template <>
class CASysVarState<const wchar_t*> : public CASysVarState<int> {
 public:
  explicit CASysVarState(KyApDocument* doc) : CASysVarState<int>(doc) {}
  ~CASysVarState() override;
  bool equals(const KyResBuf& current, const KyResBuf& wanted) const override;
  void store(KyResBuf& current, const KyResBuf& wanted) override;
  int set(const wchar_t* name, const wchar_t* value);
  const wchar_t* rememberedText() const {
    return remembered_.restype == KyRb::kString && remembered_.resval.rstring
               ? remembered_.resval.rstring
               : L"";
  }
};

// CANNOSCALE. The remembered scale name is written back whether or not the set changed it, unless
// the restore was cancelled: a cancelled restorer must not write into a drawing that an undo or
// the drawing's own closing has already put right.
class CASysVarCAnno : public CASysVarState<const wchar_t*> {
 public:
  explicit CASysVarCAnno(KyApDocument* doc) : CASysVarState<const wchar_t*>(doc) {}
  ~CASysVarCAnno() override;
  void cancelRestore() override;
  int set(const wchar_t* scaleName) {
    return CASysVarState<const wchar_t*>::set(L"CANNOSCALE", scaleName);
  }
  bool holdsName() const { return remembered_.restype == KyRb::kString && !cancelled_; }
  KyString savedName() const { return KyString(rememberedText()); }

 private:
  bool cancelled_ = false;
};
