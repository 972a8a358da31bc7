// The host questions every room of the module asks: system variables read by type (a string
// the host hands over is freed whatever type was asked for) and names compared under the
// host's case rule, which folds ASCII letters only.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ky/kyed.h"

#include "editor/util/KyAeUtilHost.h"
#include "host_session.h"

using KyAeUtil::readVarAs;
using KyAeUtil::sameNoCase;

class UtilHost : public HostSession {};

TEST_F(UtilHost, SystemVariablesAnswerOnlyTheTypeTheHostGivesThem) {
  EXPECT_EQ(kyAeCurrentDocument(), doc());
  EXPECT_EQ(KyAeUtil::workingDb(), db());

  KyResBuf on;
  on.restype = KyRb::kShort;
  on.resval.rint = 1;
  ASSERT_EQ(kyedSetVar(L"ORTHOMODE", &on), KyRt::kNorm);
  KyResBuf point;
  point.restype = KyRb::kPoint3d;
  point.resval.rpoint[0] = 1;
  point.resval.rpoint[1] = 2;
  point.resval.rpoint[2] = 3;
  ASSERT_EQ(kyedSetVar(L"LASTPOINT", &point), KyRt::kNorm);
  EXPECT_EQ(readVarAs<short>(L"ORTHOMODE"), std::optional<short>(1));
  EXPECT_EQ(readVarAs<std::wstring>(L"CLAYER"), std::optional<std::wstring>(L"0"));
  EXPECT_EQ(readVarAs<double>(L"DIMLFAC"), std::optional<double>(1.0));
  const std::optional<KyGePoint3d> last = readVarAs<KyGePoint3d>(L"LASTPOINT");
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(*last, KyGePoint3d(1, 2, 3));

  // Asked as another type, a string variable answers nothing and its text is not leaked.
  EXPECT_FALSE(readVarAs<short>(L"CLAYER").has_value());
  EXPECT_FALSE(readVarAs<std::wstring>(L"ORTHOMODE").has_value());
  EXPECT_FALSE(readVarAs<short>(L"NOSUCHVARIABLE").has_value());
}

TEST_F(UtilHost, NamesCompareByTheHostsCaseRule) {
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  } rows[] = {
      {L"*model_space", L"*Model_Space", true},
      {L"Door", L"DOOR", true},
      {L"Door", L"Doors", false},
      {L"\u00c4rger", L"\u00e4rger", false},  // only ASCII letters fold
      {L"", L"", true},
      {nullptr, L"", false},
      {L"", nullptr, false},
      {nullptr, nullptr, false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(sameNoCase(r.a, r.b), r.same)
        << (r.a ? r.a : L"(null)") << " / " << (r.b ? r.b : L"(null)");
}
