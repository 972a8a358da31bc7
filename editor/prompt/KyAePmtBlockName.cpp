/*
 * Gets one block name for a command and has it checked before it is answered.
 * kyAePickFirstBlockName may fill chosen_ before the prompt runs; step then tries that name first
 * and falls back to the command-line question when it is refused. Typed and pre-selected names go
 * through acceptName, which may rewrite chosen_. A "?" leads to listBlocks, which reads chosen_ as
 * its pattern, and the dialogue then ends without a name. initial_ is the default offered and
 * takes over the name that step accepts.
 */
#include "editor/prompt/KyAePmtBlockName.h"

#include "ky/kydbblockrep.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"
#include "ky/kyut.h"

#include <memory>

#include "KyAeResIds.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/prompt/KyAePromptInput.h"
#include "editor/util/KyAeUtil.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/util/KyAeUtilView.h"

using namespace KyAeRes;

namespace {

// Names are read in line mode, so that they may hold blanks.
constexpr int kNameLength = 1024;

// The 1 lets blanks into the answer, so that Enter ends it. text is set whatever the status, so
// callers must look at the status before they use it.
int readLine(const CString& prompt, CString& text) {
  wchar_t buffer[kNameLength] = {0};
  const int status = kyedGetStringB(1, prompt.GetString(), buffer, kNameLength);
  text = buffer;
  return status;
}

// Enter may arrive as kNone or as kNorm with an empty text. A cancel or an error is not an empty
// answer, even though its text may be empty too.
bool isEmptyAnswer(int status, const CString& text) {
  return status == KyRt::kNone || (status == KyRt::kNorm && text.IsEmpty());
}

void printMessage(const CString& message) {
  if (!message.IsEmpty()) kyutPrintf(L"\n%s", message.GetString());
}

}  // namespace

KyAePmtBlockName::KyAePmtBlockName(const CString& initialName) : initial_(initialName) {}

KyAePmtBlockName::~KyAePmtBlockName() = default;

bool KyAePmtBlockName::acceptName(CString& message) {
  message.Empty();
  // Typed, the drawing's display name means what the block browser makes of it: the drawing's
  // own model space.
  if (KyAeUtil::compareWithDrawingName(chosen_.GetString()) == 0) {
    // The caller reads the replaced name from chosen_ afterwards; neither check below runs on it.
    chosen_ = KyDb::kModelSpace;
    return true;
  }
  if (!KyAeUtil::validateBlockName(chosen_, message)) return false;
  // The editor would lose what proxies hold; such a block is refused like an invalid name.
  if (KyAeUtil::hasProxyObjects(chosen_.GetString())) {
    message = kyAeLoadString(kStrProxyObjectsFound);
    return false;
  }
  return true;
}

int KyAePmtBlockName::step() {
  // run clears steps_ before the first step and this prompt has only one, so a further step is an
  // error.
  if (steps_ > 0) return KyRt::kError;
  // A pre-selected reference names its block without a question, but the name passes the
  // same checks as a typed one; a refused name is asked for instead.
  if (!chosen_.IsEmpty()) {
    CString message;
    if (acceptName(message)) {
      initial_ = chosen_;
      return KyRt::kNorm;
    }
    KyAeResourceScope resources;
    printMessage(message);
    // Cleared so that a cancel in the question below does not leave the refused name as the chosen
    // one.
    chosen_.Empty();
  }
  // Whatever stops the question, a missing prompt string included, becomes kCancel here, and run
  // then ends without calling finish.
  if (askOnCommandLine() != KyRt::kNorm) return KyRt::kCancel;
  initial_ = chosen_;
  return KyRt::kNorm;
}

