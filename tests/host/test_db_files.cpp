// Drawing files: round trip, atomic save, strict reading of broken input, the census.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "db_fixture.h"
#include "kyhost/kydbcensus.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;

using kytest::slurp;

std::wstring wide(const std::string& s) {
  return kyutFromUtf8(s);
}

// The sample drawing holds every kind of content the files carry: layers off, frozen, locked
// and coloured, a block with an origin, an extension dictionary (an xrecord of quoted, accented
// and wide text and a third, an empty graph dictionary), attribute definitions in an order that
// is not sorted, an anonymous stash named by the module's marker on model space, model space
// with a line of extreme values, a circle, an arc, a polyline with a bulge, a text with the
// module's data and references with attributes, and header variables of every type.
// sample_rehandled.dwg holds the same content under other handles and in another order (made
// after five erased lines, model space appended in reverse).
constexpr char kSample[] = "host/data/sample.dwg";
constexpr char kRehandled[] = "host/data/sample_rehandled.dwg";
constexpr char kSampleCensus[] = "host/data/sample.census";

// The tests share one pattern: load() fills the fixture's db, write() turns a database into its
// text, and equal text or an equal census stands for an equal drawing. The base class supplies db,
// so a test that skips load() works on the database as that class sets it up.
class DbFileTest : public DbTest {
 protected:
  // Reads a fixture drawing into a database.
  void load(KyDbDatabase* d, const char* fixture) {
    // A failed assertion here leaves load() only, not the test that called it, so the calling test
    // goes on to its own checks.
    std::wstring err;
    ASSERT_EQ(d->readDwgFile(wide(kytest::testFile(fixture)).c_str(), &err), Zelv::eOk)
        << fixture << ": " << narrow(err);
  }
  std::string write(const KyDbDatabase* d) { return kytest::fileText(d); }
};

// Goes from file to database to text and back again. The second text must equal the first byte for
// byte, and the handle seed and the census are compared as well. Single values are then read
// through the object interface, because equal texts alone would not show that a value is right.
TEST_F(DbFileTest, WriteReadWriteGivesTheSameText) {
  load(db, kSample);
  std::string first = write(db);
  EXPECT_TRUE(kytest::matchesGolden(first, kSample));  // handles and order are kept
  KyDbDatabase back(false);
  std::wstring err;
  // Reads from memory with an explicit length, so the text does not have to end with a zero.
  ASSERT_EQ(back.readDwgBuffer(first.data(), first.size(), &err), Zelv::eOk) << narrow(err);
  EXPECT_EQ(write(&back), first);
  EXPECT_EQ(back.handseed(), db->handseed());
  EXPECT_EQ(kydbCensusOf(&back), kydbCensusOf(db));

  // Values come back exactly, references resolve, and the module's data is there.
  KyHostValue v;
  ASSERT_TRUE(back.getHeaderVar(L"DIMLFAC", v));
  // 0.1 + 0.7 is not the double nearest to 0.8 but the one just below it. A writer that kept too
  // few digits would give back 0.8 and fail this exact comparison.
  EXPECT_EQ(std::get<double>(v), 0.1 + 0.7);
  ASSERT_TRUE(back.getHeaderVar(L"LUNITS", v));
  // std::get also checks the stored type: an integer that came back as a real would throw here
  // instead of comparing equal.
  EXPECT_EQ(std::get<std::int32_t>(v), 2);
  KyDbBlockTable* bt = nullptr;
  ASSERT_EQ(back.getSymbolTable(bt, KyDb::kForRead), Zelv::eOk);
  KyDbBlockTableRecord* door = nullptr;
  // The census shows this block as "DOOR", so the lookup by "door" also checks that names are
  // found whatever their case.
  ASSERT_EQ(bt->getAt(L"door", door, KyDb::kForRead), Zelv::eOk);
  EXPECT_EQ(door->origin(), KyGePoint3d(0.1, 0.2, 0));
  KyDbDictionary* ext = nullptr;
  ASSERT_EQ(kydbOpenObject(ext, door->extensionDictionary(), KyDb::kForRead), Zelv::eOk);
  KyDbObject* xo = nullptr;
  ASSERT_EQ(ext->getAt(L"DATA", xo, KyDb::kForRead), Zelv::eOk);
  KyResBuf* rb = nullptr;
  // The chain belongs to the test from here on and is released by kyutRelRb below. Its three
  // values are read in order: a string with quotes and a line break, one with characters beyond
  // ASCII, and a real that has no exact decimal form.
  KyDbXrecord::cast(xo)->rbChain(&rb);
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(std::wstring(rb->resval.rstring), L"swing \"left\"\n");
  EXPECT_EQ(std::wstring(rb->rbnext->resval.rstring), L"\u00e9t\u00e9 \u4e2d");
  EXPECT_EQ(rb->rbnext->rbnext->resval.rreal, 1.0 / 3);
  kyutRelRb(rb);
  xo->close();
  ext->close();
  std::vector<KyDbObjectId> ents = door->entityIds();
  ASSERT_EQ(ents.size(), 4u);
  // ALPHA is the fourth definition although it would sort first, which shows that the order of the
  // definitions is kept and not rebuilt by tag.
  KyDbObjectPointer<KyDbAttributeDefinition> alpha(ents[3], KyDb::kForRead);
  EXPECT_EQ(std::wstring(alpha->tag()), L"ALPHA");
  EXPECT_TRUE(alpha->isConstant() && alpha->lockPositionInBlock());
  door->close();
  bt->close();
  KyDbBlockTableRecord* ms = nullptr;
  ASSERT_EQ(kydbOpenObject(ms, back.modelSpaceId(), KyDb::kForRead), Zelv::eOk);
  // The first link of the chain is passed over and the second carries the stash's handle as a
  // string. A handle means something only within its own database, so it is resolved in back and
  // not in db.
  KyResBuf* marker = ms->xData(L"KYAUTHENVIRON");
  ASSERT_NE(marker, nullptr);
  ASSERT_NE(marker->rbnext, nullptr);
  KyDbObjectId stash;
  // The false asks for an existing object only: a handle that names nothing must fail here and not
  // create an entry.
  ASSERT_EQ(back.getKyDbObjectId(stash, false, KyDbHandle(marker->rbnext->resval.rstring)),
            Zelv::eOk);
  kyutRelRb(marker);
  KyDbObjectPointer<KyDbBlockTableRecord> s(stash, KyDb::kForRead);
  EXPECT_TRUE(s->isAnonymous());
  // Opening for write is refused for entities on a locked layer, so at least one refusal proves
  // that the layer's lock and the entity's layer both came back. A refused entity was never opened
  // and is skipped without a close.
  bool sawLocked = false;
  for (const KyDbObjectId& id : ms->entityIds()) {
    KyDbEntity* e = nullptr;
    if (kydbOpenKyDbEntity(e, id, KyDb::kForWrite) == Zelv::eOnLockedLayer) {
      sawLocked = true;
      continue;
    }
    ASSERT_NE(e, nullptr);
    e->close();
  }
  EXPECT_TRUE(sawLocked);
  ms->close();
}

