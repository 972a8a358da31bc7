#include "authoring/KyAeUsageKeywords.h"

namespace {
CStringArray* g_usageKeywords = nullptr;
}

CStringArray& kyAeUsageKeywords() {
  if (!g_usageKeywords) g_usageKeywords = new CStringArray;
  return *g_usageKeywords;
}

void kyAeFreeUsageKeywords() {
  delete g_usageKeywords;
  g_usageKeywords = nullptr;
}
