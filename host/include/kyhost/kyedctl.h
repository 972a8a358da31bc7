// The editor area as the host program and the tests drive and read it: help topics, the variable
// table, command lookups, views, dragging and dialog depth, the input binding, selection-set and
// recorder counts.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <string>
#include <vector>
#include "ky/kyap.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"
#include "kyhost/kyedstream.h"

// What kyedSetFunHelp stored; false when nothing.
KY_HOST_API bool kyedHostFunHelp(const wchar_t* functionName, std::wstring& helpFile,
                                 std::wstring& topic);

// The host program's own module handle: the only setter that may write BLOCKTESTWINDOW.
KY_HOST_API HINSTANCE kyedHostProgramHandle();

// The names of every variable of the table, and whether one is known.
KY_HOST_API std::vector<std::wstring> kyedHostSysVarNames();
KY_HOST_API bool kyedHostIsSysVar(const wchar_t* name);
// Why kyedSetVar refuses the value, to be read after the variable's name ("is read-only",
// "takes a value from 0 to 1", "takes a point", ...); empty when it takes it. A null value asks
// whether the variable can be set at all.
KY_HOST_API std::wstring kyedHostSysVarRefusal(const wchar_t* name, const KyResBuf* value);
// Whether the last kyedSetVar was refused by an editor reactor's veto (the reactor said why).
KY_HOST_API bool kyedHostSysVarVetoed();

// A zoom of the document's view to the given height; fires viewChanged.
KY_HOST_API void kyedHostSetView(KyApDocument* doc, double height);
// What kyedIsDragging answers; the jigs of the input area set it.
KY_HOST_API void kyedHostSetDragging(bool on);
// What kydbEnableConstraintParameterDragReactor recorded last.
KY_HOST_API bool kyedHostConstraintParameterDragReactor();

// The command stack's lookups, over every group, newest group first; null for a null stack or
// name, or when nothing matches.
KY_HOST_API KyEdCommand* kyedHostLookupGlobalCmd(const KyEdCommandStack* cs, const wchar_t* name);
KY_HOST_API KyEdCommand* kyedHostLookupLocalCmd(const KyEdCommandStack* cs, const wchar_t* name);
// A group's commands, or every group's, in registration order.
KY_HOST_API std::vector<const KyEdCommand*> kyedHostCommandsOf(const KyEdCommandStack* cs,
                                                               const wchar_t* group);
KY_HOST_API std::vector<const KyEdCommand*> kyedHostAllCommands(const KyEdCommandStack* cs);
// The stack's group names in registration order.
KY_HOST_API std::vector<std::wstring> kyedHostCommandGroups(const KyEdCommandStack* cs);
// 0, or eKeyNotFound when the group has no command of that global name.
KY_HOST_API int kyedHostRemoveCmd(KyEdCommandStack* cs, const wchar_t* group,
                                  const wchar_t* global);

// CMDACTIVE now (KyEdCmdActive bits).
KY_HOST_API int kyedHostCmdActive();
// A modal dialog is up (KyEdCmdActive::kDialog) while the counter is above 0.
KY_HOST_API void kyedHostDialogDepth(int delta);

// What the requests need from the editor and the database. The host binds the requests to the
// current document; a test or another front end may bind its own with kyedHostSetInputEnv.
class KY_HOST_API KyEdInputEnv {
 public:
  virtual ~KyEdInputEnv() = default;
  virtual KyEdInputStream* stream() = 0;  // null: no document to read from
  virtual void write(int transcriptKind, const std::wstring& text) = 0;  // KyHostTranscript kinds
  virtual std::wstring commandName() = 0;  // the running command, or "the command line"
  virtual void setErrnoValue(short v) = 0;
  virtual bool lastPoint(double pt[3]) = 0;
  virtual void setLastPoint(const double pt[3]) = 0;
  // The entity with the handle in the current database: false when the handle names nothing,
  // names an erased object or an object that is not an entity.
  virtual bool entityByHandle(std::uint64_t handle, KyDbObjectId& id) = 0;
  virtual bool entityAlive(KyDbObjectId id) = 0;  // in the database, not erased
  // The id an entity name stands for; false for a name that names no object of a live
  // database, so that a stale or forged name is refused before anything follows it.
  virtual bool entityFromName(const KyEName ename, KyDbObjectId& id) = 0;
  virtual bool entityPoint(KyDbObjectId id, double pt[3]) = 0;  // the entity's first point
  virtual bool onLockedLayer(KyDbObjectId id) = 0;
  virtual bool inCurrentSpace(KyDbObjectId id) = 0;  // owned by the current space
  // The current space's entities that a user can see to pick (none on a frozen layer), in order.
  virtual std::vector<KyDbObjectId> selectableEntities() = 0;
  virtual KyDbObjectId lastEntity() = 0;  // null when none
  // The entity a point typed at a pick picks; false when none is under it.
  virtual bool entityAt(const double /*pt*/[3], KyDbObjectId& /*id*/) { return false; }
  // A token "'NAME" read by a request: true when NAME ran as a transparent command.
  virtual bool runTransparent(const std::wstring& token) { return false; }
};
// Binds the requests to another front end than the current document; null restores the binding
// to the current document.
KY_HOST_API void kyedHostSetInputEnv(KyEdInputEnv* env);
KY_HOST_API KyEdInputEnv* kyedHostInputEnv();

// The editor area fires the editor reactors' pickfirstModified through this hook.
KY_HOST_API void kyedHostSetPickfirstHook(void (*hook)());
// Selection sets made and not freed yet; the editor area checks it after every command.
KY_HOST_API int kyedHostOpenSelectionSets();
