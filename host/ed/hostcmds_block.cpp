// Block built-ins: -BLOCK (the selected objects move into a new block, or into an existing one
// that the user agrees to redefine), INSERT and -INSERT (one command-line dialogue: a reference,
// its X and Y scale factors and rotation, its attributes asked in the order of their
// definitions) and ERASE.
#include <algorithm>
#include <vector>

#include "hostcmds_common.h"
#include "ky/kydbents.h"
#include "ky/kydbfiler.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhostcmd.h"

namespace KyHostCmds {
namespace {

// Copies an entity's filed fields into a new entity of its class.
KyDbEntity* filedCopy(const KyDbEntity* src) {
  KyRxClass* cls = src->isA();
  KyRxObject* made = cls ? cls->create() : nullptr;
  KyDbEntity* copy = KyDbEntity::cast(made);
  if (!copy) {
    delete made;
    return nullptr;
  }
  KyDbMemoryFiler filer(src->database());
  src->dwgOutFields(&filer);
  filer.rewind();
  if (filer.filerStatus() != Zelv::eOk || copy->dwgInFields(&filer) != Zelv::eOk) {
    delete copy;
    return nullptr;
  }
  return copy;
}

// A reference is rebuilt rather than filed, so that its copy owns attributes of its own.
KyDbBlockReference* referenceCopy(const KyDbBlockReference* src) {
  auto* ref = new KyDbBlockReference(src->position(), src->blockTableRecord());
  ref->setScaleFactors(src->scaleFactors());
  ref->setRotation(src->rotation());
  ref->setLayer(src->layerId());
  ref->setColorIndex(src->colorIndex());
  ref->setLinetype(src->linetypeId());
  ref->setVisibility(src->visibility());
  return ref;
}

// Appends a copy of the entity to the open block; a reference takes copies of its attributes.
Zelv::ErrorStatus appendCopy(KyDbBlockTableRecord* block, const KyDbEntity* src) {
  const auto* srcRef = KyDbBlockReference::cast(src);
  KyDbEntity* copy = srcRef ? referenceCopy(srcRef) : filedCopy(src);
  if (!copy) return Zelv::eNotApplicable;
  KyDbObjectId id;
  Zelv::ErrorStatus es = block->appendKyDbEntity(id, copy);
  if (es != Zelv::eOk) {
    delete copy;
    return es;
  }
  if (srcRef) {
    auto* ref = KyDbBlockReference::cast(copy);
    for (KyDbObjectId aid : srcRef->attributeIds()) {
      KyDbAttribute* a = nullptr;
      if (kydbOpenObject(a, aid, KyDb::kForRead) != Zelv::eOk) continue;
      KyDbEntity* ac = filedCopy(a);
      a->close();
      auto* attr = KyDbAttribute::cast(ac);
      if (!attr) {
        delete ac;
        continue;
      }
      if (ref->appendAttribute(attr) == Zelv::eOk)
        attr->close();
      else
        delete attr;
    }
  }
  copy->close();
  return Zelv::eOk;
}

// An entity of a selection opened to be changed; null when it cannot be, counted as on a locked
// layer or as left out for another reason.
KyDbEntity* openToChange(KyDbObjectId id, int& locked, int& other) {
  KyDbEntity* ent = nullptr;
  Zelv::ErrorStatus es = kydbOpenKyDbEntity(ent, id, KyDb::kForWrite);
  if (es == Zelv::eOk) return ent;
  if (es == Zelv::eOnLockedLayer)
    ++locked;
  else
    ++other;
  return nullptr;
}

// Objects that can move: live entities of the current space that may be written (not on a
// locked layer) and own nothing the copy could not take along.
std::vector<KyDbObjectId> movable(const std::vector<KyDbObjectId>& ids, int& locked, int& other) {
  std::vector<KyDbObjectId> ok;
  KyDbObjectId space = kyedCurrentDatabase()->currentSpaceId();
  locked = other = 0;
  for (KyDbObjectId id : ids) {
    KyDbEntity* ent = openToChange(id, locked, other);
    if (!ent) continue;
    bool fits = ent->ownerId() == space && ent->extensionDictionary().isNull();
    ent->close();
    if (fits)
      ok.push_back(id);
    else
      ++other;
  }
  return ok;
}

void reportLeftOut(int locked, int other) {
  if (locked == 1) kyutPrintf(L"\n1 object was on a locked layer.");
  if (locked > 1) kyutPrintf(L"\n%d objects were on a locked layer.", locked);
  if (other == 1) kyutPrintf(L"\n1 object could not be taken.");
  if (other > 1) kyutPrintf(L"\n%d objects could not be taken.", other);
}

// The blocks a block's references name, its own content only.
std::vector<KyDbObjectId> referencedBlocks(KyDbObjectId blockId) {
  std::vector<KyDbObjectId> named;
  KyDbBlockTableRecord* block = nullptr;
  if (kydbOpenObject(block, blockId, KyDb::kForRead) != Zelv::eOk) return named;
  std::vector<KyDbObjectId> ids = block->entityIds();
  block->close();
  for (KyDbObjectId id : ids) {
    KyDbBlockReference* ref = nullptr;
    if (id.isEffectivelyErased() || kydbOpenObject(ref, id, KyDb::kForRead) != Zelv::eOk) continue;
    named.push_back(ref->blockTableRecord());
    ref->close();
  }
  return named;
}

// Why a reference of `blockId` in the block `owner` would make a block contain itself: the
// owner is that block, or a block it holds, however deep; empty when it would not.
std::wstring selfReference(KyDbObjectId blockId, KyDbObjectId owner) {
  if (blockId == owner) return L"a block cannot contain itself";
  std::vector<KyDbObjectId> seen{blockId}, todo{blockId};
  while (!todo.empty()) {
    KyDbObjectId next = todo.back();
    todo.pop_back();
    for (KyDbObjectId inner : referencedBlocks(next)) {
      if (inner == owner) return L"it holds a reference of the block it would be inserted into";
      if (std::find(seen.begin(), seen.end(), inner) == seen.end()) {
        seen.push_back(inner);
        todo.push_back(inner);
      }
    }
  }
  return {};
}

// The named block, null when there is none.
KyDbObjectId blockByName(KyDbDatabase* db, const std::wstring& name) {
  KyDbObjectId id;
  KyDbBlockTable* table = nullptr;
  if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return id;
  if (table->getAt(name.c_str(), id) != Zelv::eOk) id = KyDbObjectId::kNull;
  table->close();
  return id;
}

// The first of the objects that is a reference whose block holds `blockId`, however deep: it
// cannot move into that block.
std::wstring selfReferenceAmong(const std::vector<KyDbObjectId>& ids, KyDbObjectId blockId) {
  for (KyDbObjectId id : ids) {
    KyDbBlockReference* ref = nullptr;
    if (kydbOpenObject(ref, id, KyDb::kForRead) != Zelv::eOk) continue;
    KyDbObjectId named = ref->blockTableRecord();
    ref->close();
    if (std::wstring why = selfReference(named, blockId); !why.empty()) return why;
  }
  return {};
}

// A block that exists is redefined only when the user says so; its old content is erased when
// the new one is in place, so that its references show the new content.
void cmdBlock() {
  KyDbDatabase* db = kyedCurrentDatabase();
  if (!db) return;
  std::wstring name;
  if (askString(L"\nEnter block name: ", name) != KyRt::kNorm || name.empty()) return;
  std::wstring problem = symbolNameProblem(name);
  if (!problem.empty()) {
    kyutPrintf(L"\n\"%s\" is not a valid block name: %s.", name.c_str(), problem.c_str());
    return;
  }
  KyDbObjectId existing = blockByName(db, name);
  if (!existing.isNull()) {
    std::wstring prompt =
        kyFormat(L"\nBlock \"%s\" already exists. Redefine it? [Yes/No] <No>: ", name.c_str());
    std::wstring answer;
    if (askKeyword(prompt.c_str(), L"Yes No", answer) != KyRt::kNorm || answer != L"Yes") return;
  }
  KyGePoint3d base;
  if (askPoint(L"\nSpecify insertion base point: ", base) != KyRt::kNorm) return;
  std::vector<KyDbObjectId> picked;
  int st = selectObjects(picked, true);
  if (st == KyRt::kError) {
    kyutPrintf(L"\nNo objects were selected; nothing was made.");
    return;
  }
  if (st != KyRt::kNorm) return;
  int locked = 0, other = 0;
  std::vector<KyDbObjectId> ids = movable(picked, locked, other);
  reportLeftOut(locked, other);
  if (ids.empty()) {
    kyutPrintf(L"\nNo objects to make the block of; nothing was made.");
    return;
  }
  if (!existing.isNull()) {
    if (std::wstring why = selfReferenceAmong(ids, existing); !why.empty()) {
      kyutPrintf(L"\nBlock \"%s\" was not redefined: %s.", name.c_str(), why.c_str());
      return;
    }
  }

  KyDbObjectId blockId =
      existing.isNull() ? addSymbol<KyDbBlockTable, KyDbBlockTableRecord>(db, name) : existing;
  KyDbBlockTableRecord* block = nullptr;
  if (blockId.isNull() || kydbOpenObject(block, blockId, KyDb::kForWrite) != Zelv::eOk) {
    kyutPrintf(L"\nThe block \"%s\" could not be made.", name.c_str());
    return;
  }
  std::vector<KyDbObjectId> old = block->entityIds();
  block->setOrigin(base);
  for (KyDbObjectId id : ids) {
    KyDbEntity* ent = nullptr;
    if (kydbOpenKyDbEntity(ent, id, KyDb::kForWrite) != Zelv::eOk) continue;
    if (appendCopy(block, ent) == Zelv::eOk) ent->erase();
    ent->close();
  }
  block->close();
  for (KyDbObjectId id : old) {
    KyDbEntity* ent = nullptr;
    if (kydbOpenKyDbEntity(ent, id, KyDb::kForWrite) != Zelv::eOk) continue;
    ent->erase();
    ent->close();
  }
  kyutPrintf(existing.isNull() ? L"\nBlock \"%s\" made of %d object%s."
                               : L"\nBlock \"%s\" redefined with %d object%s.",
             name.c_str(), static_cast<int>(ids.size()), ids.size() == 1 ? L"" : L"s");
}

struct AttributeAnswer {
  KyDbObjectId definition;
  std::wstring value;
};

// Asks the value of every attribute definition of the block that is neither constant nor
// preset, in the block's order. False when the user withdrew.
bool askAttributes(KyDbObjectId blockId, std::vector<AttributeAnswer>& answers) {
  std::vector<KyDbObjectId> ids;
  {
    KyDbBlockTableRecord* block = nullptr;
    if (kydbOpenObject(block, blockId, KyDb::kForRead) != Zelv::eOk) return false;
    ids = block->entityIds();
    block->close();
  }
  for (KyDbObjectId id : ids) {
    KyDbAttributeDefinition* def = nullptr;
    if (kydbOpenObject(def, id, KyDb::kForRead) != Zelv::eOk) continue;
    AttributeAnswer a{id, def->textString()};
    bool ask = !def->isConstant() && !def->isPreset();
    std::wstring label = *def->prompt() ? def->prompt() : def->tag();
    bool constant = def->isConstant();
    def->close();
    if (constant) continue;
    if (ask) {
      std::wstring prompt = kyFormat(L"\n%s <%s>: ", label.c_str(), a.value.c_str());
      std::wstring typed;
      int st = askString(prompt.c_str(), typed, true);
      if (st != KyRt::kNorm && st != KyRt::kNone) return false;
      if (!typed.empty()) a.value = typed;
    }
    answers.push_back(a);
  }
  return true;
}

// A reference is refused only where the host sees the cycle: in a space the block holds. While a
// block is edited, model space stands for that block, which only the block editor knows; so a
// block inserted into its own edit is taken here, and the editor refuses to save it into itself.
void cmdInsert() {
  KyDbDatabase* db = kyedCurrentDatabase();
  if (!db) return;
  std::wstring name;
  if (askString(L"\nEnter block name: ", name) != KyRt::kNorm || name.empty()) return;
  KyDbObjectId blockId;
  bool usable = false;
  {
    KyDbBlockTable* table = nullptr;
    if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return;
    KyDbBlockTableRecord* block = nullptr;
    if (name[0] != L'*' && table->getAt(name.c_str(), block, KyDb::kForRead) == Zelv::eOk) {
      usable = !block->isLayout() && !block->isAnonymous();
      blockId = block->objectId();
      block->close();
    }
    table->close();
  }
  if (!usable) {
    kyutPrintf(L"\nBlock \"%s\" not found.", name.c_str());
    return;
  }
  if (std::wstring cycle = selfReference(blockId, db->currentSpaceId()); !cycle.empty()) {
    kyutPrintf(L"\nBlock \"%s\" cannot be inserted here: %s.", name.c_str(), cycle.c_str());
    return;
  }
  KyGePoint3d at;
  if (askPoint(L"\nSpecify insertion point: ", at) != KyRt::kNorm) return;
  double xScale = 1;
  int st = askReal(L"\nEnter X scale factor <1>: ", xScale, 2);
  if (st == KyRt::kNone)
    xScale = 1;
  else if (st != KyRt::kNorm)
    return;
  double yScale = xScale;
  st = askReal(L"\nEnter Y scale factor <use X scale factor>: ", yScale, 2);
  if (st == KyRt::kNone)
    yScale = xScale;
  else if (st != KyRt::kNorm)
    return;
  double rotation = 0;
  st = askAngle(L"\nSpecify rotation angle <0>: ", &at, rotation);
  if (st == KyRt::kNone)
    rotation = 0;
  else if (st != KyRt::kNorm)
    return;
  std::vector<AttributeAnswer> answers;
  if (!askAttributes(blockId, answers)) return;

  auto* ref = new KyDbBlockReference(at, blockId);
  ref->setScaleFactors({xScale, yScale, xScale});
  ref->setRotation(rotation);
  KyDbObjectId refId;
  if (appendToCurrentSpace(ref, &refId) != Zelv::eOk) {
    kyutPrintf(L"\nThe block reference could not be added to the drawing.");
    return;
  }
  if (answers.empty()) return;
  if (kydbOpenObject(ref, refId, KyDb::kForWrite) != Zelv::eOk) return;
  KyGeMatrix3d xf = ref->blockTransform();
  for (const AttributeAnswer& a : answers) {
    KyDbAttributeDefinition* def = nullptr;
    if (kydbOpenObject(def, a.definition, KyDb::kForRead) != Zelv::eOk) continue;
    auto* attr = new KyDbAttribute;
    attr->setAttributeFromBlock(def, xf);
    def->close();
    attr->setTextString(a.value.c_str());
    if (ref->appendAttribute(attr) == Zelv::eOk)
      attr->close();
    else
      delete attr;
  }
  ref->close();
  growExtents(refId);
}

void cmdErase() {
  if (!kyedCurrentDatabase()) return;
  std::vector<KyDbObjectId> ids;
  if (selectObjects(ids, true) != KyRt::kNorm) return;
  int locked = 0, other = 0;
  KyDbObjectId space = kyedCurrentDatabase()->currentSpaceId();
  for (KyDbObjectId id : ids) {
    KyDbEntity* ent = openToChange(id, locked, other);
    if (!ent) continue;
    // Only what the current space shows can be picked; a handle naming an entity of a block
    // definition is not erased from under its block.
    if (ent->ownerId() != space || ent->erase() != Zelv::eOk) ++other;
    ent->close();
  }
  reportLeftOut(locked, other);
}

}  // namespace

void registerBlockCommands() {
  kyedHostAddBuiltin(L"-BLOCK", &cmdBlock, KyEdCmd::kUsePickSet);
  kyedHostAddBuiltin(L"INSERT", &cmdInsert);
  kyedHostAddBuiltin(L"-INSERT", &cmdInsert);
  kyedHostAddBuiltin(L"ERASE", &cmdErase, KyEdCmd::kUsePickSet);
}

}  // namespace KyHostCmds
