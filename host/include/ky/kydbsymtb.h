// Symbol tables and their records: blocks, layers, linetypes and registered applications.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ky/kydb.h"

class KyDbEntity;
class KyDbSymbolTableRecord;
struct KyDbOwnerCell;

// Iterates a snapshot of a table's record ids, so the table may change meanwhile.
class KY_HOST_API KyDbSymbolTableIterator : public KyDbIdSnapshotIterator {
 public:
  explicit KyDbSymbolTableIterator(std::vector<KyDbObjectId> ids, bool skipErased = true)
      : KyDbIdSnapshotIterator(std::move(ids), skipErased) {}
  Zelv::ErrorStatus getRecordId(KyDbObjectId& id) const;
  Zelv::ErrorStatus getRecord(KyDbSymbolTableRecord*& rec, KyDb::OpenMode mode,
                              bool openErased = false) const;
};

// Records in insertion order; names matched without case. Erased records are not found by
// name, so their names may be taken again.
class KY_HOST_API KyDbSymbolTable : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbSymbolTable);

 public:
  Zelv::ErrorStatus getAt(const wchar_t* name, KyDbObjectId& id, bool getErased = false) const;
  Zelv::ErrorStatus getAt(const wchar_t* name, KyDbSymbolTableRecord*& rec, KyDb::OpenMode mode,
                          bool openErased = false) const;
  bool has(const wchar_t* name) const;
  bool has(KyDbObjectId id) const;
  // The table must be open for write and in a database; the record joins the database, owned
  // by the table, and stays open for write until closed. 153 when the name is taken, 3 when
  // it is not a valid name, 46 when the record is not of this table's kind.
  Zelv::ErrorStatus add(KyDbSymbolTableRecord* rec);
  Zelv::ErrorStatus add(KyDbObjectId& id, KyDbSymbolTableRecord* rec);
  Zelv::ErrorStatus newIterator(KyDbSymbolTableIterator*& it, bool atBeginning = true,
                                bool skipErased = true) const;  // caller deletes
  std::vector<KyDbObjectId> recordIds(bool includeErased = false) const;

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  void getOwnedIds(std::vector<KyDbObjectId>& ids) const override;

  // Whether a name is taken by a live record other than `except`.
  bool nameTaken(const std::wstring& name, KyDbObjectId except) const;
  // Whether a record is of this table's kind.
  virtual bool acceptsRecord(const KyDbSymbolTableRecord* rec) const = 0;

 protected:
  // A name as it will be stored (the block table makes "*U" unique).
  virtual std::wstring admittedName(const std::wstring& name) const { return name; }
  std::vector<KyDbObjectId> records_;
  friend class KyDbSymbolTableRecord;
};

class KY_HOST_API KyDbSymbolTableRecord : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbSymbolTableRecord);

 public:
  Zelv::ErrorStatus getName(const wchar_t*& name) const;
  Zelv::ErrorStatus getName(KyString& name) const;
  const std::wstring& name() const { return name_; }
  // 3 for an empty name or one with a character names may not hold; 153 when another record
  // of the table has it.
  Zelv::ErrorStatus setName(const wchar_t* name);
  bool isDependent() const;  // a name from an external reference: it holds "|"

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  // A record comes back from erasure only while no other record has taken its name (153).
  Zelv::ErrorStatus subErase(bool erasing) override;

  static bool isValidName(const std::wstring& name, bool allowLeadingStar);

 protected:
  std::wstring name_;
  friend class KyDbSymbolTable;
};

// ---- Blocks -------------------------------------------------------------------------------

class KyDbBlockTableRecord;

class KY_HOST_API KyDbBlockTable : public KyDbSymbolTable {
  KY_RX_DECLARE_MEMBERS(KyDbBlockTable);

 public:
  using KyDbSymbolTable::getAt;
  Zelv::ErrorStatus getAt(const wchar_t* name, KyDbBlockTableRecord*& rec, KyDb::OpenMode mode,
                          bool openErased = false) const;

