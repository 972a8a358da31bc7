// A polyline's vertex widths: kept, refused when not finite, scaled with the polyline, undone,
// and filed so that drawings written before widths existed read as they are.
#include <gtest/gtest.h>

#include <string>

#include "drawing.h"
#include "host_session.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbundoctl.h"

namespace {

using kytest::narrow;

// Checks a polyline's vertex widths from setting them to reading them back from a file. The
// fixture's draw() puts one known polyline into model space and hands back only its id; widths()
// then opens that id afresh, so a test sees what the database holds and not what a pointer it
// still has says. An object opened for write therefore has to be closed before widths() is called,
// which is why the tests close pointers early or keep them in inner blocks.
class DbPolylineWidths : public HostSession {
 protected:
  // A polyline of three vertices in model space, the middle one with widths.
  KyDbObjectId draw(double start = 0.5, double end = 0.25) {
    // The three vertices cover three ways of giving widths: left out, given, and negative. The
    // first and the last are both expected to read back as 0/0.
    auto* pl = new KyDbPolyline();
    EXPECT_EQ(pl->addVertexAt(0, {0, 0}), Zelv::eOk);
    EXPECT_EQ(pl->addVertexAt(1, {2, 0}, 0, start, end), Zelv::eOk);
    EXPECT_EQ(pl->addVertexAt(2, {2, 2}, 0, -1, -1), Zelv::eOk);
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
    KyDbObjectId id;
    EXPECT_EQ(ms->appendKyDbEntity(id, pl), Zelv::eOk);
    // Appending leaves the new object open for write. It is closed here so that the caller can
    // open it again by id.
    pl->close();
    return id;
  }
  std::pair<double, double> widths(KyDbObjectId id, int i) {
    KyDbObjectPointer<KyDbPolyline> pl(id, KyDb::kForRead);
    // Neither start value is a width a test expects, so a getter that reports eOk without filling
    // its outputs still fails the comparison.
    double s = -9, e = -9;
    EXPECT_EQ(pl->getWidthsAt(i, s, e), Zelv::eOk);
    return {s, e};
  }
};

TEST_F(DbPolylineWidths, WidthsAreKeptPerVertexAndANegativeOneIsTheDefault) {
  const KyDbObjectId id = draw();
  EXPECT_EQ(widths(id, 0), std::make_pair(0.0, 0.0));
  EXPECT_EQ(widths(id, 1), std::make_pair(0.5, 0.25));
  EXPECT_EQ(widths(id, 2), std::make_pair(0.0, 0.0));
  KyDbObjectPointer<KyDbPolyline> pl(id, KyDb::kForWrite);
  struct Case {
    const char* what;
    int index;
    double start, end;
    Zelv::ErrorStatus status;
  };
  const Case cases[] = {
      {"an index past the vertices", 3, 1, 1, Zelv::eInvalidIndex},
      {"a negative index", -1, 1, 1, Zelv::eInvalidIndex},
      {"a start width not finite", 1, INFINITY, 1, Zelv::eInvalidInput},
      {"an end width not a number", 1, 1, NAN, Zelv::eInvalidInput},
  };
  // Vertex 1 is read again after each refusal. In the NAN case the start width of 1 is valid by
  // itself, so storing it before checking the end would show up as 1/0.25.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pl->setWidthsAt(c.index, c.start, c.end), c.status);
    double s = 0, e = 0;
    EXPECT_EQ(pl->getWidthsAt(1, s, e), Zelv::eOk);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(0.5, 0.25));
  }
  // A width that is not finite refuses the whole insertion, so the count stays at three and the
  // vertex indices used below do not shift.
  EXPECT_EQ(pl->addVertexAt(0, {9, 9}, 0, NAN, 0), Zelv::eInvalidInput);
  EXPECT_EQ(pl->numVerts(), 3);
  // -3 is negative but finite, so the call succeeds: the start becomes 1 and the end falls back to
  // 0.
  EXPECT_EQ(pl->setWidthsAt(0, 1, -3), Zelv::eOk);
  pl.close();
  EXPECT_EQ(widths(id, 0), std::make_pair(1.0, 0.0));
}

TEST_F(DbPolylineWidths, WidthsScaleWithThePolylineAndShowInItsDigest) {
  const KyDbObjectId id = draw();
  {
    // The inner block ends the open for write before widths() opens the same polyline for read.
    KyDbObjectPointer<KyDbPolyline> pl(id, KyDb::kForWrite);
    ASSERT_EQ(pl->transformBy(KyGeMatrix3d::scaling(4, KyGePoint3d(0, 0, 0))), Zelv::eOk);
  }
  // Scaling by 4 about the origin takes the widths 0.5/0.25 to 2/1 and moves the vertex from (2,0)
  // to (8,0), which is the pair the digest is searched for.
  EXPECT_EQ(widths(id, 1), std::make_pair(2.0, 1.0));
  KyDbObjectPointer<KyDbPolyline> pl(id, KyDb::kForRead);
  EXPECT_NE(pl->describeGeometry().find(L"(8,0) width 2/1"), std::wstring::npos)
      << narrow(pl->describeGeometry());
  // A vertex whose widths are both 0 gets no width text in the digest.
  EXPECT_EQ(pl->describeGeometry().find(L"(0,0) width"), std::wstring::npos);
}

