// The associative framework: networks of actions in an owner's extension dictionary and the
// database's top-level network, variables with expressions, dependencies with their bodies, and
// their evaluation. The subentity cloners are kept for the caller only: the host makes none, so
// those calls and the clone notifications also write one event-log line that starts with their
// qualified name.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ky/kydb.h"
#include "ky/kydbclone.h"
#include "ky/kydbexpr.h"
#include "ky/kydbsubent.h"
#include "ky/kyrx.h"

// A subentity cloner that a caller keeps between clones. The stand-in makes none; it hands back
// the ones given to it. Named, so that a log line tells them apart.
class KY_HOST_API KyDbAssocPersSubentManagerCloner {
 public:
  explicit KyDbAssocPersSubentManagerCloner(std::wstring name = L"") : name_(std::move(name)) {}
  virtual ~KyDbAssocPersSubentManagerCloner() = default;
  const std::wstring& name() const { return name_; }

 private:
  std::wstring name_;
};
using KyDbAssocClonerArray = std::vector<KyDbAssocPersSubentManagerCloner*>;

class KY_HOST_API KyDbAssocPersSubentManager {
 public:
  // "KyDbAssocPersSubentManager::setKeepClonersForFutureUse <keep> <reuse> <names>". With keep
  // the cloners are remembered (not owned) as the previously used ones; without it the list is
  // forgotten. Host start and quit forget it too.
  static void setKeepClonersForFutureUse(bool keep, bool reuse,
                                         const KyDbAssocClonerArray& cloners);
  // The remembered cloners; "KyDbAssocPersSubentManager::getPreviouslyUsedCloners <count>".
  static void getPreviouslyUsedCloners(KyDbAssocClonerArray& cloners);
};

class KY_HOST_API KyDbAssocDeepCloning {
 public:
  // Tells whether an object lies outside one block table record (it is not the record and no
  // owner of it up to the record is).
  class KY_HOST_API IsExternalToBTR {
   public:
    explicit IsExternalToBTR(KyDbObjectId btrId) : btr_(btrId) {}
    KyDbObjectId blockTableRecordId() const { return btr_; }
    bool operator()(KyDbObjectId id) const;

   private:
    KyDbObjectId btr_;
  };

  // "KyDbAssocDeepCloning::notifyAboutSourceAndDestinationBTR <src> <dst> <flag>". With flag
  // the next deep clone (whatever its owner, so that an arming never waits for a clone nobody
  // meant) copies, when it clones into dst, src's network into dst's (made and added to the
  // top-level network when missing): every variable, except those whose names dst's network
  // holds already (they stand for the copies), and every other action whose dependencies all
  // name objects the clone copied; references are translated as the clone's are. Without flag
  // an arming is taken back. eNullObjectId for a null record with flag.
  static Zelv::ErrorStatus notifyAboutSourceAndDestinationBTR(KyDbObjectId srcBtr,
                                                              KyDbObjectId dstBtr, bool flag);
  // "KyDbAssocDeepCloning::remapExternalDependencies <pairs> <record>". The dependencies of
  // the networks that the top-level network holds and that lie outside the record are pointed
  // from the map's keys to their copies (a nested path that no longer holds is left as it was).
  static Zelv::ErrorStatus remapExternalDependenciesOnSourceObjectsInIdMapToMappedObjects(
      const KyDbIdMapping& idMap, const IsExternalToBTR& isExternal);
};

// Key/value pairs handed to an evaluation; the values are not owned.
class KY_HOST_API KyDbEvalContext {
 public:
  void insertAt(const std::wstring& key, KyRxObject* value);  // replaces the key's value
  bool hasKey(const std::wstring& key) const;
  KyRxObject* getAt(const std::wstring& key) const;  // null when absent
  void removeAt(const std::wstring& key);
  std::vector<std::wstring> keys() const;  // in insertion order

 private:
  std::vector<std::pair<std::wstring, KyRxObject*>> pairs_;
};

class KyDbAssocAction;

// Told about each action an evaluation visits, in evaluation order.
class KY_HOST_API KyDbAssocEvaluationCallback {
 public:
  virtual ~KyDbAssocEvaluationCallback() = default;
  // What the callback adds to every evaluation; null for nothing.
  virtual KyDbEvalContext* getAdditionalData() const { return nullptr; }
  virtual void beginActionEvaluation(KyDbAssocAction*) {}
  virtual void endActionEvaluation(KyDbAssocAction*) {}
  // An action failed: its status (4), the error and the object concerned (null for none).
  virtual void setActionEvaluationErrorStatus(KyDbAssocAction*, Zelv::ErrorStatus, KyDbObjectId) {}
};

