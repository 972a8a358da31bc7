// -LAYER: layers made, set current, switched on and off, frozen, thawed, locked and unlocked by
// name, one option after another until Enter.
#include <string>
#include <vector>

#include "hostcmds_common.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhostcmd.h"

namespace KyHostCmds {
namespace {

// The name is only shown as the default in the Make and Set prompts, so falling back to "0" when
// the record cannot be opened changes no layer.
std::wstring currentLayerName(KyDbDatabase* db) {
  KyDbLayerTableRecord* rec = nullptr;
  if (kydbOpenObject(rec, db->clayer(), KyDb::kForRead) != Zelv::eOk) return L"0";
  std::wstring name = rec->name();
  rec->close();
  return name;
}

// "a,b,c" into names; empty items are dropped.
std::vector<std::wstring> nameList(const std::wstring& text) {
  std::vector<std::wstring> names;
  size_t b = 0;
  // The bound is inclusive because b steps past each comma, and the loop ends once b is size + 1.
  // For "a,,b" (size 4), b goes 0, 2, 3, 5: "a" is kept, the empty item at 2 is dropped and "b" is
  // kept. Spaces are not trimmed, so "a, b" yields " b".
  while (b <= text.size()) {
    size_t e = text.find(L',', b);
    if (e == std::wstring::npos) e = text.size();
    if (e > b) names.push_back(text.substr(b, e - b));
    b = e + 1;
  }
  return names;
}

// A null id means either that no layer has the name or that the table could not be opened; callers
// cannot tell which.
KyDbObjectId findLayer(KyDbDatabase* db, const std::wstring& name) {
  KyDbLayerTable* table = nullptr;
  KyDbObjectId id;
  if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return id;
  if (table->getAt(name.c_str(), id) != Zelv::eOk) id = KyDbObjectId();
  table->close();
  return id;
}

// Makes the layer unless it exists; answers its id, null (with a message) when it cannot.
KyDbObjectId makeLayer(KyDbDatabase* db, const std::wstring& name, bool reportExisting) {
  KyDbObjectId id = findLayer(db, name);
  if (!id.isNull()) {
    if (reportExisting) kyutPrintf(L"\nLayer \"%s\" already exists.", name.c_str());
    return id;
  }
  // Checked only after the lookup, so a layer that already exists is accepted whatever its name.
  std::wstring problem = symbolNameProblem(name);
  if (!problem.empty()) {
    kyutPrintf(L"\n\"%s\" is not a valid layer name: %s.", name.c_str(), problem.c_str());
    return id;
  }
  id = addSymbol<KyDbLayerTable, KyDbLayerTableRecord>(db, name);
  if (id.isNull()) kyutPrintf(L"\nLayer \"%s\" could not be made.", name.c_str());
  return id;
}

// The frozen state is read and the record closed before the database is asked to switch. A record
// that cannot be opened leaves the current layer as it was, without a message.
void makeCurrent(KyDbDatabase* db, KyDbObjectId id, const std::wstring& name) {
  KyDbLayerTableRecord* rec = nullptr;
  if (kydbOpenObject(rec, id, KyDb::kForRead) != Zelv::eOk) return;
  bool frozen = rec->isFrozen();
  rec->close();
  if (frozen) {
    kyutPrintf(L"\nLayer \"%s\" is frozen: a frozen layer cannot be current.", name.c_str());
    return;
  }
  if (db->setClayer(id) != Zelv::eOk)
    kyutPrintf(L"\nLayer \"%s\" could not be made current.", name.c_str());
}

enum class Flag { kOff, kFrozen, kLocked };

// The argument `on` is the value of the flag, not the visibility of the layer: turning a layer on
// means kOff with false.
void change(KyDbDatabase* db, const std::wstring& name, Flag flag, bool on) {
  KyDbObjectId id = findLayer(db, name);
  if (id.isNull()) {
    kyutPrintf(L"\nNo layer named \"%s\".", name.c_str());
    return;
  }
  // Counterpart of the check in makeCurrent. Only freezing is refused; the current layer can still
  // be turned off or locked.
  if (flag == Flag::kFrozen && on && id == db->clayer()) {
    kyutPrintf(L"\nLayer \"%s\" is current: the current layer cannot be frozen.", name.c_str());
    return;
  }
  KyDbLayerTableRecord* rec = nullptr;
  if (kydbOpenObject(rec, id, KyDb::kForWrite) != Zelv::eOk) return;
  switch (flag) {
    case Flag::kOff:
      rec->setIsOff(on);
      break;
    case Flag::kFrozen:
      rec->setIsFrozen(on);
      break;
    case Flag::kLocked:
      rec->setIsLocked(on);
      break;
  }
  rec->close();
}

void cmdLayer() {
  KyDbDatabase* db = kyedCurrentDatabase();
  if (!db) return;
  for (;;) {
    std::wstring option;
    int st = askKeyword(L"\nEnter an option [Make/Set/New/ON/OFF/Freeze/Thaw/LOck/Unlock]: ",
                        L"Make Set New ON OFF Freeze Thaw LOck Unlock", option);
    if (st != KyRt::kNorm) return;
    // Read again on each round, since Make or Set may have changed it in the round before.
    std::wstring current = currentLayerName(db);
    std::wstring names;
    if (option == L"Make" || option == L"Set") {
      std::wstring prompt = kyFormat(
          option == L"Make" ? L"\nEnter name for new layer (becomes the current layer) <%s>: "
                            : L"\nEnter layer name to make current <%s>: ",
          current.c_str());
      st = askString(prompt.c_str(), names);
      if (st != KyRt::kNorm && st != KyRt::kNone) return;
      // An empty answer keeps the current layer and returns to the option prompt.
      if (names.empty()) continue;
      // The whole answer is one name here; commas split it only for New and the flag options.
      KyDbObjectId id = option == L"Make" ? makeLayer(db, names, false) : findLayer(db, names);
      if (id.isNull()) {
        // Only Set reports here, because makeLayer has already said why it failed.
        if (option == L"Set") kyutPrintf(L"\nNo layer named \"%s\".", names.c_str());
        continue;
      }
      makeCurrent(db, id, names);
      continue;
    }
    if (option == L"New") {
      st = askString(L"\nEnter name list for new layer(s): ", names);
      if (st != KyRt::kNorm && st != KyRt::kNone) return;
      // Each name stands alone: one that exists or is refused does not stop the rest.
      for (const std::wstring& n : nameList(names)) makeLayer(db, n, true);
      continue;
    }
    struct Ask {
      const wchar_t* option;
      const wchar_t* prompt;
      Flag flag;
      bool on;
    };
    // Options are compared case-sensitively, so each must be spelled as in the keyword list above,
    // "LOck" included.
    static const Ask kAsks[] = {
        {L"ON", L"\nEnter name list of layer(s) to turn on: ", Flag::kOff, false},
        {L"OFF", L"\nEnter name list of layer(s) to turn off: ", Flag::kOff, true},
        {L"Freeze", L"\nEnter name list of layer(s) to freeze: ", Flag::kFrozen, true},
        {L"Thaw", L"\nEnter name list of layer(s) to thaw: ", Flag::kFrozen, false},
        {L"LOck", L"\nEnter name list of layer(s) to lock: ", Flag::kLocked, true},
        {L"Unlock", L"\nEnter name list of layer(s) to unlock: ", Flag::kLocked, false},
    };
    for (const Ask& a : kAsks) {
      if (option != a.option) continue;
      st = askString(a.prompt, names);
      if (st != KyRt::kNorm && st != KyRt::kNone) return;
      for (const std::wstring& n : nameList(names)) change(db, n, a.flag, a.on);
    }
  }
}

}  // namespace

void registerLayerCommands() {
  kyedHostAddBuiltin(L"-LAYER", &cmdLayer);
}

}  // namespace KyHostCmds
