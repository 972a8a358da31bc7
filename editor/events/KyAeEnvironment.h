// The per-document interface that other modules obtain with kyedGetAeEnvironment.
#pragma once

#include "ky/kyap.h"
#include "ky/kydb.h"

class __attribute__((visibility("default"))) KyAeEnvironment {
 public:
  explicit KyAeEnvironment(KyApDocument* doc) : doc_(doc) {}
  virtual ~KyAeEnvironment() = default;
  KyAeEnvironment(const KyAeEnvironment&) = delete;
  KyAeEnvironment& operator=(const KyAeEnvironment&) = delete;

  KyApDocument* document() const { return doc_; }
  // Whether another module was given this environment; the editor's commands then leave it,
  // and its record, to that module (the record goes with the document).
  bool handedOut() const { return handedOut_; }
  void markHandedOut() { handedOut_ = true; }

 private:
  KyApDocument* const doc_;
  bool handedOut_ = false;
  KyDbObjectId cachedBlockId_;
  KyString cachedBlockName_;
};

// Registers the document with the editor-state registry (when it is not yet registered) and
// answers its environment; null without a registry or for a null document.
KY_EXPORT KyAeEnvironment* kyedGetAeEnvironment(KyApDocument* doc);