class KY_HOST_API KyDbAssocManager {
 public:
  // A callback is added once (a second add answers eDuplicateKey); 18 for null. Callbacks left
  // at host quit are a diagnostic (a module must remove its own).
  static Zelv::ErrorStatus addGlobalEvaluationCallback(KyDbAssocEvaluationCallback* cb, int order);
  static Zelv::ErrorStatus removeGlobalEvaluationCallback(KyDbAssocEvaluationCallback* cb);
  // Evaluates the database's top-level network: its actions and those of the networks it holds
  // (but those of anonymous blocks, where the block editor sets the drawing's own space aside),
  // depth first, each network's variables in the order of their expressions' names (ties in
  // network order). Variables whose status is 1 to 3, and those that use them, take the values
  // of their expressions; one that cannot be evaluated keeps its value, gets status 4 and is
  // reported to the callbacks (the global ones, then cb). Other actions with status 1 to 3 are
  // asked to evaluate. Logs
  // "KyDbAssocManager::evaluateTopLevelNetwork <callbacks> <flags> <keys of their additional
  // data>" and answers true when nothing failed; false for a null database or a failure.
  static bool evaluateTopLevelNetwork(KyDbDatabase* db, KyDbAssocEvaluationCallback* cb, int flags);
};

// Statuses of an action. 1 and 2 propagate: what reads the action's results becomes 2, and so
// does its network.
enum KyDbAssocStatus : int {
  kIsUpToDateAssocStatus = 0,
  kChangedDirectlyAssocStatus = 1,
  kChangedTransitivelyAssocStatus = 2,
  kChangedNoDifferentAssocStatus = 3,
  kFailedToEvaluateAssocStatus = 4,
  kErasedAssocStatus = 5,
  kSuppressedAssocStatus = 6,
};

// Something a network evaluates. It owns its dependencies; its owner is its network.
class KY_HOST_API KyDbAssocAction : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbAssocAction);

 public:
  KyDbAssocStatus status() const;
  // Open for write; eInvalidInput for a status out of range. With notifyOwningNetwork a status
  // of 1 or 2 marks the readers of this action and its network 2 (opened for write as needed;
  // one that another caller holds open is passed over, its own readers still marked);
  // with setInOwnedActions a network gives the status to its actions too.
  Zelv::ErrorStatus setStatus(KyDbAssocStatus status, bool notifyOwningNetwork = true,
                              bool setInOwnedActions = false);
  // The network that owns the action, null for none.
  KyDbObjectId owningNetwork() const;
  std::vector<KyDbObjectId> getDependencies() const;
  // Open for write. With setOwner the action becomes the dependency's owner (eInvalidInput when
  // another action owns it); eDuplicateKey when it is held already.
  Zelv::ErrorStatus addDependency(KyDbObjectId dependencyId, bool setOwner = true);
  // eKeyNotFound when the action does not hold it.
  Zelv::ErrorStatus removeDependency(KyDbObjectId dependencyId, bool alsoEraseIt = true);
  // Brings the action's results up to date; the base has nothing to compute and sets status 0.
  virtual Zelv::ErrorStatus evaluate(KyDbAssocEvaluationCallback* cb);

  void getOwnedIds(std::vector<KyDbObjectId>& ids) const override;
  Zelv::ErrorStatus subErase(bool erasing) override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 protected:
  // The actions that read what this one writes (status propagation); none for the base.
  virtual std::vector<KyDbObjectId> readersOfResults() const;

 private:
  KyDbAssocStatus status_ = kIsUpToDateAssocStatus;
  std::vector<KyDbObjectId> dependencies_;
};

// A network of actions. An owner's network lives in its extension dictionary under
// "ZELV_ASSOCNETWORK"; the database's top-level network under the same key in the named-objects
// dictionary, where it holds the networks added to it without owning them.
class KY_HOST_API KyDbAssocNetwork : public KyDbAssocAction {
  KY_RX_DECLARE_MEMBERS(KyDbAssocNetwork);

