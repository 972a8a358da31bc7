// A small drawing and command line for the input tests: entities by handle with their first
// point, erased and locked-layer states, and a transcript of what the requests wrote.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "ky/kyedinput.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhost.h"
#include "kyhost/kytranscript.h"
#include "fresh_host.h"

// Names for table cases that a test list can show: letters and digits kept, the rest as "_".
inline std::string caseName(const std::wstring& text) {
  std::string s;
  for (wchar_t c : text)
    s += ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))
             ? static_cast<char>(c)
             : '_';
  return s;
}

class TestInputEnv : public KyEdInputEnv {
 public:
  struct Entity {
    std::uint64_t handle;
    double point[3];
    bool erased = false;
    bool locked = false;
    bool inCurrentSpace = true;
  };

  KyEdInputStream in{nullptr};
  std::vector<std::wstring> lines;  // "P:prompt", "E:echo", "M:message", "O:output"
  short err = 0;
  bool haveLast = false;
  double last[3] = {0, 0, 0};
  std::deque<Entity> entities;  // stable addresses: an entity's address is its id
  std::wstring command = L"TESTCMD";

  KyDbObjectId add(std::uint64_t handle, double x, double y, bool locked = false) {
    entities.push_back({handle, {x, y, 0}, false, locked});
    return idOf(entities.back());
  }
  static KyDbObjectId idOf(Entity& e) { return KyDbObjectId(reinterpret_cast<KyDbStub*>(&e)); }
  // Entity names: the stub in the first word, 0 in the second.
  static KyDbObjectId idOf(const KyEName e) {
    return KyDbObjectId(e[1] == 0 ? reinterpret_cast<KyDbStub*>(e[0]) : nullptr);
  }
  static void nameOf(KyDbObjectId id, KyEName e) {
    e[0] = reinterpret_cast<std::intptr_t>(id.stub());
    e[1] = 0;
  }
  static Entity* of(KyDbObjectId id) { return reinterpret_cast<Entity*>(id.stub()); }

  KyEdInputStream* stream() override { return &in; }
  void write(int kind, const std::wstring& text) override {
    static const wchar_t* tag[] = {L"O:", L"P:", L"E:", L"M:"};
    lines.push_back(tag[kind] + text);
  }
  std::wstring commandName() override { return command; }
  void setErrnoValue(short v) override { err = v; }
  bool lastPoint(double pt[3]) override {
    for (int i = 0; i < 3; ++i) pt[i] = last[i];
    return haveLast;
  }
  void setLastPoint(const double pt[3]) override {
    for (int i = 0; i < 3; ++i) last[i] = pt[i];
    haveLast = true;
  }
  bool entityByHandle(std::uint64_t handle, KyDbObjectId& id) override {
    for (Entity& e : entities)
      if (e.handle == handle && !e.erased) {
        id = idOf(e);
        return true;
      }
    return false;
  }
  bool entityAlive(KyDbObjectId id) override { return !of(id)->erased; }
  bool entityFromName(const KyEName e, KyDbObjectId& id) override {
    for (Entity& ent : entities)
      if (e[1] == 0 && e[0] == reinterpret_cast<std::intptr_t>(&ent)) {
        id = idOf(ent);
        return true;
      }
    return false;
  }
  bool entityPoint(KyDbObjectId id, double pt[3]) override {
    for (int i = 0; i < 3; ++i) pt[i] = of(id)->point[i];
    return true;
  }
  bool onLockedLayer(KyDbObjectId id) override { return of(id)->locked; }
  bool inCurrentSpace(KyDbObjectId id) override { return of(id)->inCurrentSpace; }
  std::vector<KyDbObjectId> selectableEntities() override {
    std::vector<KyDbObjectId> v;
    for (Entity& e : entities)
      if (!e.erased && e.inCurrentSpace) v.push_back(idOf(e));
    return v;
  }
  std::vector<std::wstring> transparentRuns;  // "ZOOM" is the one transparent command here
  bool runTransparent(const std::wstring& token) override {
    if (token != L"'ZOOM") return false;
    transparentRuns.push_back(token);
    return true;
  }
  KyDbObjectId lastEntity() override {
    for (auto it = entities.rbegin(); it != entities.rend(); ++it)
      if (!it->erased && it->inCurrentSpace) return idOf(*it);
    return KyDbObjectId::kNull;
  }
};

// A fresh host per test with the requests bound to a TestInputEnv.
class InputTest : public FreshHost {
 protected:
  TestInputEnv env;
  void SetUp() override {
    FreshHost::SetUp();
    kyedHostSetInputEnv(&env);
  }
  void type(const std::wstring& text) { env.in.typeText(text); }
  // The lines the requests wrote, of the given kinds ("PEMO" for all).
  std::vector<std::wstring> lines(const std::wstring& kinds = L"PEMO") const {
    std::vector<std::wstring> v;
    for (const auto& l : env.lines)
      if (kinds.find(l[0]) != std::wstring::npos) v.push_back(l);
    return v;
  }
  int count(const std::wstring& line) const {
    return static_cast<int>(std::count(env.lines.begin(), env.lines.end(), line));
  }
  // Takes the exhaustion diagnostics out and answers their texts.
  std::vector<std::wstring> takeExhausted() { return takeEach(KyDiag::kInputExhausted); }
};
