// Temporary files of saves that did not finish: the next save of the same target removes those
// of processes that are gone and nothing else.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db_fixture.h"

namespace {

namespace fs = std::filesystem;

// A process number that names no process: a child that has exited and been reaped.
pid_t deadPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// A child that waits until it is killed, for a save in progress elsewhere.
class LiveChild {
 public:
  LiveChild() : pid_(::fork()) {
    if (pid_ == 0)
      for (;;) ::pause();
  }
  ~LiveChild() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  LiveChild(const LiveChild&) = delete;
  LiveChild& operator=(const LiveChild&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

class DbSaveLeftovers : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    append(new KyDbLine({0, 0, 0}, {1, 1, 0}));
  }
  std::string save() {
    std::wstring err;
    EXPECT_EQ(db->saveAs(kyutFromUtf8(target.string()).c_str(), &err), Zelv::eOk) << narrow(err);
    return kytest::fileText(db);
  }
  static std::string tmp(const std::string& base, pid_t pid) {
    return base + ".tmp" + std::to_string(pid);
  }

  kytest::ScratchDir dir{"leftovers"};
  fs::path target = dir.file("plan.dwg");
};

TEST_F(DbSaveLeftovers, NextSaveRemovesOnlyRegularFilesOfGoneProcessesNamedAfterTheTarget) {
  LiveChild running;
  const pid_t dead = deadPid(), deadToo = deadPid(), deadAlso = deadPid();
  fs::path elsewhere = dir.file("elsewhere.txt");
  kytest::spit(elsewhere.string(), "not a drawing");
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {tmp("plan.dwg", dead), true},                    // a killed save of the target
      {tmp("plan.dwg", running.pid()), false},          // a save that still runs
      {tmp("plan.dwg", 1), false},                      // a process that runs, not ours
      {tmp("plan.dwg", dead) + "x", false},             // resembles the name only
      {"plan.dwg.tmp0" + std::to_string(dead), false},  // not as a save writes it
      {"plan.dwg.tmp", false},                          // no process
      {"plan.dwg.tmp99999999999", false},               // no process number
      {tmp("plan.dwg.bak", dead), false},               // another target's
      {tmp("xplan.dwg", dead), false},                  // another target's
      {tmp("plan", dead), false},                       // another target's
  };
  for (const Case& c : cases) kytest::spit(dir.file(c.name).string(), "partial " + c.name);
  // Of a gone process but not a file of its own: a folder, and a link to another file.
  fs::create_directory(dir.file(tmp("plan.dwg", deadToo)));
  fs::create_symlink(elsewhere, dir.file(tmp("plan.dwg", deadAlso)));
  kytest::spit(target.string(), "previous");

  const std::string text = save();

  EXPECT_EQ(kytest::slurp(target.string()), text);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.file(c.name)), !c.removed) << c.name;
  for (const Case& c : cases) {
    if (!c.removed) {
      EXPECT_EQ(kytest::slurp(dir.file(c.name).string()), "partial " + c.name);
    }
  }
  EXPECT_TRUE(fs::is_directory(dir.file(tmp("plan.dwg", deadToo))));
  EXPECT_TRUE(fs::is_symlink(dir.file(tmp("plan.dwg", deadAlso))));
  EXPECT_EQ(kytest::slurp(elsewhere.string()), "not a drawing");
  // Nothing of this process's save is left either.
  EXPECT_FALSE(fs::exists(dir.file(tmp("plan.dwg", ::getpid()))));
}

// What stands under this process's own temporary name is a leftover: the save makes its file
// afresh instead of writing through it, so a link there carries the drawing nowhere else.
TEST_F(DbSaveLeftovers, OwnTemporaryNameIsMadeAfreshNotWrittenThroughALink) {
  fs::path elsewhere = dir.file("elsewhere.txt");
  kytest::spit(elsewhere.string(), "not a drawing");
  fs::create_symlink(elsewhere, dir.file(tmp("plan.dwg", ::getpid())));

  const std::string text = save();

  EXPECT_EQ(kytest::slurp(elsewhere.string()), "not a drawing");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(kytest::slurp(target.string()), text);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file(tmp("plan.dwg", ::getpid())))));
}

// The temporary file replaces the drawing: it takes the drawing's permissions, so that a
// private drawing stays private.
TEST_F(DbSaveLeftovers, ASavedDrawingKeepsItsPermissions) {
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::owner_write,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
        fs::perms::owner_all | fs::perms::group_all}) {
    SCOPED_TRACE(static_cast<int>(mode));
    save();
    fs::permissions(target, mode);
    save();
    EXPECT_EQ(fs::status(target).permissions(), mode);
  }
}

// A save killed while it writes leaves the target as it was, or as the save made it, and a
// temporary file that the next save removes.
TEST_F(DbSaveLeftovers, SaveKilledWhileWritingLeavesADrawingAndNoLeftoverAfterTheNextSave) {
  const std::string old = save();
  // Enough content that a save takes a while to write.
  KyDbBlockTableRecord* ms = nullptr;
  ASSERT_EQ(kydbOpenObject(ms, db->modelSpaceId(), KyDb::kForWrite), Zelv::eOk);
  for (int i = 0; i < 20000; ++i) {
    auto* l = new KyDbLine({i * 1.0, 0, 0}, {i + 0.5, 1, 0});
    ms->appendKyDbEntity(l);
    l->close();
  }
  ms->close();
  const std::string bigger = kytest::fileText(db);
  const std::wstring path = kyutFromUtf8(target.string());
  pid_t saver = ::fork();
  if (saver == 0)
    for (;;) db->saveAs(path.c_str());
  // Killed once its temporary file is there, that is while it writes.
  const fs::path its = dir.file(tmp("plan.dwg", saver));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(its) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ::kill(saver, SIGKILL);
  ::waitpid(saver, nullptr, 0);
  const std::string left = kytest::slurp(target.string());
  EXPECT_TRUE(left == old || left == bigger) << "the target holds " << left.size() << " bytes";

  EXPECT_EQ(save(), bigger);
  EXPECT_EQ(kytest::slurp(target.string()), bigger);
  EXPECT_FALSE(fs::exists(its));
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path(), target) << "left beside the target";
}

}  // namespace
