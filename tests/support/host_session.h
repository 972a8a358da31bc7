// The shared test fixture: a fresh host with one new document made current.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ky/kyap.h"
#include "ky/kyed.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostcmd.h"
#include "kyhost/kytranscript.h"
#include "ky/kyui.h"
#include "fresh_host.h"
#include "kyinvariant.h"

namespace kytest {
class ScratchDir;
}

class HostSession : public FreshHost {
 public:
  HostSession();
  ~HostSession() override;

 protected:
  // kyHostStart with the build's binary folder as module path, then one new document.
  void SetUp() override;
  // kyHostQuit; fails the test when a diagnostic is left that the test did not take.
  void TearDown() override;
  // The editor's invariant is checked after every command unless a test turns it off in its
  // constructor (a test that breaks the drawing on purpose).
  bool checkInvariant_ = true;

 public:
  // Types text on the current document's command line and runs until idle.
  void type(const std::wstring& text);
  // The transcript of every document, as a command line shows it.
  std::wstring transcript() const;
  size_t mark() const;
  std::wstring since(size_t mark) const;
  // Loads the module KyAuthEnviron.kyx; false when the host refused it.
  bool loadModule();
  KyApDocument* doc() const;  // the current document
  KyDbDatabase* db() const;   // its database
  // A string of the resource module, read from the module file itself (whatever handle is pushed);
  // empty when the module or the string is missing.
  std::wstring res(unsigned id) const;
  void expectDialog(const std::wstring& name, int answer);
  std::vector<KyHostDiagnostic> takeDiagnostics(KyDiag::Kind kind);
  // Event-log lines since a mark of KyHostEventLog::get().
  std::vector<std::wstring> eventsSince(size_t mark) const;
  // The invariant listener of this session; null when turned off.
  kytest::InvariantListener* invariant() const { return invariant_.get(); }
  // Quits the host and starts a fresh one (same options, one new document, the invariant
  // listener again); what the old host held is gone. Diagnostics left by the old host fail the
  // test, as at the end of a test.
  void restartHost();
  // Opens a drawing file as a new current document in this host; null when refused.
  KyApDocument* openDrawing(const std::wstring& path);
  // Opens a copy of a fixture drawing of tests/*/data ("host/data/sample.dwg") made in the
  // scratch folder, so that a save leaves the fixture as it is; null (and the test failed) when
  // refused.
  KyApDocument* openFixture(const std::string& relative);
  // A folder of this test's own, made when first asked and removed at the end of the test.
  const kytest::ScratchDir& scratch();

 private:
  void startHost();
  std::unique_ptr<kytest::InvariantListener> invariant_;
  std::unique_ptr<kytest::ScratchDir> scratch_;
};
