// Dynamic blocks around the clone engine: the clone reactor that carries a block's evaluation
// graph along, the round-trip data, the properties table, the reference contexts, field
// translation, paper orientation and draw order. The stand-in models no
// dynamic references: where nothing visible depends on a call, it records the call in the event
// log (one line each, starting with its name) and answers success.
#pragma once

#include <string>
#include <vector>

#include "ky/kydb.h"
#include "ky/kydbclone.h"
#include "ky/kydbdyn.h"
#include "ky/kydbdynparam.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kyrx.h"

// ---- The dynamic-block clone reactor -------------------------------------------------------
// While registered, and once given a pair (src, dst) of block table records, every
// deepCloneObjects whose owner is dst also clones src's "ZELV_ENHANCEDBLOCK" graph, with all its
// nodes, into dst's extension dictionary (created when missing), before beginDeepCloneXlation
// and with the caller's map, so that the references between the graph, its nodes and the
// cloned entities are translated like the others. A graph dst holds already is replaced and
// erased with its nodes. A source without a graph adds nothing. Registering twice counts once;
// unregistering forgets the pair.
KY_HOST_API void kydbiRegDynaBlockCloneReactor();
KY_HOST_API void kydbiUnregDynaBlockCloneReactor();
// Gives the pair to the reactor (replacing an earlier one). Refused, nothing kept: null ids
// (eNullObjectId), ids that are not block table records (eWrongObjectType), records of two
// databases (eInvalidInput), erased records (eWasErased).
// Of the record itself nothing is copied: the stand-in's records hold no units, scaling,
// explodable flag or paper orientation, annotativeness travels in the record's extended data,
// and description and extended data are the caller's to copy (the block swap exchanges them).
KY_HOST_API Zelv::ErrorStatus kydbiAddBlockInfo(KyDbObjectId src, KyDbObjectId dst);

// ---- Dynamic blocks and their round-trip data ------------------------------------------------
class KY_HOST_API KyDbDynBlockReference {
 public:
  // A block with a "ZELV_ENHANCEDBLOCK" graph of at least one node.
  static bool isDynamicBlock(KyDbObjectId blockId);
};

// The key of the xrecord that keeps a dynamic block's round-trip data.
constexpr wchar_t kKyDbRoundTripPurgePreventerKey[] = L"KyDbDynamicBlockRoundTripPurgePreventer";
// Puts an xrecord under kKyDbRoundTripPurgePreventerKey into the record's extension dictionary
// (created when missing); an xrecord already there is kept. The record must be open for write.
KY_HOST_API Zelv::ErrorStatus kydbiCreateBriskBlockRoundTripData(KyDbBlockTableRecord* record);

// Recorder: "kydbBlockRepresentationTagBlockEntities <block handle>"; 16 for a null id.
KY_HOST_API Zelv::ErrorStatus kydbBlockRepresentationTagBlockEntities(KyDbObjectId blockId);

// ---- Properties table ------------------------------------------------------------------------
// The node of a block's graph that holds its properties table, placed as a one-point parameter.
// Auditing finds nothing wrong in the stand-in: it records "tableAudit <node handle>" and
// answers no errors.
class KY_HOST_API KyDbBlockPropertiesTable : public KyDbBlock1PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockPropertiesTable);

 public:
  const std::wstring& tableName() const { return data().tableName; }
  Zelv::ErrorStatus setTableName(const wchar_t* name);        // open for write
  KyDbBlockElementEntity* newElementEntity() const override;  // a KyDbBlockPropertiesTableEntity
  // The number of the graph's first properties-table node; 0 when it has none.
  static KyDbEvalNodeId bptNodeId(const KyDbEvalGraph* graph);
  // The node must be open for write; errors is emptied.
  Zelv::ErrorStatus tableAudit(std::vector<std::wstring>& errors);
};

// ---- Reference contexts ----------------------------------------------------------------------
// What a block reference is an instance of. Only enhanced blocks (dynamic ones) have their
// representation forced; the stand-in records it.
class KY_HOST_API KyDbBlockRefContext {
 public:
  explicit KyDbBlockRefContext(KyDbObjectId refId);
  KyDbObjectId blockReferenceId() const { return ref_; }
  bool isEnhancedBlock() const;
  // eNotAnEnhancedBlock unless the reference's block is dynamic; otherwise records
  // "forceRepresentation <reference handle>".
  Zelv::ErrorStatus forceRepresentation();

 private:
  KyDbObjectId ref_;
};

// The context of one reference, while the helper lives; none (null) for an id that is not a
// live block reference.
class KY_HOST_API KyDbCachedBlockRefContextHelper {
 public:
  explicit KyDbCachedBlockRefContextHelper(KyDbObjectId refId);
  ~KyDbCachedBlockRefContextHelper();
  KyDbCachedBlockRefContextHelper(const KyDbCachedBlockRefContextHelper&) = delete;
  KyDbCachedBlockRefContextHelper& operator=(const KyDbCachedBlockRefContextHelper&) = delete;
  KyDbBlockRefContext* context() const { return ctx_; }

 private:
  KyDbBlockRefContext* ctx_ = nullptr;
};

// ---- Fields ----------------------------------------------------------------------------------
struct KY_HOST_API KyFdTranslateFieldContext {
  int kind = 0;
  int options = 0;
  const KyDbIdMapping* idMap = nullptr;
};
// The stand-in has no fields. Recorder:
// "kydbTranslateFields <object handle> <kind> <options> <pairs of the map>"; 16 for a null id,
// 18 without a map.
KY_HOST_API Zelv::ErrorStatus kydbTranslateFields(KyDbObjectId id,
                                                  const KyFdTranslateFieldContext& context);

// ---- Paper orientation ---------------------------------------------------------------------
// (The contexts an object carries, and their removal, are in kydbanno.h.)
// Protocol extension of KyDbBlockTableRecord. Recorder:
// "KyDbPaperOrientationPE.applyPE <record handle> <viewport handle or 0>".
class KY_HOST_API KyDbPaperOrientationPE : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyDbPaperOrientationPE);

 public:
  virtual Zelv::ErrorStatus applyPE(KyDbObject* obj, KyDbObjectId viewportId);
};

// ---- Draw order ------------------------------------------------------------------------------
// Puts the clones in `space` (open for write) in the order of their sources in `sourceId`'s
// block: the clones keep the places they hold in space and are permuted among themselves; every
// other entity stays where it is. Pairs whose key is not an entity of the source are passed over.
KY_HOST_API Zelv::ErrorStatus bindSortEntsDict(KyDbBlockTableRecord* space, KyDbObjectId sourceId,
                                               const KyDbIdMapping& idMap);