int KyAePmtBlockName::askOnCommandLine() {
  KyAeResourceScope resources;
  for (;;) {
    CString prompt;
    if (kyAeInitPrompt(prompt, kStrBlockNamePrompt, kKwBlockNamePrompt,
                       initial_.IsEmpty() ? nullptr : initial_.GetString(), true) != KyRt::kNorm)
      return KyRt::kError;
    CString text;
    const int status = readLine(prompt, text);
    if (status == KyRt::kCancel) return KyRt::kCancel;
    if (isEmptyAnswer(status, text)) {
      // Enter takes the default. With none to take, the loop prints that a name is required and
      // asks again.
      if (!initial_.IsEmpty()) {
        chosen_ = initial_;
        return KyRt::kNorm;
      }
      kyutPrintf(L"%s", kyAeLoadString(kStrBlockNameRequired).GetString());
      continue;
    }
    if (status != KyRt::kNorm) return status;
    chosen_ = text;

    if (chosen_ == L"?") {
      CString listPrompt;
      if (kyAeInitPrompt(listPrompt, kStrBlockListPrompt, kKwBlockListPrompt, nullptr, true) !=
          KyRt::kNorm)
        return KyRt::kError;
      CString pattern;
      const int listStatus = readLine(listPrompt, pattern);
      bool all = false;
      // Enter, a keyword or "*" lists every named block. Another text, such as "DOOR*", replaces
      // chosen_, because listBlocks takes its pattern from there. Afterwards chosen_ holds "?" or
      // that pattern, so it is a block name only when the answer is kNorm.
      if (isEmptyAnswer(listStatus, pattern) || listStatus == KyRt::kKeyword ||
          (listStatus == KyRt::kNorm && pattern == L"*"))
        all = true;
      else if (listStatus == KyRt::kNorm)
        chosen_ = pattern;
      else
        return KyRt::kCancel;
      listBlocks(all);
      // The listing is the answer the user asked for; the command ends after it.
      return KyRt::kCancel;
    }

    CString message;
    if (!acceptName(message)) {
      printMessage(message);
      continue;
    }
    return KyRt::kNorm;
  }
}

int KyAePmtBlockName::listBlocks(bool listAll) {
  KyDbDatabase* db = KyAeUtil::workingDb();
  KyDbBlockTable* table = nullptr;
  if (!db || db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk || !table) return KyRt::kError;
  CStringArray names;
  KyDbSymbolTableIterator* made = nullptr;
  if (table->newIterator(made) == Zelv::eOk && made) {
    // The iterator is freed at the end of this block, before the table it walks is closed.
    const std::unique_ptr<KyDbSymbolTableIterator> it(made);
    for (; !it->done(); it->step()) {
      KyDbObjectId id;
      if (it->getRecordId(id) != Zelv::eOk) continue;
      KyDbObjectPointer<KyDbBlockTableRecord> btr(id, KyDb::kForRead);
      if (btr.openStatus() != Zelv::eOk) continue;
      if (btr->isFromExternalReference() || btr->isAnonymous() || btr->isDependent()) continue;
      KyString name;
      // A leading "*" keeps a record out of the list even when isAnonymous does not report it.
      if (btr->getName(name) != Zelv::eOk || name.isEmpty() || name.c_str()[0] == L'*') continue;
      if (!listAll && !kyutWcMatchEx(name.c_str(), chosen_.GetString(), true)) continue;
      names.Add(CString(name.c_str()));
    }
  }
  table->close();
  KyAeUtil::sortNoCase(names);
  for (int i = 0; i < names.GetSize(); ++i) kyutPrintf(L"\n\t%s", names[i].GetString());
  if (names.GetSize() == 0) {
    KyAeResourceScope resources;
    kyedPrompt(kyAeLoadString(kStrNoMatchingBlocks).GetString());
  }
  return KyRt::kNorm;
}

// The prompt is written to only at the very end, so a false answer leaves its chosen name as it
// was. The name is not validated here; step does that when the prompt runs.
bool kyAePickFirstBlockName(KyAePmtBlockName& prompt) {
  KyDbObjectId refId;
  if (!KyAeUtil::singlePickFirstId(refId)) return false;
  KyDbObjectId blockId;
  {
    KyDbObjectPointer<KyDbBlockReference> ref(refId, KyDb::kForRead);
    if (ref.openStatus() != Zelv::eOk) return false;
    blockId = ref->blockTableRecord();
  }
  // A dynamic block's reference shows an anonymous representation; the user means the
  // definition behind it.
  if (const KyDbBlockRepresentation* pe = KyDbBlockRepresentation::cast(
          KyDbBlockReference::desc()->queryX(KyDbBlockRepresentation::desc()))) {
    // Without an original the reference's own block stays, and if that one is anonymous the check
    // below refuses it.
    const KyDbObjectId original = pe->originalBlockTableRecord(refId);
    if (!original.isNull()) blockId = original;
  }
  KyDbObjectPointer<KyDbBlockTableRecord> btr(blockId, KyDb::kForRead);
  if (btr.openStatus() != Zelv::eOk) return false;
  if (btr->isAnonymous() || btr->isFromExternalReference()) return false;
  KyString name;
  if (btr->getName(name) != Zelv::eOk || name.isEmpty()) return false;
  prompt.setChosenName(CString(name.c_str()));
  return true;
}
