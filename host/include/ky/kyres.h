// The table a resource module exports: strings and icons by number.
#pragma once

#include <cstddef>
#include <cstdint>

struct KyResString {
  unsigned id;
  const wchar_t* text;
};

struct KyResIcon {
  unsigned id;
  int width, height;
  const std::uint32_t* rgba;  // width * height pixels, row by row
};

// A bitmap is found by its number or, when it has one, by its name (case ignored).
struct KyResBitmap {
  unsigned id;
  const wchar_t* name;  // null for a bitmap known by number only
  int width, height;
  const std::uint32_t* rgba;  // width * height pixels, row by row
};

struct KyResTable {
  const KyResString* strings;  // sorted by id
  std::size_t stringCount;
  const KyResIcon* icons;  // sorted by id
  std::size_t iconCount;
  const KyResBitmap* bitmaps;
  std::size_t bitmapCount;
};

// Every resource module exports this symbol under this name.
extern "C" typedef const KyResTable* (*KyResTableFn)();
#define KY_RESOURCE_TABLE_SYMBOL "kyResourceTable"
