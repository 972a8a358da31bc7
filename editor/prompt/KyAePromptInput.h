// The input operations that all prompts share: prompt texts with a default and keywords,
// planar points, yes/no questions, keywords and strings.
#pragma once

#include "ky/kyge.h"
#include "ky/kymfc.h"

// What kyedInitGet was given for a prompt; it holds for one request only, so an operation that
// asks again gives it again.
struct KyAeInputSetup {
  int flags = 0;
  CString keywords;
  void apply() const;
};

// The prompt string (a format with one %s) filled with " <default>", or with nothing. With a
// default, empty input is allowed; without, only when the caller allows it. Answers kNorm, or
// kError when a string is missing. The setup is applied with kyedInitGet and, when given,
// kept for asking again.
int kyAeInitPrompt(CString& prompt, unsigned promptId, unsigned keywordListId,
                   const wchar_t* defaultText, bool allowEmpty, KyAeInputSetup* setup = nullptr);
// As kyAeInitPrompt with the default from a string (0: none); empty input is always allowed.
int kyAeInitPromptDefaultId(CString& prompt, unsigned promptId, unsigned keywordListId,
                            unsigned defaultId, KyAeInputSetup* setup = nullptr);

// A point whose Z is within 1e-6 of 0; another one is refused with kStrPointNotPlanar and asked
// again under the same setup.
int kyAeGetPlanarPoint(const wchar_t* prompt, KyGePoint3d& point,
                       const KyAeInputSetup* setup = nullptr);
// On kNorm the answer is false exactly for "No"; on any other status the default stands.
int kyAeGetYesNo(bool& answer, unsigned promptId, bool defaultYes);
// Enter answers kNone and leaves the keyword alone: the caller applies its default.
int kyAeGetKeyword(CString& keyword, unsigned promptId, unsigned keywordListId, bool required,
                   const wchar_t* defaultText);
// A line of up to 1023 characters; an empty answer is kNone.
int kyAeGetString(CString& text, unsigned promptId, const wchar_t* defaultText);