// Objects may come in any order: before or after what they reference, their owner and what
// they own. Each order reads as the same drawing.
struct OrderCase {
  const char* name;
  // Rearranges the objects in place, one string for each object without its separator.
  std::function<void(std::vector<std::string>&)> permute;
};

class DbFileOrder : public DbFileTest, public ::testing::WithParamInterface<OrderCase> {};

// Cuts the written text into its objects, rearranges them and joins them again, so that only their
// order differs from the original. Reading must not depend on that order, and writing must restore
// the first text exactly.
TEST_P(DbFileOrder, ObjectsInAnotherOrderReadAsTheSameDrawing) {
  load(db, kSample);
  const std::string first = write(db);
  // The cutting relies on the writer's layout: objects are parted by a comma and a line break, and
  // the array closes with the last "\n]}" of the text.
  const std::string head = "\"objects\":[\n", sep = ",\n", tail = "\n]}";
  const size_t from = first.find(head) + head.size(), to = first.rfind(tail);
  std::vector<std::string> objects;
  for (size_t at = from; at < to;) {
    // No separator follows the last object, so find() gives npos, the largest size_t, and min()
    // takes the end of the array instead.
    size_t end = std::min(first.find(sep, at), to);
    objects.push_back(first.substr(at, end - at));
    at = end + sep.size();
  }
  // Guards the cutting itself: if the layout changed and the text fell into a few large pieces,
  // the permutations would test little.
  ASSERT_GT(objects.size(), 30u);
  std::vector<std::string> moved = objects;
  GetParam().permute(moved);
  // A permutation that moved nothing would let the test pass without checking anything.
  ASSERT_NE(moved, objects);
  std::string text = first.substr(0, from);
  // The separator goes before each object but the first, which leaves the array well formed
  // whichever object now leads.
  for (size_t i = 0; i < moved.size(); ++i) text += (i ? sep : "") + moved[i];
  text += first.substr(to);

  KyDbDatabase back(false);
  std::wstring err;
  ASSERT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eOk) << narrow(err);
  EXPECT_EQ(write(&back), first);
  EXPECT_EQ(kydbCensusOf(&back), kydbCensusOf(db));
}