 public:
  // The key of an object's associative network in its extension dictionary.
  static constexpr wchar_t kNetworkKey[] = L"ZELV_ASSOCNETWORK";
  // The network of an object (under `key` when not empty). With create a missing one is made
  // (and the extension dictionary); with addToTopLevel a network made here, or found outside
  // it, is added to the database's top-level network (made when missing). eKeyNotFound when
  // there is none and none is made; eWrongObjectType when the entry is no network.
  static Zelv::ErrorStatus getInstanceFromObject(KyDbObjectId owner, bool create,
                                                 bool addToTopLevel, const wchar_t* key,
                                                 KyDbObjectId& networkId);
  // The database's top-level network; with create made when missing.
  static Zelv::ErrorStatus getTopLevelNetwork(KyDbDatabase* db, bool create,
                                              KyDbObjectId& networkId);
  // Takes the "ZELV_ASSOCNETWORK" entry (or the one under `key` when not empty) out of the
  // object's extension dictionary, erasing it (with its actions) when asked, and out of the
  // top-level network; eOk also when there is none.
  static Zelv::ErrorStatus removeInstanceFromObject(KyDbObjectId owner, bool alsoEraseIt,
                                                    const wchar_t* key = L"");

  // The actions the network owns, in order, then the networks it holds without owning them,
  // then the constraint group under KyDbAssoc2dConstraintGroup::kGroupKey of the dictionary
  // that holds the network.
  std::vector<KyDbObjectId> getActions() const;
  // Open for write. With setOwner the network owns the action (eInvalidInput when another
  // network owns it); without it the action must be a network, held by reference.
  // eDuplicateKey when it is held already, eWrongObjectType for an object that is no action.
  Zelv::ErrorStatus addAction(KyDbObjectId actionId, bool setOwner = true);
  // eKeyNotFound when the network does not hold it; an action held by reference is never
  // erased here.
  Zelv::ErrorStatus removeAction(KyDbObjectId actionId, bool alsoEraseIt = true);
  // The variable of the network with that name, case ignored; null when none.
  KyDbObjectId findVariable(const std::wstring& name) const;

  void getOwnedIds(std::vector<KyDbObjectId>& ids) const override;
  Zelv::ErrorStatus subErase(bool erasing) override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 private:
  std::vector<KyDbObjectId> actions_;  // owned
  std::vector<KyDbObjectId> held_;     // networks held by reference
};

// A named value of a network, computed from its expression. Variables refer to one another by
// name within their network, so a rename rewrites the texts that use the old name.
class KY_HOST_API KyDbAssocVariable : public KyDbAssocAction {
  KY_RX_DECLARE_MEMBERS(KyDbAssocVariable);

 public:
  // The only evaluator the host has.
  static constexpr char kEvaluatorId[] = "KyDbCalc:1.0";

  const std::wstring& name() const;
  const std::wstring& expression() const;
  const std::wstring& evaluatorId() const;
  const KyDbEvalVariant& value() const;
  const std::wstring& description() const;

  // Open for write. eNotAnIdentifier for a name that is none; eDuplicateKey when another
  // variable of the network has it (case ignored). With updateReferences every use of the old
  // name in the network's other expressions is rewritten (those variables opened for write);
  // nothing changes on failure.
  Zelv::ErrorStatus setName(const std::wstring& name, bool updateReferences);
  // Open for write. Parses the text (eInvalidExpression, with errorText, for one that does not;
  // eInvalidInput for another evaluator); with checkCycles eCyclicExpression when the network's
  // variables would then depend on themselves. Unknown names are accepted here and fail on
  // evaluation. Nothing changes on failure. With updateDependents the variable's status becomes
  // 1. An empty text clears the expression: the value then stands by itself.
  Zelv::ErrorStatus setExpression(const std::wstring& expression, const std::string& evaluatorId,
                                  bool checkCycles, bool updateDependents,
                                  std::wstring* errorText = nullptr, bool silent = false);
  Zelv::ErrorStatus setValue(const KyDbEvalVariant& value);  // open for write
  Zelv::ErrorStatus setDescription(const std::wstring& description);
  // The expression's value over the current values of the network's variables (names case
  // ignored); eCannotEvaluate as kydbEvaluateExpression answers it; an empty expression gives
  // the value as it stands.
  Zelv::ErrorStatus evaluateExpression(KyDbEvalVariant& value) const;
  // The same, with the variables used in first-use order, each once, and their values.
  Zelv::ErrorStatus evaluateExpression(std::vector<KyDbObjectId>& usedIds,
                                       std::vector<KyDbEvalVariant>& usedValues,
                                       KyDbEvalVariant& value) const;
  // Takes the value of its expression: status 0, or 4 with the value kept.
  Zelv::ErrorStatus evaluate(KyDbAssocEvaluationCallback* cb) override;

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 protected:
  // The variables whose expressions name this one, and the actions whose dependency bodies
  // take their value from it.
  std::vector<KyDbObjectId> readersOfResults() const override;