TEST_F(DbPolylineWidths, ChangedWidthsAreUndoneAndRedone) {
  const KyDbObjectId id = draw();
  KyDbUndoController* undo = kydbHostUndoController(db());
  ASSERT_EQ(undo->beginGroup(L"WIDTHS"), Zelv::eOk);
  {
    // The polyline is changed and closed while the group is still open, so the change belongs to
    // the group that is undone as one step.
    KyDbObjectPointer<KyDbPolyline> pl(id, KyDb::kForWrite);
    ASSERT_EQ(pl->setWidthsAt(1, 3, 4), Zelv::eOk);
  }
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  ASSERT_EQ(undo->undoGroups(1), 1);
  EXPECT_EQ(widths(id, 1), std::make_pair(0.5, 0.25));
  ASSERT_EQ(undo->redoGroups(1), 1);
  EXPECT_EQ(widths(id, 1), std::make_pair(3.0, 4.0));
}

// Widths travel through a file; a polyline without widths files exactly as before, so drawings
// written before widths existed (the fixture) read and write back the same.
TEST_F(DbPolylineWidths, WidthsTravelThroughFilesAndOldFilesReadAsTheyAre) {
  const KyDbObjectId id = draw();
  const std::unique_ptr<KyDbDatabase> back = kytest::readBack(db());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(kydbCensusOf(back.get()), kydbCensusOf(db()));
  // Equal censuses alone would also pass if the census left widths out, so the text is looked for
  // as well.
  EXPECT_NE(kydbCensusOf(back.get()).find(L"width 0.5/0.25"), std::wstring::npos);

  {
    // Vertex 1 is the only one with widths, so zeroing it makes this a polyline without any.
    KyDbObjectPointer<KyDbPolyline> pl(id, KyDb::kForWrite);
    ASSERT_EQ(pl->setWidthsAt(1, 0, 0), Zelv::eOk);
  }
  const std::string plain = kytest::fileText(db());
  const size_t at = plain.find("\"class\":\"KyDbPolyline\"");
  ASSERT_NE(at, std::string::npos);
  // The cut stops just before the closing "}]}", so the last field lacks its brace; lastVertex
  // below is written without one to match.
  const std::string fields = plain.substr(at, plain.find("}]}", at) - at);
  // Three vertices, each a point and a bulge, and nothing after them.
  EXPECT_NE(fields.find("{\"l\":3},{\"q\":[0,0]},{\"d\":0},{\"q\":[2,0]},{\"d\":0},{\"q\":[2,2]},"
                        "{\"d\":0"),
            std::string::npos)
      << fields;
  const std::string lastVertex = "{\"q\":[2,2]},{\"d\":0";
  // The last match has to end exactly where the fields end, which proves that no width list
  // follows the last bulge.
  EXPECT_EQ(fields.rfind(lastVertex), fields.size() - lastVertex.size()) << fields;

  const std::unique_ptr<KyDbDatabase> old = kytest::readFixture("host/data/sample.dwg");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(kytest::fileText(old.get()), kytest::slurp(kytest::testFile("host/data/sample.dwg")));
}

// A file whose widths do not match its vertices, or are negative, is refused saying so.
TEST_F(DbPolylineWidths, AFileWithWidthsNoPolylineHasIsRefused) {
  draw();
  const std::string good = kytest::fileText(db());
  struct Case {
    const char* what;
    std::string from, to;
  };
  // The second pattern is the width count followed by both widths of vertex 0 and the start of
  // vertex 1. The vertex list also begins with a count of 3, but a point follows it there, so only
  // the width list matches.
  const Case cases[] = {
      {"a negative width", "{\"d\":0.5},{\"d\":0.25}", "{\"d\":-0.5},{\"d\":0.25}"},
      {"fewer widths than vertices", "{\"l\":3},{\"d\":0},{\"d\":0},{\"d\":0.5}",
       "{\"l\":2},{\"d\":0},{\"d\":0},{\"d\":0.5}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = good;
    const size_t at = text.find(c.from);
    // Without this check a change in the file format would leave nothing to replace, and the case
    // would no longer test a damaged width list.
    ASSERT_NE(at, std::string::npos) << good;
    text.replace(at, c.from.size(), c.to);
    KyDbDatabase bad(false);
    std::wstring error;
    EXPECT_EQ(bad.readDwgBuffer(text.data(), text.size(), &error), Zelv::eBadDwgFile);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