INSTANTIATE_TEST_SUITE_P(Table, DbFileOrder,
                         ::testing::Values(OrderCase{"Reversed",
                                                     [](std::vector<std::string>& v) {
                                                       // Puts whatever came early in the file last, so
                                                       // references that pointed backwards now point
                                                       // forwards and the other way round.
                                                       std::reverse(v.begin(), v.end());
                                                     }},
                                           OrderCase{"SecondHalfFirst",
                                                     [](std::vector<std::string>& v) {
                                                       // With the sample's 35 objects the cut falls at 17:
                                                       // objects 17 to 34 come first, then 0 to 16.
                                                       std::rotate(v.begin(),
                                                                   v.begin() + static_cast<long>(
                                                                                   v.size() / 2),
                                                                   v.end());
                                                     }},
                                           OrderCase{"NeighboursSwapped",
                                                     [](std::vector<std::string>& v) {
                                                       // Swaps 0 with 1, 2 with 3 and so on. The bound i +
                                                       // 1 < size leaves the last object in place when the
                                                       // count is odd, as it is with 35.
                                                       for (size_t i = 0; i + 1 < v.size(); i += 2)
                                                         std::swap(v[i], v[i + 1]);
                                                     }}),
                         kytest::ByName());

// Erases a block that a living reference still points to. The reference is written with a null
// handle in place of the block's, since a handle that names no object would make the reader refuse
// the whole file.
TEST_F(DbFileTest, ErasedObjectsAreNotWrittenNorReferenced) {
  KyDbObjectId block = addBlock(L"GONE");
  KyDbObjectId ref = append(new KyDbBlockReference({0, 0, 0}, block));
  {
    // The inner scope closes the block again before the drawing is written.
    KyDbObjectPointer<KyDbBlockTableRecord> b(block, KyDb::kForWrite);
    b->erase();
  }
  std::string text = write(db);
  EXPECT_EQ(text.find("GONE"), std::string::npos);
  KyDbDatabase back(false);
  std::wstring err;
  ASSERT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eOk) << narrow(err);
  KyDbObjectId id;
  // Handles survive the round trip, so the reference is found in the new database by the handle it
  // had in the old one.
  ASSERT_EQ(back.getKyDbObjectId(id, false, ref.handle()), Zelv::eOk);
  KyDbObjectPointer<KyDbBlockReference> r(id, KyDb::kForRead);
  EXPECT_TRUE(r->blockTableRecord().isNull());
}

// Makes a line whose owner and holder disagree: model space still lists it while its owner field
// names the dictionary. The writer has to refuse this, because the reader demands that an owner
// holds what names it.
TEST_F(DbFileTest, OwnershipThatWouldNotReadBackIsNotWritten) {
  KyDbObjectId line = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  KyDbObjectPointer<KyDbDictionary> nod(db->namedObjectsDictionaryId(), KyDb::kForWrite);
  {
    KyDbObjectPointer<KyDbLine> l(line, KyDb::kForWrite);
    KyDbObjectId id;
    EXPECT_EQ(nod->setAt(L"LINE", l, id), Zelv::eInvalidInput);  // model space owns it
    // setOwnerId changes only the line's side of the link, and neither container's list follows.
    // This is how the test gets past the check in setAt that just refused the same move.
    ASSERT_EQ(l->setOwnerId(db->namedObjectsDictionaryId()), Zelv::eOk);
  }
  nod->close();
  // Filled beforehand so that the empty string checked below proves the failed write cleared it
  // and did not just leave it alone.
  std::string text = "unchanged";
  std::wstring err;
  EXPECT_EQ(db->writeDwgBuffer(text, &err), Zelv::eInvalidInput);
  EXPECT_TRUE(text.empty());
  EXPECT_NE(err.find(L"cannot write the drawing: KyDbBlockTableRecord"), std::wstring::npos)
      << narrow(err);
  std::string path = ::testing::TempDir() + "owner_bad.json";
  EXPECT_EQ(db->saveAs(wide(path).c_str(), &err), Zelv::eInvalidInput);
  // stat must fail, since a refused save may not leave a file under the target name. The check
  // relies on no earlier file of that name in the temporary folder.
  struct stat st {};
  EXPECT_NE(::stat(path.c_str(), &st), 0);
  {
    // With the owner set back the same drawing is written, so the mismatch was the only reason for
    // the refusal.
    KyDbObjectPointer<KyDbLine> l(line, KyDb::kForWrite);
    l->setOwnerId(db->modelSpaceId());
  }
  EXPECT_EQ(db->writeDwgBuffer(text, &err), Zelv::eOk);
}

// Saves over an existing file and checks the new content, the database's file name and the folder.
// A save into a folder that does not exist follows, then the reading back, then two paths that
// cannot be read.
TEST_F(DbFileTest, SaveIsAtomicAndReadsBackFromDisk) {
  load(db, kSample);
  kytest::ScratchDir dir("dbfiles");
  const std::string path = dir.file("d.json").string();
  // Existing content makes this save a replacement and not the creation of a new file.
  kytest::spit(path, "previous");
  std::wstring err;
  ASSERT_EQ(db->saveAs(wide(path).c_str(), &err), Zelv::eOk) << narrow(err);
  EXPECT_EQ(slurp(path), write(db));
  EXPECT_EQ(std::wstring(db->filename()), wide(path));
  // Nothing is left beside the target.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  // The save writes under the target's name with ".tmp" and the process number added. After a
  // success that name must be gone.
  struct stat st {};
  EXPECT_NE(::stat(tmp.c_str(), &st), 0);
  // A target that cannot be written leaves the old file as it was.
  EXPECT_EQ(db->saveAs(dir.wide("missing/x.json").c_str(), &err), Zelv::eFileAccessErr);
  EXPECT_NE(err.find(L"cannot write"), std::wstring::npos);
  EXPECT_EQ(slurp(path), write(db));

  KyDbDatabase back(false);
  ASSERT_EQ(back.readDwgFile(wide(path).c_str(), &err), Zelv::eOk) << narrow(err);
  EXPECT_EQ(write(&back), slurp(path));
  // A missing file and a path that is there but is a folder are told apart by their status.
  EXPECT_EQ(back.readDwgFile(dir.wide("none.json").c_str(), &err), Zelv::eFileNotFound);
  EXPECT_EQ(back.readDwgFile(kyutFromUtf8(dir.path().string()).c_str(), &err),
            Zelv::eFileAccessErr);
}

