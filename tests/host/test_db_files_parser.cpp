// The reader keeps its parser's buffers between reads, and lets go of those grown for a drawing
// of more than a megabyte when the host is idle, or when a read finds them many times larger
// than its document.
#include <string>

#include "db_fixture.h"
#include "kyhost/kyhostcmd.h"

namespace {

constexpr size_t kMiB = 1u << 20;

std::string drawingText(int lines) {
  KyDbDatabase d;
  for (double x = 0; x < lines; ++x)
    kytest::append(new KyDbLine({x, 0, 0}, {x, 1, 0}), d.modelSpaceId());
  std::string text;
  std::wstring err;
  EXPECT_EQ(d.writeDwgBuffer(text, &err), Zelv::eOk) << kytest::narrow(err);
  return text;
}

void read(const std::string& text) {
  KyDbDatabase d(false);
  std::wstring err;
  ASSERT_EQ(d.readDwgBuffer(text.data(), text.size(), &err), Zelv::eOk) << kytest::narrow(err);
}

using ReaderBuffers = DbTest;

TEST_F(ReaderBuffers, KeptAcrossReadsLetGoWhenIdleOrFarTooLarge) {
  const std::string large = drawingText(20000), small = drawingText(10);
  ASSERT_GT(large.size(), 2 * kMiB);
  ASSERT_LT(small.size() * 4, kMiB);

  // A large read's buffers stay for the next read of that size, which reuses them.
  read(large);
  const size_t held = kydbHostReaderCapacity();
  EXPECT_GE(held, large.size());
  read(large);
  EXPECT_EQ(kydbHostReaderCapacity(), held);

  // The idle command loop lets them go.
  kyedHostRunUntilIdle();
  EXPECT_LE(kydbHostReaderCapacity(), kMiB);

  // A small read after a large one does not keep the large buffers, and small ones stay.
  read(large);
  ASSERT_GT(kydbHostReaderCapacity(), kMiB);
  read(small);
  const size_t fitted = kydbHostReaderCapacity();
  EXPECT_GE(fitted, small.size());
  EXPECT_LE(fitted, kMiB);
  kydbHostReleaseIdleMemory();
  EXPECT_EQ(kydbHostReaderCapacity(), fitted);
  read(small);
  EXPECT_EQ(kydbHostReaderCapacity(), fitted);
}

}  // namespace