 public:
  bool acceptsRecord(const KyDbSymbolTableRecord* rec) const override;

 protected:
  // "*U" becomes "*U1", "*U2", ...: the first number no record of the table uses.
  std::wstring admittedName(const std::wstring& name) const override;
};

class KY_HOST_API KyDbBlockTableRecordIterator : public KyDbIdSnapshotIterator {
 public:
  explicit KyDbBlockTableRecordIterator(std::vector<KyDbObjectId> ids, bool skipErased = true)
      : KyDbIdSnapshotIterator(std::move(ids), skipErased) {}
  Zelv::ErrorStatus getEntityId(KyDbObjectId& id) const;
  Zelv::ErrorStatus getEntity(KyDbEntity*& ent, KyDb::OpenMode mode, bool openErased = false) const;
};

// A block: its entities in insertion order, which is also its draw order (the stand-in keeps
// no separate sort table).
class KY_HOST_API KyDbBlockTableRecord : public KyDbSymbolTableRecord {
  KY_RX_DECLARE_MEMBERS(KyDbBlockTableRecord);

 public:
  bool isAnonymous() const;  // a "*" name other than a layout's
  bool isLayout() const;     // model space or a paper space
  bool isFromExternalReference() const { return !pathName_.empty(); }
  const std::wstring& pathName() const { return pathName_; }
  Zelv::ErrorStatus setPathName(const wchar_t* path);
  KyGePoint3d origin() const { return origin_; }
  Zelv::ErrorStatus setOrigin(const KyGePoint3d& p);
  const std::wstring& comments() const { return comments_; }
  Zelv::ErrorStatus setComments(const wchar_t* text);

  // The record must be open for write and in a database; the entity joins it (layer and
  // linetype defaulted when unset) and stays open for write until closed.
  Zelv::ErrorStatus appendKyDbEntity(KyDbObjectId& id, KyDbEntity* ent);
  Zelv::ErrorStatus appendKyDbEntity(KyDbEntity* ent);
  Zelv::ErrorStatus newIterator(KyDbBlockTableRecordIterator*& it, bool atBeginning = true,
                                bool skipErased = true) const;  // caller deletes
  std::vector<KyDbObjectId> entityIds(bool includeErased = false) const;
  bool hasEntities() const;  // live ones
  // The live block references of this block in every block of its database, direct ones only
  // (a reference of a block that holds this one is not counted), in block-table then insertion
  // order; a block open for write elsewhere is passed over. 124 when not in a database.
  Zelv::ErrorStatus getBlockReferenceIds(KyDbObjectIdArray& ids) const;
  // The preview icon: bytes the host does not interpret. Carried by copies and undo, not by
  // drawing files (the file format has no field for it). Setting one needs write.
  bool hasPreviewIcon() const { return !previewIcon_.empty(); }
  Zelv::ErrorStatus getPreviewIcon(std::vector<unsigned char>& icon) const;
  Zelv::ErrorStatus setPreviewIcon(const std::vector<unsigned char>& icon);
  // Annotation post-processing after the block's content changed, and adding the block's
  // annotation scales to its references: recorded for the host, nothing
  // else; the record must be open for write. stripCount answers 0.
  Zelv::ErrorStatus postProcessAnnotativeBTR(int& stripCount, bool ignorePolicy = false,
                                             bool addAnnoScales = true);
  Zelv::ErrorStatus addAnnoScalestoBlkRefs(bool scale = false);

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  void getOwnedIds(std::vector<KyDbObjectId>& ids) const override;
  Zelv::ErrorStatus subErase(bool erasing) override;  // layouts stay

 private:
  friend struct KyDbBlockRecordAccess;  // the database's own code: the list and its images
  // The entities: the first `count` ids of a log that the filed images of the record which the
  // undo history keeps share with it, so that an image does not copy the list.
  struct EntityList {
    std::shared_ptr<std::vector<KyDbObjectId>> log;
    size_t count = 0;
  };
  KyGePoint3d origin_;
  std::wstring pathName_, comments_;
  EntityList entities_;
  std::vector<unsigned char> previewIcon_;
  KyDbOwnerCell* ownerCell_ = nullptr;  // what the entities of the list name as their owner
};

