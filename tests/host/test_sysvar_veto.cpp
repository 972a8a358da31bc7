// An editor reactor's veto of a system-variable change: the write is refused and says so to the
// caller, SETVAR ends without asking again, and an undo putting the variable back is never
// refused.
#include <string>
#include <vector>

#include "host_session.h"
#include "ky/kyed.h"
#include "kyhost/kyedctl.h"
#include "kytestsysvars.h"

namespace {

class Vetoer : public KyEditorReactor {
 public:
  void sysVarWillChange(const wchar_t* name) override {
    if (refusing && std::wstring(name) == L"TILEMODE") answers.push_back(veto());
  }
  void sysVarChanged(const wchar_t* name, bool ok) override {
    if (std::wstring(name) == L"TILEMODE") changed.push_back(ok);
  }
  bool refusing = true;
  std::vector<bool> answers, changed;
};

class SysVarVeto : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    kyedEditor()->addReactor(&vetoer_);
  }
  void TearDown() override {
    kyedEditor()->removeReactor(&vetoer_);
    HostSession::TearDown();
  }
  Vetoer vetoer_;
};

TEST_F(SysVarVeto, AVetoedWriteChangesNothingAndIsToldAsFailed) {
  KyResBuf rb;
  rb.restype = KyRb::kShort;
  rb.resval.rint = 0;
  EXPECT_EQ(kyedSetVar(L"TILEMODE", &rb), KyRt::kError);
  EXPECT_TRUE(kyedHostSysVarVetoed());
  EXPECT_EQ(shortVar(L"TILEMODE"), 1);
  EXPECT_EQ(vetoer_.answers, std::vector<bool>{true});
  EXPECT_EQ(vetoer_.changed, std::vector<bool>{false});
  // A veto holds for its own write only.
  vetoer_.refusing = false;
  EXPECT_EQ(kyedSetVar(L"TILEMODE", &rb), KyRt::kNorm);
  EXPECT_FALSE(kyedHostSysVarVetoed());
  EXPECT_EQ(shortVar(L"TILEMODE"), 0);
  // Outside a notification a veto refuses nothing.
  struct Outside : KyEditorReactor {
    bool tryVeto() { return veto(); }
  } outside;
  EXPECT_FALSE(outside.tryVeto());
}

// The reactor has said why; SETVAR asks nothing more, so the next line of a script is a command.
TEST_F(SysVarVeto, SetvarEndsAfterAVeto) {
  const size_t m = mark();
  type(L"SETVAR\nTILEMODE\n0\nCIRCLE 0,0 1\n");
  EXPECT_EQ(shortVar(L"TILEMODE"), 1);
  EXPECT_EQ(since(m).find(L"was not changed"), std::wstring::npos) << kyutToUtf8(since(m));
  EXPECT_NE(since(m).find(L"Command: CIRCLE"), std::wstring::npos) << kyutToUtf8(since(m));
}

TEST_F(SysVarVeto, AnUndoPuttingTheVariableBackIsNotRefused) {
  vetoer_.refusing = false;
  type(L"SETVAR\nTILEMODE\n0\n");
  ASSERT_EQ(shortVar(L"TILEMODE"), 0);
  vetoer_.refusing = true;
  type(L"U\n");
  EXPECT_EQ(shortVar(L"TILEMODE"), 1);
  EXPECT_EQ(vetoer_.answers, std::vector<bool>{false});
}

}  // namespace
