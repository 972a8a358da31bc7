// The entity mix every benchmark fills its containers with, so sizes compare across benchmarks.
#pragma once

#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"

// Appends n entities of five kinds to an open-for-write block.
inline void appendBenchEntities(KyDbBlockTableRecord* b, int n) {
  for (int i = 0; i < n; ++i) {
    double x = i * 0.37, y = i * 0.11;
    KyDbEntity* e = nullptr;
    switch (i % 5) {
      case 0:
        e = new KyDbLine({x, y, 0}, {x + 1.5, y - 0.25, 0});
        break;
      case 1:
        e = new KyDbCircle({x, y, 0}, 0.5 + i % 7);
        break;
      case 2:
        e = new KyDbArc({x, y, 0}, 2.25, 0.1, 2.2);
        break;
      case 3: {
        auto* p = new KyDbPolyline();
        for (int k = 0; k < 4; ++k) p->addVertexAt(k, {x + k, y - k * 0.5}, k == 1 ? 0.3 : 0);
        e = p;
        break;
      }
      default:
        e = new KyDbText({x, y, 0}, L"label", 0.25, 0.5);
    }
    b->appendKyDbEntity(e);
    e->close();
  }
}
