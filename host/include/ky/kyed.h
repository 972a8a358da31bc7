// The editor: command stack, editor reactors, system variables, command-line output, block-edit
// mode, command version, idle callbacks and the view of the current viewport. The command-line
// input functions come with kyedinput.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ky/kyap.h"
#include "ky/kyedinput.h"
#include "ky/kyformat.h"
#include "ky/kyrx.h"
#include "ky/kytypes.h"
#include "ky/kywin.h"

class KyDbIdMapping;

// ---- User-interface contexts ---------------------------------------------------------------

// A context a module installs for its menus; the stand-in has no menus of its own to show.
class KY_HOST_API KyEdUIContext : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyEdUIContext);

 public:
  virtual void* getMenuContext(const KyRxClass* cls, const KyDbObjectIdArray& selected) {
    return nullptr;
  }
  virtual void onCommand(unsigned commandId) {}
  virtual void OnUpdateMenu() {}
};

// ---- Command stack -------------------------------------------------------------------------

typedef void (*KyRxFunctionPtr)();

// Command flags, the host's own definition; modules pass them unchanged.
namespace KyEdCmd {
constexpr int kModal = 0x0;  // no flag: the command runs alone, never inside another
constexpr int kTransparent = 0x1;
constexpr int kUsePickSet = 0x2;  // without it the pick-first set is cleared at start
constexpr int kRedraw = 0x4;      // keep the pick-first highlight (nothing to do here)
constexpr int kNoBlockEditor = 0x02000000;
constexpr int kAllowDuringPropertyWrite = 0x08000000;
}  // namespace KyEdCmd

class KY_HOST_API KyEdCommand : public KyRxObject {
 public:
  KyEdCommand(const wchar_t* group, const wchar_t* global, const wchar_t* local, int flags,
              KyRxFunctionPtr fn, KyEdUIContext* ctx, int fcode, HINSTANCE hRes);
  const wchar_t* groupName() const { return group_.c_str(); }
  const wchar_t* globalName() const { return global_.c_str(); }
  const wchar_t* localName() const { return local_.c_str(); }
  int commandFlags() const { return flags_; }
  KyRxFunctionPtr functionAddr() const { return fn_; }
  KyEdUIContext* UIContext() const { return ctx_; }
  int functionCode() const { return fcode_; }
  HINSTANCE resourceHandle() const { return hRes_; }

 private:
  std::wstring group_, global_, local_;
  int flags_;
  KyRxFunctionPtr fn_;
  KyEdUIContext* ctx_;
  int fcode_;
  HINSTANCE hRes_;
};

// Registered under "ZELV_REGISTERED_COMMANDS" in the system registry. Names are matched without
// case. A global name may be registered once and a local name once, over all groups.
class KY_HOST_API KyEdCommandStack : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyEdCommandStack);

 public:
  KyEdCommandStack();
  ~KyEdCommandStack() override;

  // 0, or eDuplicateKey with a kDuplicateCommand diagnostic when the global or the local name is
  // taken (nothing is added); eInvalidInput for an empty name, group or a null function.
  int addCommand(const wchar_t* group, const wchar_t* global, const wchar_t* local, int flags,
                 KyRxFunctionPtr fn, KyEdUIContext* ctx = nullptr, int fcode = -1,
                 HINSTANCE hRes = nullptr, KyEdCommand** out = nullptr);
  int removeGroup(const wchar_t* group);  // 0, or eKeyNotFound

  struct Impl;

 private:
  Impl* impl_;
  friend struct KyEdCommandStackAccess;
};

KY_HOST_API KyEdCommandStack* kyedRegCmds();

// Help topics: stored; kyedHelp writes one event line ("help <file> <topic>"), there is no viewer.
KY_HOST_API int kyedSetFunHelp(const wchar_t* functionName, const wchar_t* helpFile,
                               const wchar_t* topic, int command);
KY_HOST_API int kyedHelp(const wchar_t* helpFile, const wchar_t* topic, int command);

// The invocation's command version: typed and script input the host's configured version,
// strings queued by a module 2 (or the version given to queueString), (command ...) 1.
KY_HOST_API int kyedGetCommandVersion();
// The global name of the innermost running command ("(C:NAME)" for a function command), "" when
// none runs.
KY_HOST_API const wchar_t* kyedGetCurrentCmdStr();
// Drops the current document's queued strings and the rest of its typed line.
KY_HOST_API int kyedEatCommandThroat();

// ---- Editor reactors ----------------------------------------------------------------------

