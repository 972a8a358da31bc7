/*
 * Prepares and runs single requests for input. kyAeInitPrompt builds the text and sets up the next
 * request; the yes/no, keyword and string questions call it right before they read, since a setup
 * serves one request only. kyAeGetPlanarPoint takes a finished prompt and applies the kept setup
 * again on each round. Outputs are meant to be read together with the returned status.
 */
#include "editor/prompt/KyAePromptInput.h"

#include <cmath>

#include "ky/kyed.h"
#include "ky/kyedinput.h"

#include "KyAeResIds.h"
#include "editor/frame/KyAeResourceScope.h"

using namespace KyAeRes;

namespace {

constexpr double kPlanarTolerance = 1e-6;
constexpr int kStringAnswerSize = 1024;

}  // namespace

void KyAeInputSetup::apply() const {
  kyedInitGet(flags, keywords.IsEmpty() ? nullptr : static_cast<const wchar_t*>(keywords));
}

// A format "Save?%s: " with the default "Yes" becomes "Save? <Yes>: ", and without a default
// "Save?: ". A missing string returns before prompt, setup or the editor's input state is touched.
int kyAeInitPrompt(CString& prompt, unsigned promptId, unsigned keywordListId,
                   const wchar_t* defaultText, bool allowEmpty, KyAeInputSetup* setup) {
  KyAeResourceScope resources;
  CString format;
  if (!format.LoadString(promptId)) return KyRt::kError;
  KyAeInputSetup input;
  if (keywordListId != 0 && !input.keywords.LoadString(keywordListId)) return KyRt::kError;
  const bool hasDefault = defaultText && *defaultText;
  CString shown;
  if (hasDefault) shown.Format(L" <%s>", defaultText);
  prompt.Format(static_cast<const wchar_t*>(format), static_cast<const wchar_t*>(shown));
  // The 1 forbids empty input. A default overrides allowEmpty, because Enter must be able to take
  // it.
  input.flags = (hasDefault || allowEmpty) ? 0 : 1;
  input.apply();
  if (setup) *setup = input;
  return KyRt::kNorm;
}

int kyAeInitPromptDefaultId(CString& prompt, unsigned promptId, unsigned keywordListId,
                            unsigned defaultId, KyAeInputSetup* setup) {
  CString defaultText;
  if (defaultId != 0) {
    KyAeResourceScope resources;
    if (!defaultText.LoadString(defaultId)) return KyRt::kError;
  }
  return kyAeInitPrompt(prompt, promptId, keywordListId, defaultText, true, setup);
}

// A Z of 0.0000005 passes and is kept as it is; 0.5 is refused. point is written only on kNorm.
int kyAeGetPlanarPoint(const wchar_t* prompt, KyGePoint3d& point, const KyAeInputSetup* setup) {
  for (;;) {
    if (setup) setup->apply();
    double p[3] = {0, 0, 0};
    const int status = kyedGetPoint(nullptr, prompt, p);
    if (status != KyRt::kNorm) return status;
    if (std::fabs(p[2]) < kPlanarTolerance) {
      point = KyGePoint3d(p[0], p[1], p[2]);
      return status;
    }
    const CString refusal = kyAeLoadString(kStrPointNotPlanar);
    kyedPrompt(refusal);
  }
}

// When a string is missing, kError comes back before answer is written.
int kyAeGetYesNo(bool& answer, unsigned promptId, bool defaultYes) {
  CString prompt;
  if (kyAeInitPromptDefaultId(prompt, promptId, kKwYesNo,
                              defaultYes ? kStrYesDefault : kStrNoDefault) != KyRt::kNorm)
    return KyRt::kError;
  KyString keyword;
  const int status = kyedGetFullKword(prompt, keyword);
  answer = status == KyRt::kNorm ? kyutCompareNoCase(keyword.kwszPtr(), L"No") != 0 : defaultYes;
  return status;
}

// Even when required, a non-empty default lets Enter through.
int kyAeGetKeyword(CString& keyword, unsigned promptId, unsigned keywordListId, bool required,
                   const wchar_t* defaultText) {
  CString prompt;
  if (kyAeInitPrompt(prompt, promptId, keywordListId, defaultText, !required) != KyRt::kNorm)
    return KyRt::kError;
  KyString answer;
  const int status = kyedGetFullKword(prompt, answer);
  if (status != KyRt::kNorm) return status;
  // An empty keyword under kNorm is turned into kNone, so callers need only one test for Enter.
  if (answer.isEmpty()) return KyRt::kNone;
  keyword = answer.kwszPtr();
  return status;
}

int kyAeGetString(CString& text, unsigned promptId, const wchar_t* defaultText) {
  CString prompt;
  if (kyAeInitPrompt(prompt, promptId, 0, defaultText, true) != KyRt::kNorm) return KyRt::kError;
  wchar_t buffer[kStringAnswerSize] = {};
  int status = kyedGetStringB(1, prompt, buffer, kStringAnswerSize);
  if (status != KyRt::kNorm) return status;
  if (buffer[0] == L'\0') return KyRt::kNone;
  // Reached only with a non-empty line; on every other path text keeps its old value.
  text = buffer;
  return status;
}