// ---- Broken input ----------------------------------------------------------------------------

struct BrokenCase {
  const char* name;
  // Gets the text of the valid sample and returns the text to be read.
  std::function<std::string(const std::string& valid)> mutate;
  // When this is empty the mutated text must be read without error. Otherwise each part has to
  // occur somewhere in the message, in whatever order.
  std::vector<std::string> expected;  // parts of the message
};

// Inserts the object before the last "\n]}", so it becomes the final one of the array. It does not
// check the object, which lets a case add a broken one.
std::string withObject(const std::string& valid, const std::string& obj) {
  std::string s = valid;
  size_t end = s.rfind("\n]}");
  return s.substr(0, end) + ",\n" + obj + s.substr(end);
}

// Demands exactly one match, so that a case cannot quietly change the wrong place or nothing at
// all once the sample changes. The search for a second match starts one character after the first
// and so finds overlapping ones too.
std::string replaceOnce(const std::string& s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  if (at == std::string::npos || s.find(from, at + 1) != std::string::npos) return "not unique";
  return s.substr(0, at) + to + s.substr(at + from.size());
}

// Lists one more member in the fields of the object with the handle: its count goes up by one
// and the handle is added at the end.
std::string listIn(const std::string& text, const std::string& owner, const std::string& member) {
  // Takes the first "]}" after the handle as the end of the fields and the last count before it as
  // the count of members. The owner must therefore have its members as its last list and no point
  // among its fields, since a point also ends in "]}".
  size_t at = text.find("\"handle\":\"" + owner + "\"");
  size_t end = text.find("]}", at);
  size_t count = text.rfind("{\"l\":", end);
  size_t close = text.find('}', count);
  // The 5 is the length of {"l": before the digits. With member F00, {"l":2},{"h":"B"},{"h":"D"}]}
  // becomes {"l":3},{"h":"B"},{"h":"D"},{"h":"F00"}]}.
  int n = std::stoi(text.substr(count + 5, close - count - 5));
  std::string s = text.substr(0, count) + "{\"l\":" + std::to_string(n + 1) +
                  text.substr(close, end - close) + ",{\"h\":\"" + member + "\"}" +
                  text.substr(end);
  return s;
}

// A valid line that no container holds: owner 0 is accepted for such an orphan. The cases below
// break one part of it at a time. Fields count from 0, so the layer is field 2, the linetype field
// 3 and the end point field 8, as the expected messages name them.
const char* kLine =
    R"({"class":"KyDbLine","handle":"F00","owner":"0","fields":[{"h":"0"},{"l":0},)"
    R"({"h":"0"},{"h":"0"},{"i":256},{"b":true},{"d":1},{"p":[0,0,0]},{"p":[1,1,0]}]})";

// A layer table record F01 of the name, owned by the object of the handle.
std::string layerF01(const std::string& owner, const std::string& name) {
  // The name is put in as it stands, so it must not need escaping. The last handle is field 7, the
  // linetype.
  return R"({"class":"KyDbLayerTableRecord","handle":"F01","owner":")" + owner +
         R"(","fields":[{"h":"0"},{"l":0},{"s":")" + name +
         R"("},{"b":false},{"b":false},{"b":false},{"i":7},{"h":"0"}]})";
}

