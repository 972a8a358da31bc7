// Feeds arbitrary bytes to the drawing reader. Whatever it accepts must write back, read again
// and write the same text; whatever it refuses must come with a message.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ky/kydb.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kyhost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const bool started = [] {
    kyHostStart();
    return true;
  }();
  (void)started;
  KyDbDatabase db(false);
  std::wstring err;
  Zelv::ErrorStatus es = db.readDwgBuffer(reinterpret_cast<const char*>(data), size, &err);
  if (es != Zelv::eOk) {
    if (err.empty()) std::abort();
    return 0;
  }
  std::string once, twice;
  if (db.writeDwgBuffer(once) != Zelv::eOk) std::abort();
  KyDbDatabase again(false);
  if (again.readDwgBuffer(once.data(), once.size(), &err) != Zelv::eOk) std::abort();
  if (again.writeDwgBuffer(twice) != Zelv::eOk || twice != once) std::abort();
  if (kydbCensusOf(&db) != kydbCensusOf(&again)) std::abort();
  return 0;
}
