/*
 * Finds the temporary folder at construction and deletes every listed file at destruction.
 */
#include "editor/frame/KyAeTempFile.h"

KyAeTempFile::KyAeTempFile() {
  if (GetTempPathW(1024, folder_) == 0) folder_[0] = L'\0';
}

KyAeTempFile::~KyAeTempFile() {
  for (int i = 0; i < count(); ++i) DeleteFileW(files_.GetAt(i));
  files_.RemoveAll();
}
