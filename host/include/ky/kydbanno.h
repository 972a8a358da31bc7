// Annotation scales: the drawing's scale list, the current annotation scale, the annotative
// state of entities and block records, and the scale contexts an annotative object carries.
#pragma once

#include <string>
#include <vector>

#include "ky/kydb.h"
#include "ky/kyrx.h"

// The name of the collection of annotation scales, for the context protocols below.
constexpr wchar_t kydbAnnotationScaleCollectionName[] = L"ZELV_ANNOTATIONSCALES";

// A context an object can carry, named within its collection.
class KY_HOST_API KyDbObjectContext : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyDbObjectContext);

 public:
  virtual Zelv::ErrorStatus getName(KyString& name) const = 0;
  virtual const wchar_t* collectionName() const = 0;
};

// An annotation scale: so many paper units for so many drawing units. Its scale value is
// paper / drawing (0.5 for "1:2"). A value object: callers own what they are handed.
class KY_HOST_API KyDbAnnotationScale : public KyDbObjectContext {
  KY_RX_DECLARE_MEMBERS(KyDbAnnotationScale);

 public:
  KyDbAnnotationScale() = default;
  KyDbAnnotationScale(const wchar_t* name, double paperUnits, double drawingUnits);
  Zelv::ErrorStatus getName(KyString& name) const override;
  const wchar_t* collectionName() const override { return kydbAnnotationScaleCollectionName; }
  const std::wstring& name() const { return name_; }
  Zelv::ErrorStatus setName(const wchar_t* name);  // 3 for a null or empty name
  double paperUnits() const { return paper_; }
  double drawingUnits() const { return drawing_; }
  // 3 unless both are finite and positive; nothing changes then.
  Zelv::ErrorStatus setUnits(double paperUnits, double drawingUnits);
  Zelv::ErrorStatus getScale(double& scale) const;  // 3 while the units are unset
  double scale() const;                             // 0 while the units are unset
  KyDbAnnotationScale* copy() const { return new KyDbAnnotationScale(*this); }
  KyDbAnnotationScale(const KyDbAnnotationScale&) = default;
  KyDbAnnotationScale& operator=(const KyDbAnnotationScale&) = default;

 private:
  std::wstring name_;
  double paper_ = 0, drawing_ = 0;
};

// The drawing's annotation scales, in list order. Every drawing has the same list (it is not
// kept in the drawing file): "1:1" first, then the reductions and the enlargements.
KY_HOST_API std::vector<KyDbAnnotationScale> kydbAnnotationScales(const KyDbDatabase* db);
// Whether the drawing's list holds a scale of that name (without case); out, when given, gets
// the scale with the list's spelling of the name. False for a null database or name.
KY_HOST_API bool kydbFindAnnotationScale(const KyDbDatabase* db, const wchar_t* name,
                                         KyDbAnnotationScale* out = nullptr);
// The scale of value 1 of the drawing's list; the caller deletes it. Null when none.
KY_HOST_API KyDbAnnotationScale* kydbGetUnitScaleContext(KyDbDatabase* db);

// KyDbDatabase::cannoscale() answers a new copy of the current annotation scale (the caller
// deletes it), read from the drawing's CANNOSCALE header field ("1:1" while unset);
// setCannoscale(scale) makes a scale of the list current (3 for null or a scale the list
// does not hold by name; nothing changes then). Declared in kydb.h.

// The annotative state of an object, kept in the object's extended data (application
// "ZELV_ANNOTATIVE"), so that whatever carries extended data (copies, the block swap, drawing
// files, undo) carries it. Attached to KyDbEntity's and KyDbBlockTableRecord's classes while
// the host runs.
class KY_HOST_API KyDbAnnotativeObjectPE : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyDbAnnotativeObjectPE);

 public:
  static constexpr wchar_t kAppName[] = L"ZELV_ANNOTATIVE";
  // False for a null object or one that is not annotative.
  virtual bool annotative(const KyDbObject* obj) const;
  // The object must be open for write and in a database (the application is registered
  // there). Making an object not annotative drops its scale contexts too.
  virtual Zelv::ErrorStatus setAnnotative(KyDbObject* obj, bool annotative);
  // The extension of an object's class; null when it has none.
  static KyDbAnnotativeObjectPE* of(const KyDbObject* obj);
};

// The contexts of one collection an object carries. Only annotation scales exist; they are
// kept in the same extended data as the annotative state, each by name and value. Attached to
// KyDbEntity's class while the host runs.
class KY_HOST_API KyDbObjectContextPE : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyDbObjectContextPE);

 public:
  // Whether objects of this kind carry contexts of the collection.
  virtual bool supportsCollection(const KyDbObject* obj, const wchar_t* collection) const;
  virtual bool hasContext(const KyDbObject* obj, const KyDbObjectContext& ctx) const;
  // The object must be open for write and annotative (2 otherwise); 25 for a context it
  // carries already; 3 for a context of another collection or a scale not in the drawing's list.
  virtual Zelv::ErrorStatus addContext(KyDbObject* obj, const KyDbObjectContext& ctx);
  // 22 for a context the object does not carry.
  virtual Zelv::ErrorStatus removeContext(KyDbObject* obj, const KyDbObjectContext& ctx);
  // Drops every context of the collection (0 also when there was none).
  virtual Zelv::ErrorStatus removeAllContexts(KyDbObject* obj, const wchar_t* collection);
  static KyDbObjectContextPE* of(const KyDbObject* obj);
};

// Walks the contexts of one collection an object carries, in the order they were added. The
// object must stay open (for read at least) while the iterator is used; the iterator reads a
// snapshot taken at start().
class KY_HOST_API KyDbObjectContextDataIterNoLock {
 public:
  explicit KyDbObjectContextDataIterNoLock(
      const KyDbObject* obj, const wchar_t* collection = kydbAnnotationScaleCollectionName);
  ~KyDbObjectContextDataIterNoLock();
  KyDbObjectContextDataIterNoLock(const KyDbObjectContextDataIterNoLock&) = delete;
  KyDbObjectContextDataIterNoLock& operator=(const KyDbObjectContextDataIterNoLock&) = delete;
  void start();
  bool done() const;
  void next();
  // A new copy of the current context (the caller deletes it); null when done.
  KyDbObjectContext* getContext() const;

 private:
  const KyDbObject* obj_;
  std::wstring collection_;
  std::vector<KyDbAnnotationScale> items_;
  size_t pos_ = 0;
};

// KyDbDisableAnnoAutoScale (kydb.h) is the scope that holds annotation auto-scaling off.
