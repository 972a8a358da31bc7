/*
 * Keeps one string list behind a pointer, so access after freeing starts a new, empty list.
 */
#include "authoring/KyAeUsageKeywords.h"

#include <memory>

namespace {
std::unique_ptr<CStringArray> g_usageKeywords;
}

CStringArray& kyAeUsageKeywords() {
  if (!g_usageKeywords) g_usageKeywords = std::make_unique<CStringArray>();
  return *g_usageKeywords;
}

void kyAeFreeUsageKeywords() {
  g_usageKeywords.reset();
}
