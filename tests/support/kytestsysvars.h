// System variables read and set through the command-line services, as a user's command does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ky/kyed.h"

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
// the test goes on with whatever the buffer holds.
inline short shortVar(const wchar_t* name) {
  KyResBuf rb;
  EXPECT_EQ(kyedGetVar(name, &rb), KyRt::kNorm) << name;
  EXPECT_EQ(rb.restype, KyRb::kShort) << name;
  return rb.resval.rint;
}

// A failed ASSERT leaves only this helper, so the calling test continues.
inline void setShortVar(const wchar_t* name, short value) {
  KyResBuf rb;
  rb.restype = KyRb::kShort;
  rb.resval.rint = value;
  ASSERT_EQ(kyedSetVar(name, &rb), KyRt::kNorm) << name;
}

inline void setRealVar(const wchar_t* name, double value) {
  KyResBuf rb;
  rb.restype = KyRb::kReal;
  rb.resval.rreal = value;
  ASSERT_EQ(kyedSetVar(name, &rb), KyRt::kNorm) << name;
}

inline std::wstring stringVar(const wchar_t* name) {
  KyResBuf rb;
  EXPECT_EQ(kyedGetVar(name, &rb), KyRt::kNorm) << name;
  std::wstring s = rb.restype == KyRb::kString && rb.resval.rstring ? rb.resval.rstring : L"";
  // The string handed back is the caller's to free, and is released only after s has copied it.
  if (rb.restype == KyRb::kString) delete[] rb.resval.rstring;
  return s;
}

inline void setStringVar(const wchar_t* name, const wchar_t* value) {
  KyResBuf rb;
  rb.restype = KyRb::kString;
  // The cast only satisfies the field's type; the text remains the caller's and is not freed here.
  rb.resval.rstring = const_cast<wchar_t*>(value);
  ASSERT_EQ(kyedSetVar(name, &rb), KyRt::kNorm) << name;
}
