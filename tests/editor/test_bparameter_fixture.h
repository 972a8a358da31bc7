// What the BPARAMETER tests share: a drawing with block DOOR (one line) open in the block
// editor, and the graph lines of the census (`zelv --census`) of a record.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kyhost/kydbcensus.h"
#include "kyhost/kydbdynctl.h"

#include "drawing.h"
#include "host_session.h"
#include "kydigest.h"
#include "module_test_support.h"

namespace bparam {

// The census lines of the record's graph (its "graph", "node" and "connection" lines), without
// their indent.
inline std::vector<std::wstring> graphLinesOf(const std::wstring& census,
                                              const std::wstring& block) {
  std::vector<std::wstring> lines;
  std::wistringstream in(census);
  std::wstring line;
  bool inBlock = false;
  const std::wstring head = L"block \"" + block + L"\"";
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != L' ') inBlock = line == head || line.rfind(head + L" ", 0) == 0;
    if (!inBlock) continue;
    for (const wchar_t* kind : {L"  graph ", L"  node ", L"  connection "})
      if (line.rfind(kind, 0) == 0) lines.push_back(line.substr(2));
  }
  return lines;
}

class Session : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
    door_ = kytest::addBlock(db(), L"DOOR");
    kytest::addLine(door_, {0, 0, 0}, {1, 0, 0});
    type(L"-BEDIT\nDOOR\n");
    ASSERT_TRUE(editFacts().editing);
  }

  std::wstring census() const { return kydbCensusOf(db()); }
  // The graph of the edited content, which lives in model space while the editor is open.
  std::vector<std::wstring> editedGraph() const { return graphLinesOf(census(), L"*Model_Space"); }
  std::vector<std::wstring> graphOf(const std::wstring& block) const {
    return graphLinesOf(census(), block);
  }

  KyDbObjectId door_;
};

}  // namespace bparam