// Each entry changes the written sample in one respect and lists what the message must say.
// Handles such as B, 1A and 1B, and object numbers such as 35, are those of the sample: if it is
// made anew, these cases have to follow.
std::vector<BrokenCase> brokenCases() {
  // The lambda that uses this captures it by value, because the cases outlive this function.
  std::string deep(100000, '[');
  return {
      {"ValidOrphanIsRead", [](const std::string& v) { return withObject(v, kLine); }, {}},
      {"EscapedKeysAreReadAsTheirText",
       [](const std::string& v) {
         return withObject(v, replaceOnce(kLine, "\"owner\"", "\"\\u006fwner\""));
       },
       {}},
      {"Truncated",
       [](const std::string& v) { return v.substr(0, v.size() / 2); },
       {"byte", "expected"}},
      {"NotJson",
       [](const std::string&) { return std::string("\x01garbage"); },
       {"byte 0", "expected a JSON object holding a drawing"}},
      {"Empty", [](const std::string&) { return std::string(); }, {"byte", "expected"}},
      {"TrailingContent",
       [](const std::string& v) { return v + "{}"; },
       {"expected the end of the document"}},
      // A drawing of the first format (before entities had a linetype scale) is refused
      // whole, with the version it holds, not at its first entity.
      {"FormatVersion",
       [](const std::string& v) { return replaceOnce(v, "\"version\":2", "\"version\":1"); },
       {"byte", "expected format version 2, found 1"}},
      {"WrongType",
       [](const std::string& v) { return replaceOnce(v, "{\"d\":2.5}", "{\"s\":\"2.5\"}"); },
       {"object ", "KyDbCircle", "field 8 (radius)", "byte", "expected a real number"}},
      {"PointOfTwo",
       [](const std::string& v) {
         return withObject(v, replaceOnce(kLine, "{\"p\":[1,1,0]}", "{\"p\":[1,1]}"));
       },
       {"KyDbLine F00", "field 8 (end)", "expected a point of 3 reals"}},
      {"UnknownClass",
       [](const std::string& v) {
         return withObject(v, replaceOnce(kLine, "KyDbLine", "KySpline"));
       },
       {"byte", "expected a known database class, found \"KySpline\""}},
      {"AbstractClass",
       [](const std::string& v) {
         return withObject(v, replaceOnce(kLine, "KyDbLine", "KyDbEntity"));
       },
       {"expected a known database class, found \"KyDbEntity\""}},
      {"DanglingHandle",
       [](const std::string& v) {
         // The colour's {"i" is part of the pattern because {"h":"0"} alone occurs three times in
         // the line. With it, only the linetype just before the colour matches.
         return withObject(v,
                           replaceOnce(kLine, "{\"h\":\"0\"},{\"i\"", "{\"h\":\"DEAD\"},{\"i\""));
       },
       {"KyDbLine F00", "field 3 (linetype)", "found DEAD, which names none"}},
      {"DuplicateHandle",
       [](const std::string& v) {
         // Handle 1 belongs to the block table, the first object of the sample, hence "object 0"
         // in the message.
         return withObject(v, replaceOnce(kLine, "\"handle\":\"F00\"", "\"handle\":\"1\""));
       },
       {"expected a handle used once, found 1 already used by object 0"}},
      {"OwnerDoesNotHoldIt",
       [](const std::string& v) {
         // Object 1 exists but does not list the line, so the handle resolves and only the
         // ownership check can refuse it.
         return withObject(v, replaceOnce(kLine, "\"owner\":\"0\"", "\"owner\":\"1\""));
       },
       {"KyDbLine F00", "expected its owner", "to hold it"}},
      {"OwnershipCycle",
       [](const std::string& v) {
         // Each dictionary owns the other and also lists it, so the check that an owner holds its
         // member passes for both. Only following the owners upwards shows that they never reach a
         // root. The expected "F0" fits whichever of the two is reported.
         return withObject(
             v,
             R"({"class":"KyDbDictionary","handle":"F01","owner":"F02","fields":[{"h":"0"},{"l":0},{"l":1},{"s":"a"},{"h":"F02"}]},)"
             "\n"
             R"({"class":"KyDbDictionary","handle":"F02","owner":"F01","fields":[{"h":"0"},{"l":0},{"l":1},{"s":"b"},{"h":"F01"}]})");
       },
       {"KyDbDictionary F0", "ownership cycle"}},
      {"DeepNesting",
       [deep](const std::string& v) {
         // The brackets are never closed. The reader has to stop with an ordinary error and not go
         // down one level for each of the 100000.
         return withObject(v, replaceOnce(kLine, "{\"p\":[1,1,0]}", deep));
       },
       {"KyDbLine F00", "expected"}},
      {"HugeCount",
       [](const std::string& v) { return replaceOnce(v, "{\"l\":11}", "{\"l\":2000000000}"); },
       {"KyDbPolyline", "(vertices)", "expected a count from 0 to 1048576, found 2000000000"}},
      {"CountBeyondTheData",
       [](const std::string& v) { return replaceOnce(v, "{\"l\":11}", "{\"l\":1000000}"); },
       {"KyDbPolyline", "expected a point of 2 reals, found the end of the fields"}},
      {"ExtraField",
       [](const std::string& v) {
         return withObject(v, replaceOnce(kLine, "[1,1,0]}]", "[1,1,0]},{\"b\":true}]"));
       },
       {"KyDbLine F00", "expected the end of the fields of KyDbLine, found more"}},
      {"BadUtf8InString",
       [](const std::string& v) { return replaceOnce(v, "\"1:1\"", "\"\xC3\x28\""); },
       {"byte ", "expected well-formed JSON"}},
      {"LayerTableHoldsALine",
       [](const std::string& v) {
         // The line names table 2 as its owner and the table lists the line, so both sides agree
         // and only the kind of the member is wrong.
         return listIn(withObject(v, replaceOnce(kLine, "\"owner\":\"0\"", "\"owner\":\"2\"")), "2",
                       "F00");
       },
       {"object 1 (KyDbLayerTable 2): expected records of its own kind, found", "KyDbLine F00"}},
      {"BlockHoldsALayer",
       [](const std::string& v) {
         // Raises the block's count from 7 to 8 and puts F01 before the first member, which again
         // leaves the kind of the member as the only error.
         return replaceOnce(withObject(v, layerF01("6", "STRAY")), R"({"l":7},{"h":"1A"})",
                            R"({"l":8},{"h":"F01"},{"h":"1A"})");
       },
       {"(KyDbBlockTableRecord 6): expected members of the kind it holds, found",
        "KyDbLayerTableRecord F01"}},
      {"DuplicateLayerName",
       [](const std::string& v) {
         // The sample's layer is called "Walls", so this also checks that names differing only in
         // case count as the same.
         return listIn(withObject(v, layerF01("2", "WALLS")), "2", "F01");
       },
       {"KyDbLayerTable 2", "expected names used once, found \"WALLS\" again"}},
      {"LayerNamesACircle",
       [](const std::string& v) {
         // The added object is number 35 because the sample's own objects are numbered 0 to 34.
         return withObject(
             v, replaceOnce(kLine, "{\"l\":0},{\"h\":\"0\"}", "{\"l\":0},{\"h\":\"1B\"}"));
       },
       {"object 35 (KyDbLine F00), field 2 (layer), byte",
        "expected a handle of a layer, found 1B, which names KyDbCircle 1B"}},
      {"LayerNamedBeforeItsObjectIsADictionary",
       [](const std::string& v) {
         // The dictionary comes after the line that names it, so its class is not yet known when
         // the line is read. The error must still point at the line's field.
         return withObject(
             v,
             replaceOnce(kLine, "{\"l\":0},{\"h\":\"0\"}", "{\"l\":0},{\"h\":\"F01\"}") + ",\n" +
                 R"({"class":"KyDbDictionary","handle":"F01","owner":"0","fields":[{"h":"0"},{"l":0},{"l":0}]})");
       },
       {"KyDbLine F00", "field 2 (layer)",
        "expected a handle of a layer, found F01, which names KyDbDictionary F01"}},
      {"LinetypeNamesALayer",
       [](const std::string& v) {
         return withObject(v, replaceOnce(kLine, "{\"h\":\"0\"},{\"i\"", "{\"h\":\"B\"},{\"i\""));
       },
       {"KyDbLine F00", "field 3 (linetype)",
        "expected a handle of a linetype, found B, which names KyDbLayerTableRecord B"}},
      {"ExtensionDictionaryNamesALine",
       [](const std::string& v) {
         return withObject(
             v, replaceOnce(kLine, "\"fields\":[{\"h\":\"0\"}", "\"fields\":[{\"h\":\"1A\"}"));
       },
       {"KyDbLine F00", "field 0 (extension dictionary)",
        "expected a handle of a dictionary, found 1A, which names KyDbLine 1A"}},
      {"BlockOfAReferenceNamesALayer",
       [](const std::string& v) {
         return replaceOnce(v, "{\"b\":true},{\"d\":1},{\"h\":\"18\"}",
                            "{\"b\":true},{\"d\":1},{\"h\":\"B\"}");
       },
       {"(KyDbBlockReference 22), field 7 (block)",
        "expected a handle of a block table record, found B, which names KyDbLayerTableRecord B"}},
      {"LinetypeOfALayerNamesACircle",
       [](const std::string& v) {
         return replaceOnce(v, "{\"i\":7},{\"h\":\"0\"}", "{\"i\":7},{\"h\":\"1B\"}");
       },
       {"(KyDbLayerTableRecord D), field 7 (linetype)",
        "expected a handle of a linetype, found 1B, which names KyDbCircle 1B"}},
      {"GroupMemberNamesALayer",
       [](const std::string& v) {
         // Field 3 is the count of members, so the first member is field 4.
         return withObject(
             v,
             R"({"class":"KyDbEntityGroup","handle":"F02","owner":"0","fields":[{"h":"0"},{"l":0},{"s":""},{"l":1},{"h":"B"}]})");
       },
       {"(KyDbEntityGroup F02), field 4 (members)",
        "expected a handle of an entity, found B, which names KyDbLayerTableRecord B"}},
      {"OwnerIsACircle",
       [](const std::string& v) {
         return withObject(v, replaceOnce(kLine, "\"owner\":\"0\"", "\"owner\":\"1B\""));
       },
       {"KyDbLine F00", "expected its owner", "KyDbCircle 1B", "to hold it"}},
      {"MissingRoot",
       [](const std::string& v) { return replaceOnce(v, ",\"continuous\"", ",\"continuousX\""); },
       {"byte", "expected the root \"continuous\", found \"continuousX\""}},
      {"RootOfTheWrongClass",
       [](const std::string& v) {
         // Handle 2 exists but names the layer table: a root must have the right class and not
         // just resolve.
         return replaceOnce(v, "\"blockTable\":\"1\"", "\"blockTable\":\"2\"");
       },
       {"roots (blockTable): expected a block table, found KyDbLayerTable 2"}},
  };
}