// ---- Layers, linetypes, applications ----------------------------------------------------------

class KyDbLayerTableRecord;
class KyDbLinetypeTableRecord;
class KyDbRegAppTableRecord;

class KY_HOST_API KyDbLayerTable : public KyDbSymbolTable {
  KY_RX_DECLARE_MEMBERS(KyDbLayerTable);

 public:
  using KyDbSymbolTable::getAt;
  Zelv::ErrorStatus getAt(const wchar_t* name, KyDbLayerTableRecord*& rec, KyDb::OpenMode mode,
                          bool openErased = false) const;

 public:
  bool acceptsRecord(const KyDbSymbolTableRecord* rec) const override;
};

class KY_HOST_API KyDbLayerTableRecord : public KyDbSymbolTableRecord {
  KY_RX_DECLARE_MEMBERS(KyDbLayerTableRecord);

 public:
  bool isOff() const { return off_; }
  void setIsOff(bool v);
  bool isFrozen() const { return frozen_; }
  Zelv::ErrorStatus setIsFrozen(bool v);
  bool isLocked() const { return locked_; }
  void setIsLocked(bool v);
  short colorIndex() const { return color_; }
  void setColorIndex(short c);
  KyDbObjectId linetypeObjectId() const { return linetype_; }
  void setLinetypeObjectId(KyDbObjectId id);

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  Zelv::ErrorStatus subErase(bool erasing) override;  // "0" and the current layer stay

 private:
  bool off_ = false, frozen_ = false, locked_ = false;
  short color_ = 7;
  KyDbObjectId linetype_;
};

class KY_HOST_API KyDbLinetypeTable : public KyDbSymbolTable {
  KY_RX_DECLARE_MEMBERS(KyDbLinetypeTable);

 public:
  using KyDbSymbolTable::getAt;
  Zelv::ErrorStatus getAt(const wchar_t* name, KyDbLinetypeTableRecord*& rec, KyDb::OpenMode mode,
                          bool openErased = false) const;

 public:
  bool acceptsRecord(const KyDbSymbolTableRecord* rec) const override;
};

class KY_HOST_API KyDbLinetypeTableRecord : public KyDbSymbolTableRecord {
  KY_RX_DECLARE_MEMBERS(KyDbLinetypeTableRecord);

 public:
  const std::wstring& comments() const { return comments_; }
  void setComments(const wchar_t* text);
  double patternLength() const { return patternLength_; }
  void setPatternLength(double v);
  // Dashes of the pattern: positive a dash, 0 a dot, negative a gap. Kept in memory only: the
  // drawing file keeps the pattern length.
  int numDashes() const { return static_cast<int>(dashes_.size()); }
  Zelv::ErrorStatus setNumDashes(int n);  // new dashes are 0; eInvalidInput outside 0..12
  double dashLengthAt(int i) const;       // 0 outside the dashes
  Zelv::ErrorStatus setDashLengthAt(int i, double length);

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 private:
  std::wstring comments_;
  double patternLength_ = 0;
  std::vector<double> dashes_;
};

class KY_HOST_API KyDbRegAppTable : public KyDbSymbolTable {
  KY_RX_DECLARE_MEMBERS(KyDbRegAppTable);

 public:
  using KyDbSymbolTable::getAt;
  Zelv::ErrorStatus getAt(const wchar_t* name, KyDbRegAppTableRecord*& rec, KyDb::OpenMode mode,
                          bool openErased = false) const;

 public:
  bool acceptsRecord(const KyDbSymbolTableRecord* rec) const override;
};

class KY_HOST_API KyDbRegAppTableRecord : public KyDbSymbolTableRecord {
  KY_RX_DECLARE_MEMBERS(KyDbRegAppTableRecord);
};
