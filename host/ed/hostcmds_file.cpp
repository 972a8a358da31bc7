// Drawing-file built-ins: NEW, OPEN, SAVE, QSAVE, SAVEAS and CLOSE.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "hostcmds_common.h"
#include "ky/kyui.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyhostcmd.h"

namespace KyHostCmds {
namespace {

bool fileExists(const std::wstring& path) {
  struct stat st {};
  return ::stat(kyutToUtf8(path).c_str(), &st) == 0;
}

bool isFolder(const std::wstring& path) {
  struct stat st {};
  return ::stat(kyutToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file name as typed at a file prompt: the blanks around it are not part of it, nor are the
// quotes a name with blanks is given in.
std::wstring typedFileName(const std::wstring& typed) {
  auto trimmed = [](const std::wstring& s) {
    size_t b = s.find_first_not_of(L" \t");
    if (b == std::wstring::npos) return std::wstring();
    return s.substr(b, s.find_last_not_of(L" \t") - b + 1);
  };
  std::wstring name = trimmed(typed);
  if (name.size() >= 2 && name.front() == L'"' && name.back() == L'"')
    name = name.substr(1, name.size() - 2);
  return name;
}

// The folder a file name is in, when that folder is missing (or is no folder); empty when the
// name is in a folder that exists.
std::wstring missingFolder(const std::wstring& path) {
  size_t slash = path.find_last_of(L'/');
  if (slash == std::wstring::npos) return std::wstring();
  std::wstring folder = slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
  return isFolder(folder) ? std::wstring() : folder;
}

// A name that is no drawing file to read or write: a folder, or a file in a folder that is
// missing. Says why and answers false; nothing is read or written then.
bool usableFileName(const std::wstring& typed, const std::wstring& path) {
  if (typed.back() == L'/' || isFolder(path)) {
    kyutPrintf(L"\n\"%s\" is a folder, not a drawing file.", typed.c_str());
    return false;
  }
  std::wstring folder = missingFolder(path);
  if (!folder.empty()) {
    kyutPrintf(L"\nThe folder \"%s\" does not exist.", folder.c_str());
    return false;
  }
  return true;
}

// A name without an extension gets the drawing extension, as a user typing a bare name expects.
// The stand-in writes its one format whatever the extension.
std::wstring drawingPath(std::wstring name) {
  size_t slash = name.find_last_of(L'/');
  size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) || dot == slash + 1)
    name += L".dwg";
  return name;
}

bool hasFile(KyDbDatabase* db) {
  const wchar_t* f = db->filename();
  return f && *f;
}

// The file keeps THUMBSAVE and SAVEFIDELITY as they are at write time, that is after the
// listeners of beginSave have had their say (an editor may turn the thumbnail off for the
// write). Answers the header's previous values so that a failed write can put them back.
std::vector<std::pair<const wchar_t*, KyHostValue>> recordSaveSettings(KyDbDatabase* db) {
  std::vector<std::pair<const wchar_t*, KyHostValue>> previous;
  for (const wchar_t* name : {L"THUMBSAVE", L"SAVEFIDELITY"}) {
    KyHostValue old;
    db->getHeaderVar(name, old);
    previous.emplace_back(name, old);
    KyResBuf rb;
    if (kyedGetVar(name, &rb) == 5100 && rb.restype == KyRb::kShort)
      db->setHeaderVar(name, KyHostValue(rb.resval.rint));
  }
  return previous;
}

// The save every file command shares: the editor hears beginSave, the database writes, and
// saveComplete follows only a complete write; a failed write changes nothing and is announced
// as abortSave, so that listeners undo what they did for the write.
bool save(KyApDocument* doc, const std::wstring& path) {
  KyDbDatabase* db = doc->database();
  KyEdFire::beginSave(*kyedEditor(), db, path.c_str());
  const auto previous = recordSaveSettings(db);
  std::wstring error;
  Zelv::ErrorStatus es = db->saveAs(path.c_str(), &error);
  if (es != Zelv::eOk) {
    for (const auto& [name, value] : previous) db->setHeaderVar(name, value);
    if (error.empty()) error = kyFormat(L"error %d", static_cast<int>(es));
    kyutPrintf(L"\nThe drawing could not be saved to \"%s\": %s", path.c_str(), error.c_str());
    KyEdFire::abortSave(*kyedEditor(), db);
    return false;
  }
  KyEdFire::saveComplete(*kyedEditor(), db, path.c_str());
  setModified(db, false);
  kyutPrintf(L"\nSaved \"%s\".", path.c_str());
  return true;
}

// Whether the user has asked, through EXPERT 2 or more, not to be asked before an existing
// drawing file is replaced: a script that writes the same file on every run needs it.
bool replaceWithoutAsking() {
  KyResBuf rb;
  return kyedGetVar(L"EXPERT", &rb) == KyRt::kNorm && rb.restype == KyRb::kShort &&
         rb.resval.rint >= 2;
}

// Asks for a file name (Enter keeps the offered one) and, for another existing file, whether to
// replace it (not with EXPERT 2 or more). Answers false when the user withdrew or the name cannot
// be written, which is said before any question.
bool askSavePath(KyApDocument* doc, std::wstring& path) {
  KyDbDatabase* db = doc->database();
  std::wstring current = hasFile(db) ? std::wstring(db->filename()) : drawingPath(doc->fileName());
  std::wstring prompt = kyFormat(L"\nEnter file name <%s>: ", current.c_str());
  std::wstring typed;
  int st = askString(prompt.c_str(), typed, true);
  if (st != KyRt::kNorm && st != KyRt::kNone) return false;
  typed = typedFileName(typed);
  path = typed.empty() ? current : drawingPath(typed);
  if (path.empty() || !usableFileName(typed.empty() ? path : typed, path)) return false;
  if (path != current && fileExists(path) && !replaceWithoutAsking()) {
    std::wstring answer;
    std::wstring ask =
        kyFormat(L"\n\"%s\" already exists. Replace it? [Yes/No] <No>: ", path.c_str());
    st = askKeyword(ask.c_str(), L"Yes No", answer);
    if (st != KyRt::kNorm || answer != L"Yes") return false;
  }
  return true;
}

void cmdSaveAs() {
  KyApDocument* doc = kyedCurrentDocument();
  if (!doc) return;
  std::wstring path;
  if (askSavePath(doc, path)) save(doc, path);
}

// QSAVE writes to the drawing's file without asking; a drawing never saved is asked for a name.
void cmdQSave() {
  KyApDocument* doc = kyedCurrentDocument();
  if (!doc) return;
  if (!hasFile(doc->database())) return cmdSaveAs();
  save(doc, doc->database()->filename());
}

void cmdNew() {
  KyApDocManager* m = kyDocManagerPtr();
  if (!m->newDocument()) kyutPrintf(L"\nA new drawing could not be made.");
}

void cmdOpen() {
  std::wstring name;
  int st = askString(L"\nEnter name of drawing to open: ", name, true);
  if (st != KyRt::kNorm) return;
  name = typedFileName(name);
  if (name.empty() || !usableFileName(name, name)) return;
  // The document manager prints why a file is refused.
  kyDocManagerPtr()->openDocument(name.c_str());
}

// At command version 1 a modified drawing asks on the command line, so that an expression
// answering "_Y" closes it without saving; at version 2 the question is a message box. Answering
// No (or Enter) keeps the drawing open as it is.
// A document closes when its command has ended: nothing of the running command (its lock, its
// checks) may outlive the document it runs on.
std::vector<KyApDocument*> gClosing;

void closePending() {
  std::vector<KyApDocument*> closing;
  closing.swap(gClosing);
  KyApDocManager* m = kyDocManagerPtr();
  for (KyApDocument* doc : closing) {
    std::vector<KyApDocument*> docs = m->documents();
    if (std::find(docs.begin(), docs.end(), doc) != docs.end()) m->closeDocument(doc);
  }
}

class CloseAtEnd : public KyEditorReactor {
 public:
  void commandEnded(const wchar_t*) override { closePending(); }
  void commandCancelled(const wchar_t*) override { closePending(); }
  void commandFailed(const wchar_t*) override { closePending(); }
};

CloseAtEnd* gCloser = nullptr;

void closeAtCommandEnd(KyApDocument* doc) {
  if (std::find(gClosing.begin(), gClosing.end(), doc) == gClosing.end()) gClosing.push_back(doc);
}

void cmdClose() {
  KyApDocument* doc = kyedCurrentDocument();
  if (!doc) return;
  if (isModified(doc->database())) {
    bool discard = false;
    if (kyedGetCommandVersion() >= 2) {
      std::wstring text =
          kyFormat(L"Discard the changes to %s?", static_cast<const wchar_t*>(doc->docTitle()));
      discard = AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
    } else {
      std::wstring answer;
      int st = askKeyword(L"\nDiscard changes? [Yes/No] <No>: ", L"Yes No", answer);
      discard = st == KyRt::kNorm && answer == L"Yes";
    }
    if (!discard) return;
  }
  closeAtCommandEnd(doc);
}

}  // namespace

void unregisterFileCommands() {
  if (gCloser) {
    if (KyEditor* ed = kyedEditor()) ed->removeReactor(gCloser);
    delete gCloser;
    gCloser = nullptr;
  }
  gClosing.clear();
}

void registerFileCommands() {
  if (!gCloser) {
    gCloser = new CloseAtEnd;
    kyedEditor()->addReactor(gCloser);
  }
  kyedHostAddBuiltin(L"NEW", &cmdNew);
  kyedHostAddBuiltin(L"OPEN", &cmdOpen);
  kyedHostAddBuiltin(L"SAVE", &cmdSaveAs);
  kyedHostAddBuiltin(L"SAVEAS", &cmdSaveAs);
  kyedHostAddBuiltin(L"QSAVE", &cmdQSave);
  kyedHostAddBuiltin(L"CLOSE", &cmdClose);
}

}  // namespace KyHostCmds
