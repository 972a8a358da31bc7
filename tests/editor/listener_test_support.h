// What the listener tests of the loaded module and of the core share: a listener that writes
// every event it hears to a shared log, and block elements whose notifications the event log
// shows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ky/kydbdyn.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhost.h"

#include "editor/events/KyAeEditReactor.h"

using ListenerLog = std::vector<std::string>;

// Writes every event to a shared log as "tag:event" and keeps what the last event carried.
class Recorder : public KyAeEditReactor {
 public:
  Recorder(std::string tag, ListenerLog& log) : tag_(std::move(tag)), log_(log) {}
  void editWillBegin(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editWillBegin", b, s, e);
  }
  void editBegun(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editBegun", b, s, e);
  }
  void editBeginAborted(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editBeginAborted", b, s, e);
  }
  void editWillEnd(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editWillEnd", b, s, e);
  }
  void editEnded(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editEnded", b, s, e);
  }
  void editEndAborted(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editEndAborted", b, s, e);
  }
  bool saveWillStart(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("saveWillStart", b, s, e);
    return agrees;
  }
  void saveEnded(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("saveEnded", b, s, e);
  }
  void saveAborted(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("saveAborted", b, s, e);
  }

  bool agrees = true;
  // Called after each event is written, with the listener itself.
  std::function<void(Recorder*)> onEvent;
  KyDbObjectId lastBlock, lastSpace;
  KyAeEnvironment* lastEnvironment = nullptr;

 private:
  void note(const char* event, KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) {
    log_.push_back(tag_ + ":" + event);
    lastBlock = b;
    lastSpace = s;
    lastEnvironment = e;
    if (onEvent) onEvent(this);
  }
  std::string tag_;
  ListenerLog& log_;
};

// What two listeners registered in this order hear of the events one listener hears.
inline ListenerLog inListOrder(const ListenerLog& events) {
  ListenerLog ordered;
  for (const std::string& e : events) {
    ordered.push_back("1:" + e);
    ordered.push_back("2:" + e);
  }
  return ordered;
}

// An element with its authoring entity in the record.
inline KyDbObjectId addElement(KyDbDatabase* db, KyDbObjectId into) {
  auto* el = new KyDbBlockElement();
  KyDbObjectId id;
  EXPECT_EQ(db->addKyDbObject(id, el), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(into, KyDb::kForWrite);
    EXPECT_TRUE(el->createElementEntity(rec));
  }
  el->close();
  return id;
}

// The element notifications of the event log since a mark.
inline std::vector<std::wstring> elementEvents(size_t since) {
  std::vector<std::wstring> out;
  for (const std::wstring& line : KyHostEventLog::get().since(since))
    if (line.rfind(L"element ", 0) == 0) out.push_back(line);
  return out;
}