 private:
  std::wstring name_, expression_, evaluator_;
  KyDbEvalVariant value_;
  std::wstring description_;
};

// What an action depends on: an object (a path of ids from the outermost reference to the
// leaf), read, written or both. It owns its body; its owner is its action.
class KY_HOST_API KyDbAssocDependency : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbAssocDependency);

 public:
  // The object as attached; empty when detached, or when a nested path no longer holds.
  KyDbCompoundObjectId dependentOnObject() const;
  // Open for write; eNullObjectId for an empty path.
  Zelv::ErrorStatus attachToObject(const KyDbCompoundObjectId& object);
  Zelv::ErrorStatus detachFromObject();  // open for write
  bool isAttached() const;
  bool isReadDependency() const;
  bool isWriteDependency() const;
  Zelv::ErrorStatus setIsReadDependency(bool yes);
  Zelv::ErrorStatus setIsWriteDependency(bool yes);
  // A dependency on the object's state as a whole rather than on some of its data.
  bool isObjectStateDependent() const;
  Zelv::ErrorStatus setIsObjectStateDependent(bool yes);
  KyDbObjectId dependencyBody() const;
  // Open for write; the body becomes the dependency's own (a previous body is erased).
  // eWrongObjectType for an object that is no dimensional body; null takes the body away.
  Zelv::ErrorStatus setDependencyBody(KyDbObjectId bodyId);
  KyDbObjectId owningAction() const;
  // The dependencies on the object (the leaf of their paths) of the actions of every network the
  // database's top-level network holds, those that read with readDeps and those that write with
  // writeDeps, each once, in network and action order. eNullObjectId for a null object.
  static Zelv::ErrorStatus getDependenciesOnObject(const KyDbObject* object, bool readDeps,
                                                   bool writeDeps,
                                                   std::vector<KyDbObjectId>& dependencies);

  void getOwnedIds(std::vector<KyDbObjectId>& ids) const override;
  Zelv::ErrorStatus subErase(bool erasing) override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 private:
  KyDbObjectIdArray path_;
  KyDbObjectId body_;
  bool read_ = true, write_ = true, stateDependent_ = true;
};

// The body of a dependency that ties a dimensional constraint to a variable: the variable
// supplies the constraint's value. Its owner is its dependency.
class KY_HOST_API KyDbAssocDimDependencyBodyBase : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbAssocDimDependencyBodyBase);

 public:
  // The body of the dependency on that entity, null (with eOk) when it has none. The
  // dependencies looked at are those of the actions of the network of the space that holds the
  // entity (followed up its owners to a block table record).
  static Zelv::ErrorStatus getFromEntity(KyDbObjectId entityId, KyDbObjectId& bodyId);
  KyDbObjectId variable() const;
  Zelv::ErrorStatus setVariable(KyDbObjectId variableId);  // open for write; null allowed
  // The constraint the variable drives, null until a constraint group gives it.
  KyDbObjectId constraint() const;
  Zelv::ErrorStatus setConstraint(KyDbObjectId constraintId);
  KyDbObjectId owningDependency() const;
  // Renames the variable (rewriting the names in its network) and sets its expression (cycles
  // checked, status 1), as one step: the checks come first and nothing changes on failure.
  // eNullObjectId without a variable.
  Zelv::ErrorStatus setNameAndExpression(const std::wstring& name, const std::wstring& expression);
  KyDbAssocStatus status() const;
  // Open for write; with notifyOwningAction the dependency's action takes the status too.
  Zelv::ErrorStatus setStatus(KyDbAssocStatus status, bool notifyOwningAction = true);

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 private:
  KyDbObjectId variable_, constraint_;
  KyDbAssocStatus status_ = kIsUpToDateAssocStatus;
};

// The body of a dependency of a dimension entity.
class KY_HOST_API KyDbAssocDimDependencyBody : public KyDbAssocDimDependencyBodyBase {
  KY_RX_DECLARE_MEMBERS(KyDbAssocDimDependencyBody);
};

// What a network multiplies an angular variable's value by to give the angle a constraint
// holds: variables keep degrees, constraints radians.
class KY_HOST_API KyAngleConstraint {
 public:
  static double angleMultiplier();  // pi / 180
};