class DbBrokenFile : public DbFileTest, public ::testing::WithParamInterface<BrokenCase> {};

// Reads the broken text into the database that already holds the sample, so a refused read has
// something to damage. Status and message are checked first, then that the old drawing is still
// there in full.
TEST_P(DbBrokenFile, IsRefusedWithPositionAndExpectationAndChangesNothing) {
  const BrokenCase& c = GetParam();
  load(db, kSample);
  std::string valid = write(db);
  std::string broken = c.mutate(valid);
  ASSERT_NE(broken, "not unique") << "the case's mutation does not apply";
  std::wstring censusBefore = kydbCensusOf(db);
  // Kept to show that ids handed out before the failed read still name the same model space.
  KyDbObjectId ms = db->modelSpaceId();
  std::wstring err;
  Zelv::ErrorStatus es = db->readDwgBuffer(broken.data(), broken.size(), &err);
  // A case that expects success ends here, since its read has replaced the drawing and the checks
  // for an unchanged one no longer apply.
  if (c.expected.empty()) {
    EXPECT_EQ(es, Zelv::eOk) << narrow(err);
    return;
  }
  EXPECT_EQ(es, Zelv::eBadDwgFile);
  // Puts the whole message into the test report, where its wording can be read even when the test
  // passes.
  RecordProperty("message", narrow(err));
  for (const std::string& part : c.expected)
    EXPECT_NE(err.find(wide(part)), std::wstring::npos)
        << "missing \"" << part << "\" in: " << narrow(err);
  EXPECT_EQ(kydbCensusOf(db), censusBefore);
  EXPECT_EQ(db->modelSpaceId(), ms);
  EXPECT_TRUE(ms.isValid());
  EXPECT_EQ(write(db), valid);
}

