// The temporary test drawings of the test-block window. Every file listed is deleted when the
// module's globals are destroyed.
#pragma once

#include "ky/kymfc.h"

class KyAeTempFile {
 public:
  KyAeTempFile();
  ~KyAeTempFile();
  KyAeTempFile(const KyAeTempFile&) = delete;
  KyAeTempFile& operator=(const KyAeTempFile&) = delete;

  const wchar_t* folder() const { return folder_; }
  void add(const wchar_t* path) { files_.Add(CString(path)); }
  int count() const { return static_cast<int>(files_.GetSize()); }

 private:
  wchar_t folder_[1024] = {};
  CStringArray files_;
};

KyAeTempFile& kyAeTempFiles();