// Around a command the host fires commandWillStart, then commandEnded when the handler returned
// (also after cancelled answers) or commandFailed when it threw; commandCancelled is not fired.
class KY_HOST_API KyEditorReactor : public KyRxObject {
 public:
  virtual void commandWillStart(const wchar_t* cmdStr) {}
  virtual void commandEnded(const wchar_t* cmdStr) {}
  virtual void commandCancelled(const wchar_t* cmdStr) {}
  virtual void commandFailed(const wchar_t* cmdStr) {}
  virtual void sysVarWillChange(const wchar_t* varName) {}
  virtual void sysVarChanged(const wchar_t* varName, bool success) {}
  virtual void pickfirstModified() {}
  virtual void viewChanged() {}
  virtual void beginSave(KyDbDatabase* db, const wchar_t* intendedName) {}
  virtual void saveComplete(KyDbDatabase* db, const wchar_t* actualName) {}
  // A save that heard beginSave but did not complete: whoever changed the drawing for the write
  // puts it back here.
  virtual void abortSave(KyDbDatabase* db) {}
  virtual void beginDeepClone(KyDbDatabase* to, KyDbIdMapping& idMap) {}
  virtual void beginDeepCloneXlation(KyDbIdMapping& idMap, Zelv::ErrorStatus* status) {}
  virtual void abortDeepClone(KyDbIdMapping& idMap) {}
  virtual void endDeepClone(KyDbIdMapping& idMap) {}
  virtual void modelessOperationWillStart(const wchar_t* contextStr) {}
  virtual void modelessOperationEnded(const wchar_t* contextStr) {}
  virtual void beginDoubleClick(const KyGePoint3d& clickPoint) {}

 protected:
  // Called in sysVarWillChange: refuses the change, the variable keeps its value, the write
  // answers -5001 and sysVarChanged follows with false. The reactor says why. False when the
  // change cannot be refused (UNDO or REDO putting a drawing variable back).
  bool veto();
};

// Registered under "KyEditor" in the system registry.
class KY_HOST_API KyEditor : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyEditor);

 public:
  void addReactor(KyEditorReactor* r);
  void removeReactor(KyEditorReactor* r);
  const std::vector<KyEditorReactor*>& reactors() const { return reactors_; }

 private:
  std::vector<KyEditorReactor*> reactors_;
};

KY_HOST_API KyEditor* kyedEditor();

// ---- System variables -----------------------------------------------------------------------

// 5100 with the value, or -5001 for an unknown name or a drawing variable without a current
// document. A string is the caller's: made with kyutNewString, freed with delete[] (or by a
// buffer of kyutNewRb that kyutRelRb releases).
KY_HOST_API int kyedGetVar(const wchar_t* name, KyResBuf* result);
// 5100, or -5001 (nothing changes) for an unknown name, a read-only variable, a value of another
// type than the variable's or out of its range. Fires sysVarWillChange and sysVarChanged.
KY_HOST_API int kyedSetVar(const wchar_t* name, const KyResBuf* value);

class KY_HOST_API KyRxVariable {
 public:
  explicit KyRxVariable(const std::wstring& name) : name_(name) {}
  ~KyRxVariable();
  const wchar_t* name() const { return name_.c_str(); }
  const KyResBuf* value() const;  // read now; null when it cannot be read
  // As kyedSetVar; a read-only variable accepts a write from the host program's handle only
  // where the host allows it (BLOCKTESTWINDOW). Answers 5100 or -5001.
  int setValue(const KyResBuf& value, HINSTANCE setter = nullptr);

 private:
  std::wstring name_;
  mutable KyResBuf* value_ = nullptr;  // made with kyutNewRb, released with kyutRelRb
};

// Registered under "KyRxVariablesDictionary" in the system registry.
class KY_HOST_API KyRxVariablesDictionary : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyRxVariablesDictionary);

 public:
  ~KyRxVariablesDictionary() override;
  static KyRxVariablesDictionary* get();
  KyRxVariable* getVariable(const wchar_t* name);  // null for an unknown name

 private:
  std::vector<KyRxVariable*> vars_;
};

// ---- Output ---------------------------------------------------------------------------------

// Prints to the current document's command line. Answers 5100.
KY_HOST_API int kyedHostPrint(const std::wstring& text);
KY_HOST_API int kyedPrompt(const wchar_t* text);

// printf with the module's conventions (%s wide); a format that does not match its arguments is
// not run: "<format error: ...>" is printed and a diagnostic recorded.
template <class... A>
int kyutPrintf(const wchar_t* fmt, const A&... args) {
  return kyedHostPrint(kyFormat(fmt, args...));
}

// ---- Block-edit mode, view, drag and recorders ------------------------------------------

// Flags of the current document (KyEdBlockEditMode); 0 without a document.
KY_HOST_API int kyedGetBlockEditMode();
KY_HOST_API int kyedSetBlockEditMode(int mode);  // eOk, eNoDatabase without a document

// The current viewport's size of one pixel in drawing units.
KY_HOST_API int kyedGetCurVportPixelToDisplay(double& x, double& y);

// True inside a jig's drag; the jigs of the input area set it.
KY_HOST_API bool kyedIsDragging();

// Named recorders: each writes one event line; nothing the module sees depends on them.
KY_HOST_API void kydbEnableConstraintParameterDragReactor(bool on);

// Idle callbacks run when the current document has no input left and no command runs.
typedef void (*KyEdIdleFn)();
KY_HOST_API bool kyedRegisterOnIdleWinMsg(KyEdIdleFn fn);  // false when present already
KY_HOST_API bool kyedRemoveOnIdleWinMsg(KyEdIdleFn fn);    // false when absent

// CMDACTIVE bits.
namespace KyEdCmdActive {
constexpr int kCommand = 1;
constexpr int kTransparent = 2;
constexpr int kScript = 4;
constexpr int kDialog = 8;
constexpr int kDde = 16;  // a conversation with another program; the stand-in never holds one
constexpr int kExpression = 32;
}  // namespace KyEdCmdActive