INSTANTIATE_TEST_SUITE_P(Table, DbBrokenFile, ::testing::ValuesIn(brokenCases()), kytest::ByName());

TEST_F(DbFileTest, BadUtf8IsReportedWhereItIs) {
  std::string text = write(db);
  // The match starts at the opening quote, so adding 2 passes the quote and the asterisk and lands
  // on the M. The byte 0xFF occurs nowhere in well-formed UTF-8.
  size_t at = text.find("\"*Model_Space\"") + 2;
  text[at] = '\xFF';
  std::wstring err;
  EXPECT_EQ(db->readDwgBuffer(text.data(), text.size(), &err), Zelv::eBadDwgFile);
  // rfind with position 0 tests for a prefix: the message must begin with the exact offset of the
  // bad byte, not that of the string around it.
  EXPECT_EQ(err.rfind(L"byte " + std::to_wstring(at) + L": expected well-formed JSON", 0), 0u)
      << narrow(err);
}

TEST_F(DbFileTest, ReadingIsRefusedWhileAnObjectIsOpen) {
  std::string text = write(db);
  // Stays open until the test ends, and so throughout the read. The text itself is valid, which
  // leaves the open object as the only cause of the refusal.
  KyDbObjectPointer<KyDbBlockTableRecord> ms(db->modelSpaceId(), KyDb::kForRead);
  std::wstring err;
  EXPECT_EQ(db->readDwgBuffer(text.data(), text.size(), &err), Zelv::eInvalidOpenState);
  EXPECT_NE(err.find(L"is open"), std::wstring::npos);
}

// ---- Census ----------------------------------------------------------------------------------

