// The drawing the edit tests share and the module entries they drive an edit through: three
// lines in model space (on a frozen and off layer, a locked layer and "0") with set extents, and
// a block X of two lines with a description, extended data and extension-dictionary entries.
#pragma once

#include <algorithm>
#include <cwchar>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ky/kydbdict.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kyedframe.h"
#include "kyhost/kyedframectl.h"

#include "editor/events/KyAeEditReactor.h"
#include "KyAeResIds.h"
#include "drawing.h"
#include "kytestsysvars.h"
#include "module_test_support.h"

class EditFixture : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
    layerA_ = kytest::addLayer(db(), L"A", {.frozen = true, .off = true});
    layerB_ = kytest::addLayer(db(), L"B", {.locked = true});
    const KyDbObjectId ms = db()->modelSpaceId();
    drawing_ = {kytest::addLine(ms, {0, 0, 0}, {1, 0, 0}, L"A"),
                kytest::addLine(ms, {0, 1, 0}, {1, 1, 0}, L"B"),
                kytest::addLine(ms, {0, 2, 0}, {1, 2, 0})};
    setExtents({0, 0, 0}, {10, 10, 0});
    x_ = kytest::addBlock(db(), L"X");
    kytest::addLine(x_, {5, 5, 0}, {6, 5, 0});
    kytest::addLine(x_, {5, 6, 0}, {6, 6, 0});
    {
      KyDbObjectPointer<KyDbBlockTableRecord> rec(x_, KyDb::kForWrite);
      ASSERT_EQ(rec.openStatus(), Zelv::eOk);
      rec->setComments(L"X-desc");
    }
    ASSERT_EQ(kydbRegApp(L"APP1"), Zelv::eOk);
    kytest::setXData(x_, {{1001, L"APP1"}, {1000, L"x-data"}});
  }

  // An edit listener registered through the module's exports for the length of a command.
  class Listening {
   public:
    explicit Listening(KyAeEditReactor* r) : r_(r), added_(addListener(r)) {}
    ~Listening() {
      if (added_) removeListener(r_);
    }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
    explicit operator bool() const { return added_; }

   private:
    KyAeEditReactor* r_;
    bool added_ = false;
  };
  // -BEDIT with the name typed at its prompt (an empty answer asks again, and is cancelled);
  // opened for block editing first when the drawing is to close after the edit. 1 when the
  // editor came up.
  int beginEdit(const wchar_t* name, bool closeAfter = false) {
    if (closeAfter) kyedHostOpenForBlockEditing(doc());
    const std::wstring typed = name ? name : L"";
    type(L"-BEDIT\n" + typed + (typed.empty() ? L"\n^C\n" : L"\n"));
    return inEditor() ? 1 : 0;
  }
  // BCLOSE with the answer to its save question; 1 when the listeners heard the edit end and
  // the editor went away. The host asks only after a change it recorded; the tests' own writes
  // are not recorded, so a leave with save marks the block modified first, as the host's watch
  // would.
  int endEdit(bool save) {
    struct Heard : KyAeEditReactor {
      void editEnded(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) override { ended = true; }
      bool ended = false;
    } heard;
    Listening listening(&heard);
    if (!listening) return -1;
    if (save) {
      EXPECT_EQ(kyedSetBlockEditMode(kyedGetBlockEditMode() | 4), Zelv::eOk);
    }
    const bool asks = (kyedGetBlockEditMode() & 4) != 0;
    type(std::wstring(L"BCLOSE\n") + (asks ? (save ? L"_Save\n" : L"_Discard\n") : L""));
    return heard.ended && !inEditor() ? 1 : 0;
  }
  // BSAVE, or BSAVEAS under the name: agreeing to redefine a block that exists, and cancelling
  // the question asked again after a name it refuses (the drawing's own spaces, anonymous and
  // other drawings' blocks). 1 when a save was announced to the listeners and did not fail.
  int saveBlock(const wchar_t* name = nullptr) {
    struct Heard : KyAeEditReactor {
      bool saveWillStart(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) override {
        started = true;
        return true;
      }
      bool started = false;
    } heard;
    Listening listening(&heard);
    if (!listening) return -1;
    const size_t m = mark();
    if (!name)
      type(L"BSAVE\n");
    else
      type(L"BSAVEAS\n" + std::wstring(name) + L"\n" +
           (name[0] == L'*' || std::wcschr(name, L'|')
                ? L"^C\n"
                : (kytest::blockNamed(db(), name).isNull() ? L"" : L"_Yes\n")));
    const bool failed = since(m).find(res(KyAeRes::kStrSaveFailed)) != std::wstring::npos;
    return heard.started && !failed ? 1 : 0;
  }
  // SAVEAS into a file of its own while an editor listener, told after the module, looks at the
  // drawing as the host writes it. True when the write began; the file is removed again.
  bool saveDrawing(const std::function<void()>& atWrite) {
    struct Watch : KyEditorReactor {
      std::function<void()> look;
      bool began = false;
      void beginSave(KyDbDatabase*, const wchar_t*) override {
        began = true;
        look();
      }
    } watch;
    watch.look = atWrite;
    const std::filesystem::path file = scratch().file("edit-save.dwg");
    kyedEditor()->addReactor(&watch);
    type(L"SAVEAS\n" + file.wstring() + L"\n");
    kyedEditor()->removeReactor(&watch);
    std::filesystem::remove(file);
    return watch.began;
  }
  static bool inEditor() { return shortVar(L"BLOCKEDITOR") == 1; }
  static KyAeTestEditFacts facts() {
    const KyAeTestEditFacts f = editFacts();
    EXPECT_TRUE(f.found) << "no edit state";
    return f;
  }

  // The groups after the application name, as "code:text" lines; empty when none.
  static std::vector<std::wstring> xdataOf(KyDbObjectId id, const wchar_t* app) {
    std::vector<std::wstring> out;
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForRead, true);
    if (obj.openStatus() != Zelv::eOk) return out;
    KyResBuf* rb = obj->xData(app);
    for (KyResBuf* p = rb ? rb->rbnext : nullptr; p; p = p->rbnext)
      out.push_back(std::to_wstring(p->restype) + L":" +
                    (p->restype >= 1000 && p->restype <= 1005 && p->resval.rstring
                         ? std::wstring(p->resval.rstring)
                         : std::wstring()));
    if (rb) kyutRelRb(rb);
    return out;
  }
  static std::set<std::wstring> keysOf(KyDbObjectId record) {
    std::set<std::wstring> keys;
    for (const auto& e : kytest::extensionEntries(record)) keys.insert(e.first);
    return keys;
  }
  // The start points of the record's live lines, sorted: the content, whatever the ids.
  static std::vector<std::wstring> contentOf(KyDbObjectId record) {
    std::vector<std::wstring> out;
    for (const KyDbObjectId& id : kytest::entitiesOf(record)) {
      KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
      if (ent.openStatus() != Zelv::eOk) continue;
      if (auto* line = KyDbLine::cast(ent.object()))
        out.push_back(L"line " + std::to_wstring(line->startPoint().x) + L"," +
                      std::to_wstring(line->startPoint().y));
      else
        out.push_back(ent->isA()->name());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::wstring comments(KyDbObjectId record) {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(record, KyDb::kForRead, true);
    return rec.openStatus() == Zelv::eOk ? rec->comments() : L"<none>";
  }
  void setExtents(KyGePoint3d lo, KyGePoint3d hi) {
    db()->setHeaderVar(L"EXTMIN", KyHostValue(lo));
    db()->setHeaderVar(L"EXTMAX", KyHostValue(hi));
  }
  std::pair<KyGePoint3d, KyGePoint3d> extents() {
    KyHostValue a, b;
    db()->getHeaderVar(L"EXTMIN", a);
    db()->getHeaderVar(L"EXTMAX", b);
    const auto* pa = std::get_if<KyGePoint3d>(&a);
    const auto* pb = std::get_if<KyGePoint3d>(&b);
    return {pa ? *pa : KyGePoint3d{-99, -99, -99}, pb ? *pb : KyGePoint3d{-99, -99, -99}};
  }
  // Every live anonymous record of the block table.
  std::vector<KyDbObjectId> liveAnonymous() {
    std::vector<KyDbObjectId> out;
    for (const KyDbObjectId& id : kytest::blockRecords(db(), false))
      if (kytest::isAnonymousRecord(id)) out.push_back(id);
    return out;
  }
  static std::wstring pt(const KyGePoint3d& p) {
    return std::to_wstring(p.x) + L"," + std::to_wstring(p.y) + L"," + std::to_wstring(p.z);
  }

  KyDbObjectId layerA_, layerB_, x_;
  std::vector<KyDbObjectId> drawing_;
};
