// What the request functions and the selection share: the one-shot setup, reading a token
// for a request with its prompt, echo and exhaustion rule, and the host's own messages.
#pragma once

#include <string>
#include <vector>

#include "ky/kyedinput.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kytranscript.h"

namespace KyEdInputEngine {

// The host's own texts.
inline constexpr wchar_t kValueRequired[] = L"A value is required.";
inline constexpr wchar_t kAmbiguous[] = L"Ambiguous response.";
inline constexpr wchar_t kInvalidInput[] = L"Invalid input.";
inline constexpr wchar_t kInvalidKeyword[] = L"Invalid option keyword.";
inline constexpr wchar_t kNonZero[] = L"Value must be nonzero.";
inline constexpr wchar_t kPositive[] = L"Value must be positive.";
inline constexpr wchar_t kSecondPoint[] = L"Specify second point: ";
inline constexpr wchar_t kSelectObjects[] = L"Select objects: ";
inline constexpr wchar_t kSelectObject[] = L"Select object: ";
inline constexpr wchar_t kInvalidSelection[] = L"Invalid selection.";

// ERRNO values the picks leave.
constexpr short kErrnoMissedPick = 7;
constexpr short kErrnoNullInput = 52;

// One request in progress. Taking it consumes the one-shot setup of kyedInitGet.
struct Request {
  KyEdInputEnv* env = nullptr;
  KyEdInputStream* stream = nullptr;
  int flags = 0;
  KyEdInput::KeywordList keywords;
  std::wstring prompt;
  bool valid() const { return env && stream; }
};
Request begin(const wchar_t* prompt, const wchar_t* defaultPrompt = nullptr);
void ask(Request& r);  // writes the prompt (again)

enum class Read { kToken, kCancel, kDry };
// The next token, echoed; a dry stream records the exhaustion diagnostic.
Read read(Request& r, KyEdInputStream::Token& tok,
          KyEdInputStream::Mode mode = KyEdInputStream::kWord);
void message(Request& r, const std::wstring& text);

// A token that is no value: a keyword (-5005), an arbitrary answer under flag 128 (-5005),
// or refused with refusal and asked again (answers 0).
int keywordOrRefuse(Request& r, const std::wstring& text, const wchar_t* refusal);
void setLastInput(const std::wstring& text);

// Selection-set names carry a tag in their second word; entity names carry 0 there.
constexpr std::intptr_t kSetTag = 0x4b595353;

// Of the entities given, the shown one nearest to a point within the aperture.
bool nearestShown(const std::vector<KyDbObjectId>& ids, const double pt[3], KyDbObjectId& picked);
// The entity the environment finds under a point typed at a pick.
bool pickAt(Request& r, const double pt[3], KyDbObjectId& picked);
// A pick typed at the command prompt ("#HEX", "#HEX@x,y", "x,y[,z]"): the entity joins the
// pick-first set. False when the token is no pick; a pick that finds nothing is reported.
bool pickAtCommandPrompt(const std::wstring& token);

// The binding to the current document, when the editor has one.
KyEdInputEnv* documentEnv();
void resetRequests();
void resetSelections();

}  // namespace KyEdInputEngine