TEST_F(DbFileTest, CensusIsTheSameForTheSameContentWhateverTheHandles) {
  load(db, kSample);
  const std::unique_ptr<KyDbDatabase> rehandled = kytest::readFixture(kRehandled);
  ASSERT_NE(rehandled, nullptr);
  KyDbDatabase* other = rehandled.get();
  // Makes sure the two fixtures really differ as text; otherwise the equal census below would show
  // nothing.
  EXPECT_NE(write(db), write(other));  // other handles, other order
  std::wstring a = kydbCensusOf(db);
  EXPECT_EQ(a, kydbCensusOf(other));
  // Through files too, as the host program reads them.
  std::string dir = ::testing::TempDir();
  std::string p1 = dir + "census_a.json", p2 = dir + "census_b.json";
  ASSERT_EQ(db->saveAs(wide(p1).c_str()), Zelv::eOk);
  ASSERT_EQ(other->saveAs(wide(p2).c_str()), Zelv::eOk);
  std::wstring c1, c2, err;
  // This form takes a path and does its own reading, so the results must match those taken from
  // the databases in memory.
  ASSERT_EQ(kydbCensus(wide(p1).c_str(), c1, &err), Zelv::eOk);
  ASSERT_EQ(kydbCensus(wide(p2).c_str(), c2, &err), Zelv::eOk);
  EXPECT_EQ(c1, a);
  EXPECT_EQ(c2, a);
  // What it shows: the sorted entities, attribute definitions in their order, the marker.
  EXPECT_NE(a.find(L"block \"DOOR\" origin (0.1,0.2,0)\n"
                   L"  KyDbAttributeDefinition layer=\"0\" tag \"WIDTH\""),
            std::wstring::npos)
      << narrow(a);
  EXPECT_NE(a.find(L"xdata KYAUTHENVIRON [1005 <anonymous block>]"), std::wstring::npos);
  EXPECT_NE(a.find(L"extension dictionary \"DATA\" \"ZELV_ENHANCEDBLOCK\""), std::wstring::npos);
  EXPECT_NE(a.find(L"anonymous blocks 1\n"), std::wstring::npos);
  EXPECT_NE(a.find(L"layer \"Walls\" on thawed locked color 7\n"), std::wstring::npos);
  EXPECT_TRUE(kytest::censusMatches(db, kSampleCensus));
  // A change of content shows.
  {
    // Locks the current layer of the second drawing. The scope closes the layer before the next
    // census, which must now differ from the one both drawings shared.
    KyDbObjectPointer<KyDbLayerTableRecord> l(other->clayer(), KyDb::kForWrite);
    l->setIsLocked(true);
  }
  EXPECT_NE(kydbCensusOf(other), a);
  std::remove(p1.c_str());
  std::remove(p2.c_str());
  // The file was removed just above, so the path form has to report it as missing.
  EXPECT_EQ(kydbCensus(wide(p1).c_str(), c1, &err), Zelv::eFileNotFound);
}

// The census rounds ordinary geometry to 1e-6 and prints every number in the shortest form that
// reads back: no value becomes "inf", a 300-digit integer or a zero it is not.
struct CensusNumberCase {
  const char* name;
  double value;  // a circle's centre x, and its radius when positive
  const char* text;
  bool exact;  // the text reads back as the value itself, not rounded
};

class CensusNumber : public DbFileTest, public ::testing::WithParamInterface<CensusNumberCase> {};

TEST_P(CensusNumber, ReadsBackAsTheValueItShows) {
  // Draws one circle with the value as centre x and, if it is positive, as radius too, so each
  // case checks the number in two places. Zero and negative values cannot serve as a radius here,
  // and 1 stands in for them.
  const CensusNumberCase& c = GetParam();
  const bool positive = c.value > 0;
  append(new KyDbCircle({c.value, 0, 0}, positive ? c.value : 1));
  std::wstring census = kydbCensusOf(db);
  // The whole line is compared, up to its line break, so extra digits after the expected text
  // would be noticed.
  const std::wstring line = L"KyDbCircle layer=\"0\" center (" + wide(c.text) + L",0,0) radius " +
                            (positive ? wide(c.text) : L"1") + L"\n";
  EXPECT_NE(census.find(line), std::wstring::npos) << narrow(census);
  if (c.exact) {
    // Checks the table itself: a case marked exact must carry a text that parses to the very same
    // double.
    EXPECT_EQ(std::strtod(c.text, nullptr), c.value);
  }
  // Saved and read back, the drawing shows the same.
  std::string text = write(db);
  KyDbDatabase back(false);
  std::wstring err;
  ASSERT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eOk) << narrow(err);
  EXPECT_EQ(kydbCensusOf(&back), census);
}

// The values lie on both sides of each limit. 1e303 times a million would overflow a double, while
// 1e302 times a million would not. 4e-7 would become 0 if rounded to 1e-6 and has to show as
// itself, while 1e-12 does count as 0. 1.0 / 3 gives 0.333333, and minus zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Table, CensusNumber,
    ::testing::Values(CensusNumberCase{"Huge", 1e303, "1e+303", true},
                      CensusNumberCase{"Large", 1e302, "1e+302", true},
                      CensusNumberCase{"BeyondMillionths", 12345678901.25, "12345678901.25", true},
                      CensusNumberCase{"Small", 4e-7, "4e-07", true},
                      CensusNumberCase{"Ordinary", 2.5, "2.5", true},
                      CensusNumberCase{"Rounded", 1.0 / 3, "0.333333", false},
                      CensusNumberCase{"NoiseRoundedAway", 2.0000000000004, "2", false},
                      CensusNumberCase{"LargeRounded", 123456.7890004, "123456.789", false},
                      CensusNumberCase{"BelowTolerance", 1e-12, "0", false},
                      CensusNumberCase{"NegativeZero", -0.0, "0", false},
                      CensusNumberCase{"NegativeHuge", -1e303, "-1e+303", true},
                      CensusNumberCase{"NegativeSmall", -4e-7, "-4e-07", true}),
    kytest::ByName());

}  // namespace