// The 2-D constraint group of a space: geometric and dimensional constraints among the lines,
// arcs and circles of the space, in its XY plane. It lives in the space's extension dictionary
// under kGroupKey, beside the space's network, which holds it (the network is made, and added to
// the top-level network, with the first constraint), so that it evaluates after the variables
// it reads. Each constrained entity
// gets a read-write dependency; each dimensional constraint a read dependency on its dimension
// whose body names the variable that supplies the value.
//
// Geometry is reached through the persistent-subentity protocol extension: an edge path gives
// the entity's curve, a vertex path one of its points (line 1 start, 2 end, 3 mid; arc 1 start,
// 2 end, 3 centre, 4 mid; circle 1 centre). Solving writes the geometry back into the entities
// and the constraint's points into its dimension. The geometry as last solved, the values and
// the degrees of freedom are filed with the group, so that undo and reading need no solve.
class KY_HOST_API KyDbAssoc2dConstraintGroup : public KyDbAssocAction {
  KY_RX_DECLARE_MEMBERS(KyDbAssoc2dConstraintGroup);

 public:
  // The key of a space's group in its block table record's extension dictionary.
  static constexpr wchar_t kGroupKey[] = L"ZELV_2DCONSTRAINTGROUP";

  enum ConstraintType {
    kFixConstraint = 0,         // one edge (the whole curve) or one vertex
    kCoincidentConstraint = 1,  // two vertices
    kAlignedConstraint = 2,     // two vertices: their distance
    kHorizontalConstraint = 3,  // two vertices: the difference of x, sign fixed at creation
    kVerticalConstraint = 4,    // two vertices: the difference of y
    kAngularConstraint = 5,     // two line edges, each from start to end: degrees
    kRadiusConstraint = 6,      // an arc or circle edge
    kDiameterConstraint = 7,
  };
  struct Constraint {
    int id = 0;
    ConstraintType type = kFixConstraint;
    std::vector<KyDbFullSubentPath> paths;
    double value = 0;        // lengths as drawn, angles in radians
    KyDbObjectId dimension;  // dimensional ones: the dependency on their dimension
  };
  static bool isDimensional(ConstraintType type);

  // Unknowns minus the rank of the constraints' Jacobian, over the constrained geometry.
  Zelv::ErrorStatus getDOF(int& dof) const;
  std::vector<Constraint> constraints() const;
  // The constrained entities, in the order they joined.
  std::vector<KyDbObjectId> geometryEntities() const;
  // The value the constraint would measure now (radians for angles); eInvalidInput for paths
  // that do not fit the type or lie in another space, eNotApplicable for nested paths or
  // entities that are no line, arc or circle.
  Zelv::ErrorStatus measure(ConstraintType type, const std::vector<KyDbFullSubentPath>& paths,
                            double& value) const;
  // Open for write. Adds a geometric constraint (Fix, Coincident) and solves what it joins.
  // eOverConstrained when it is redundant or cannot be satisfied: nothing changes then.
  Zelv::ErrorStatus addGeometricConstraint(ConstraintType type,
                                           const std::vector<KyDbFullSubentPath>& paths, int& id);
  // Open for write. Adds a dimensional constraint whose value is the variable's (a number; an
  // angle in degrees, times KyAngleConstraint::angleMultiplier), tied to the dimension entity,
  // and drives the geometry to it. eOverConstrained as above; eInvalidInput for a variable
  // without a number or a negative length; nothing changes on failure.
  Zelv::ErrorStatus addDimensionalConstraint(ConstraintType type,
                                             const std::vector<KyDbFullSubentPath>& paths,
                                             KyDbObjectId variableId, KyDbObjectId dimensionId,
                                             int& id);
  // Drives each dimensional constraint to its variable's value and follows geometry moved by
  // others, then writes the geometry back. A constraint that cannot be satisfied keeps its
  // value and geometry and fails the evaluation with eOverConstrained (eInvalidInput for a
  // negative length); an erased entity with eWasErased. Status 0 on success, 4 on failure.
  Zelv::ErrorStatus evaluate(KyDbAssocEvaluationCallback* cb) override;
  // True when an entity of the group was changed or erased by something other than a solve.
  bool geometryChangedOutside() const;

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 private:
  friend struct KyDbConstraintGroupAccess;
  struct Geometry {
    KyDbObjectId entity;
    int kind = 0;                // kysolver::GeomKind
    std::vector<double> params;  // as last solved
  };
  std::vector<Geometry> geoms_;
  std::vector<Constraint> constraints_;
  int nextId_ = 1;
  int dof_ = 0;
};
