// Shared pieces of the host's built-in commands: asking through the command-line requests,
// appending entities, names and the modified state of drawings.
#pragma once

#include <string>
#include <vector>

#include "ed/edstate.h"
#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kyge.h"

class KyDbEntity;

namespace KyHostCmds {

// Registration of each group of built-ins (one per source file).
void registerFileCommands();
void registerDrawCommands();
void registerBlockCommands();
void registerLayerCommands();
void registerSetvarCommand();
void unregisterFileCommands();
void removeAll();

// Each request answers its KyRt status. With keywords, a keyword answer is -5005 and the
// global keyword lands in `keyword`.
int askPoint(const wchar_t* prompt, KyGePoint3d& p, const KyGePoint3d* base = nullptr,
             int flags = 0, const wchar_t* keywords = nullptr, std::wstring* keyword = nullptr);
int askReal(const wchar_t* prompt, double& v, int flags = 0);
int askDist(const wchar_t* prompt, const KyGePoint3d& base, double& v, int flags = 0);
int askAngle(const wchar_t* prompt, const KyGePoint3d* base, double& radians, int flags = 0);
int askInt(const wchar_t* prompt, int& v, int flags = 0);
int askKeyword(const wchar_t* prompt, const wchar_t* keywords, std::wstring& keyword,
               int flags = 0);
// Line mode when `spaces` is true; word mode otherwise.
int askString(const wchar_t* prompt, std::wstring& s, bool spaces = false);
// A selection by the command line's object selection; ids of the chosen entities. With
// usePickfirst a pick-first set answers without asking (the command is registered with
// KyEdCmd::kUsePickSet so that the set survives its start).
int selectObjects(std::vector<KyDbObjectId>& ids, bool usePickfirst = false);

// A real as prompts show it: four decimals.
std::wstring real(double v);
// The angle in degrees, as typed answers give it.
std::wstring degrees(double radians);

// Names of symbols (blocks, layers): not empty, at most 255 characters, none of the characters
// that file names and lists use. Answers an empty string or what is wrong.
std::wstring symbolNameProblem(const std::wstring& name);

// Adds a record of the name to the database's table of that kind; null when it cannot be
// added (the record is then deleted).
template <class Table, class Record>
KyDbObjectId addSymbol(KyDbDatabase* db, const std::wstring& name) {
  Table* table = nullptr;
  KyDbObjectId id;
  if (db->getSymbolTable(table, KyDb::kForWrite) != Zelv::eOk) return id;
  auto* rec = new Record;
  Zelv::ErrorStatus es = rec->setName(name.c_str());
  if (es == Zelv::eOk) es = table->add(id, rec);
  table->close();
  if (es != Zelv::eOk) {
    delete rec;
    return KyDbObjectId::kNull;
  }
  rec->close();
  return id;
}

// Puts a new entity on the current layer of the current space, growing the extents; the entity
// is deleted when it cannot be appended. Answers eOk with the id.
Zelv::ErrorStatus appendToCurrentSpace(KyDbEntity* ent, KyDbObjectId* id = nullptr);

// Model space's extents (EXTMIN, EXTMAX) grown to hold the entity, as a user sees them after
// drawing it; undoing the command takes the growth back. Erasing does not shrink them, and
// entities of other spaces leave them alone.
void growExtents(KyDbObjectId id);

// Whether the drawing changed since it was opened, made or last saved.
bool isModified(const KyDbDatabase* db);
void setModified(const KyDbDatabase* db, bool modified);
void startWatchingDocuments();
void stopWatchingDocuments();

}  // namespace KyHostCmds
