// The associative recorders: their log lines, the kept cloners, the evaluation callbacks and
// the removal of an object's network.
#include "db_fixture.h"
#include "ky/kydbassoc.h"
#include "kyhost/kydbctl.h"

namespace {

// Checks the associative calls by their status, by the lines they append to the host's event log
// and by what they leave in the drawing. A test takes a mark from the log, makes its calls and
// compares the lines since that mark, so anything logged during set-up is left out. Cloners and
// callbacks are registered by pointer to objects local to a test, so they have to be let go, or
// the host restarted, before the test returns. The network tests go through extension
// dictionaries, filled and inspected with the two entry helpers.
class Assoc : public DbTest {
 protected:
  std::vector<std::wstring> since(size_t mark) { return KyHostEventLog::get().since(mark); }
  // Puts an xrecord under the key into the object's extension dictionary.
  static KyDbObjectId putEntry(KyDbObjectId owner, const wchar_t* key) {
    return kytest::addExtensionEntry(owner, key);
  }
  bool hasEntry(KyDbObjectId owner, const wchar_t* key) {
    KyDbObjectPointer<KyDbObject> o(owner, KyDb::kForRead);
    // An owner without an extension dictionary makes this open fail, and the status check then
    // answers false before d is used.
    KyDbObjectPointer<KyDbDictionary> d(o->extensionDictionary(), KyDb::kForRead);
    return d.openStatus() == Zelv::eOk && d->has(key);
  }
};

// A callback that offers one key with a null value; the key alone is enough to show up in the
// evaluation's log line. The context is a member so that the pointer handed out stays valid as
// long as the callback does.
struct SaveCallback : KyDbAssocEvaluationCallback {
  SaveCallback() { context.insertAt(L"NoTmpFixedGeoms", nullptr); }
  KyDbEvalContext* getAdditionalData() const override {
    return const_cast<KyDbEvalContext*>(&context);
  }
  KyDbEvalContext context;
};

TEST_F(Assoc, RecordersWriteTheirLineAndAnswerSuccess) {
  const KyDbObjectId block = addBlock(L"X");
  // The log names objects by handle, so the expected lines are built from these strings.
  const std::wstring b = block.handle().toString(), ms = db->modelSpaceId().handle().toString();
  KyDbIdMapping map;
  map.assign(KyDbIdPair(block, db->modelSpaceId(), true));
  size_t mark = KyHostEventLog::get().mark();
  EXPECT_EQ(
      KyDbAssocDeepCloning::notifyAboutSourceAndDestinationBTR(block, db->modelSpaceId(), true),
      Zelv::eOk);
  // The predicate is built for the source block, whose handle ends the expected log line.
  EXPECT_EQ(KyDbAssocDeepCloning::remapExternalDependenciesOnSourceObjectsInIdMapToMappedObjects(
                map, KyDbAssocDeepCloning::IsExternalToBTR(block)),
            Zelv::eOk);
  EXPECT_EQ(since(mark), (std::vector<std::wstring>{
                             L"KyDbAssocDeepCloning::notifyAboutSourceAndDestinationBTR " + b +
                                 L" " + ms + L" 1",
                             L"KyDbAssocDeepCloning::remapExternalDependencies 1 " + b}));
}

TEST_F(Assoc, AnObjectIsExternalToARecordUnlessTheRecordOwnsItOnSomeLevel) {
  const KyDbObjectId block = addBlock(L"X");
  const KyDbObjectId inside = append(new KyDbLine({0, 0, 0}, {1, 0, 0}), block);
  const KyDbObjectId outside = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  // The record sits in the extension dictionary of a line inside the block, so the test for
  // ownership has to climb through the dictionary and the line before it reaches the block.
  const KyDbObjectId nested = putEntry(inside, L"K");
  const KyDbAssocDeepCloning::IsExternalToBTR isExternal(block);
  EXPECT_FALSE(isExternal(block));
  EXPECT_FALSE(isExternal(inside));
  EXPECT_FALSE(isExternal(nested));
  EXPECT_TRUE(isExternal(outside));
  EXPECT_TRUE(isExternal(db->modelSpaceId()));
  // A null id has no owner to climb to, so it counts as external.
  EXPECT_TRUE(isExternal(KyDbObjectId()));
}

TEST_F(Assoc, KeptClonersComeBackUntilTheyAreLetGo) {
  KyDbAssocPersSubentManagerCloner one(L"one");
  // Starts with an element so that the empty result shows the getter replaces the array's content
  // and does not append to it.
  KyDbAssocClonerArray got{&one};
  KyDbAssocPersSubentManager::getPreviouslyUsedCloners(got);
  EXPECT_TRUE(got.empty());  // the host makes none of its own
  size_t mark = KyHostEventLog::get().mark();
  KyDbAssocPersSubentManager::setKeepClonersForFutureUse(true, true, {&one});
  KyDbAssocPersSubentManager::getPreviouslyUsedCloners(got);
  EXPECT_EQ(got, KyDbAssocClonerArray{&one});
  // Lets go of the cloner, which is local to this test. The list given here is empty, and the log
  // writes "-" in place of names.
  KyDbAssocPersSubentManager::setKeepClonersForFutureUse(false, false, {});
  KyDbAssocPersSubentManager::getPreviouslyUsedCloners(got);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(since(mark), (std::vector<std::wstring>{
                             L"KyDbAssocPersSubentManager::setKeepClonersForFutureUse 1 1 one",
                             L"KyDbAssocPersSubentManager::getPreviouslyUsedCloners 1",
                             L"KyDbAssocPersSubentManager::setKeepClonersForFutureUse 0 0 -",
                             L"KyDbAssocPersSubentManager::getPreviouslyUsedCloners 0"}));
}

TEST_F(Assoc, EvaluationSeesTheRegisteredCallbacksData) {
  SaveCallback cb;
  EXPECT_EQ(KyDbAssocManager::addGlobalEvaluationCallback(nullptr, 0), Zelv::eNullObjectPointer);
  ASSERT_EQ(KyDbAssocManager::addGlobalEvaluationCallback(&cb, 0), Zelv::eOk);
  EXPECT_EQ(KyDbAssocManager::addGlobalEvaluationCallback(&cb, 0), Zelv::eDuplicateKey);
  // The refused duplicate did not add a second registration.
  EXPECT_EQ(kydbHostGlobalEvaluationCallbackCount(), 1);
  size_t mark = KyHostEventLog::get().mark();
  EXPECT_TRUE(KyDbAssocManager::evaluateTopLevelNetwork(db, nullptr, 0));
  EXPECT_FALSE(KyDbAssocManager::evaluateTopLevelNetwork(nullptr, nullptr, 0));
  // One line for two calls: the one without a database answers false and logs nothing. The line
  // ends with the key from the callback's context, and without a callback it ends after the
  // numbers.
  EXPECT_EQ(since(mark), std::vector<std::wstring>{
                             L"KyDbAssocManager::evaluateTopLevelNetwork 1 0 NoTmpFixedGeoms"});
  ASSERT_EQ(KyDbAssocManager::removeGlobalEvaluationCallback(&cb), Zelv::eOk);
  EXPECT_EQ(KyDbAssocManager::removeGlobalEvaluationCallback(&cb), Zelv::eKeyNotFound);
  mark = KyHostEventLog::get().mark();
  EXPECT_TRUE(KyDbAssocManager::evaluateTopLevelNetwork(db, nullptr, 0));
  EXPECT_EQ(since(mark),
            std::vector<std::wstring>{L"KyDbAssocManager::evaluateTopLevelNetwork 0 0"});

  // Key/value pairs: a key is held once, its value replaced.
  KyDbEvalContext ctx;
  // The context holds values by address, so getAt gives back this very pointer.
  KyRxObject value;
  ctx.insertAt(L"A", nullptr);
  ctx.insertAt(L"B", &value);
  ctx.insertAt(L"A", &value);
  EXPECT_EQ(ctx.keys(), (std::vector<std::wstring>{L"A", L"B"}));
  EXPECT_EQ(ctx.getAt(L"A"), &value);
  ctx.removeAt(L"A");
  EXPECT_FALSE(ctx.hasKey(L"A"));
  // A key may also be stored with a null value, so a null from getAt does not prove that the key
  // is missing; hasKey tells the two apart.
  EXPECT_EQ(ctx.getAt(L"A"), nullptr);
}

TEST_F(Assoc, ACallbackLeftAtQuitIsReported) {
  SaveCallback cb;
  ASSERT_EQ(KyDbAssocManager::addGlobalEvaluationCallback(&cb, 0), Zelv::eOk);
  // The database goes before the host is shut down, while the callback is deliberately still
  // registered.
  delete db;
  db = nullptr;
  kyHostQuit();
  EXPECT_EQ(KyHostDiagnostics::get().take(KyDiag::kModuleLeak).size(), 1u);
  // The host and a database are set up again so that the fixture is left with a live one.
  kyHostStart();
  db = new KyDbDatabase();
}

TEST_F(Assoc, TheNetworkEntryLeavesTheObjectErasedOrNotAsAsked) {
  const KyDbObjectId block = addBlock(L"X");
  // Both rounds use the same block, and the second can add the network key again because the first
  // removed it.
  for (bool erase : {true, false}) {
    SCOPED_TRACE(erase);
    const KyDbObjectId net = putEntry(block, KyDbAssocNetwork::kNetworkKey);
    const KyDbObjectId kept = putEntry(block, L"MYKEY");
    EXPECT_EQ(KyDbAssocNetwork::removeInstanceFromObject(block, erase), Zelv::eOk);
    EXPECT_FALSE(hasEntry(block, KyDbAssocNetwork::kNetworkKey));
    EXPECT_TRUE(hasEntry(block, L"MYKEY"));
    // With erase the record itself is erased; without it just the dictionary entry goes and the
    // record lives on without an owner entry.
    EXPECT_EQ(net.isErased(), erase);
    EXPECT_FALSE(kept.isErased());
    // Nothing left to remove, or no dictionary at all: nothing to do.
    EXPECT_EQ(KyDbAssocNetwork::removeInstanceFromObject(block, erase), Zelv::eOk);
    if (!erase) {  // taken out without erasure, the object is the caller's to dispose of
      KyDbObjectPointer<KyDbObject> o(net, KyDb::kForWrite);
      ASSERT_EQ(o->erase(), Zelv::eOk);
    }
  }
  // A new block without an entry to remove is a success, whereas a null id is an error.
  EXPECT_EQ(KyDbAssocNetwork::removeInstanceFromObject(addBlock(L"Y"), true), Zelv::eOk);
  EXPECT_EQ(KyDbAssocNetwork::removeInstanceFromObject(KyDbObjectId(), true), Zelv::eNullObjectId);
  // Under a key of the caller's.
  putEntry(block, L"OTHERNET");
  // The third argument takes the place of the default network key.
  EXPECT_EQ(KyDbAssocNetwork::removeInstanceFromObject(block, true, L"OTHERNET"), Zelv::eOk);
  EXPECT_FALSE(hasEntry(block, L"OTHERNET"));
}

}  // namespace
