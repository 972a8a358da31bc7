// Block built-ins: -BLOCK (the selected objects move into a new block), INSERT (a reference,
// its attributes asked in the order of their definitions) and ERASE.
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
  {
    KyDbBlockTable* table = nullptr;
    if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return;
    bool taken = table->has(name.c_str());
    table->close();
    if (taken) {
      kyutPrintf(L"\nA block named \"%s\" already exists.", name.c_str());
      return;
    }
  }
  KyGePoint3d base;
  if (askPoint(L"\nSpecify insertion base point: ", base) != KyRt::kNorm) return;
  std::vector<KyDbObjectId> picked;
  if (selectObjects(picked, true) != KyRt::kNorm) return;
  int locked = 0, other = 0;
  std::vector<KyDbObjectId> ids = movable(picked, locked, other);
  reportLeftOut(locked, other);
  if (ids.empty()) {
    kyutPrintf(L"\nNo objects to make the block of; nothing was made.");
    return;
  }

  KyDbBlockTable* table = nullptr;
  Zelv::ErrorStatus es = db->getSymbolTable(table, KyDb::kForWrite);
  if (es != Zelv::eOk) return;
  auto* block = new KyDbBlockTableRecord;
  es = block->setName(name.c_str());
  if (es == Zelv::eOk) es = block->setOrigin(base);
  KyDbObjectId blockId;
  if (es == Zelv::eOk) es = table->add(blockId, block);
  table->close();
  if (es != Zelv::eOk) {
    delete block;
    kyutPrintf(L"\nThe block \"%s\" could not be made.", name.c_str());
    return;
  }
  for (KyDbObjectId id : ids) {
    KyDbEntity* ent = nullptr;
    if (kydbOpenKyDbEntity(ent, id, KyDb::kForWrite) != Zelv::eOk) continue;
    if (appendCopy(block, ent) == Zelv::eOk) ent->erase();
    ent->close();
  }
  block->close();
  kyutPrintf(L"\nBlock \"%s\" made of %d object%s.", name.c_str(), static_cast<int>(ids.size()),
             ids.size() == 1 ? L"" : L"s");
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
  KyGePoint3d at;
  if (askPoint(L"\nSpecify insertion point: ", at) != KyRt::kNorm) return;
  double scale = 1;
  int st = askReal(L"\nEnter scale factor <1>: ", scale, 2);
  if (st == KyRt::kNone)
    scale = 1;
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
  ref->setScaleFactors({scale, scale, scale});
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
  kyedHostAddBuiltin(L"ERASE", &cmdErase, KyEdCmd::kUsePickSet);
}

}  // namespace KyHostCmds
