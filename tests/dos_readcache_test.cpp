// The DOS build's read-ahead cache (platform/dos/readcache.cpp), compiled
// natively over a model of DOS's reads: whatever the reads, seeks and
// files, a read through the cache gives the bytes and counts that int 21h
// 3Fh gives at the file's position, in far fewer DOS calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/readcache.h"
#include "platform/pc.h"

namespace {

struct ModelFile {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};
std::map<uint16_t, ModelFile> files;
int dosReads = 0;
constexpr uint16_t kInvalidHandle = 6;  // DOS's error for a handle not open

// What DOS answers: up to `count` bytes from the position on.
uint16_t ModelRead(ModelFile& file, uint8_t* to, uint16_t count, uint16_t& got) {
  got = 0;
  while (got < count && file.position < file.bytes.size()) to[got++] = file.bytes[file.position++];
  return pc::kDosOk;
}

// A seek as pc::DosSeek makes it: the cache flushed, then DOS's position.
void Seek(uint16_t handle, size_t offset) {
  dos::FlushReadCache(handle);
  files[handle].position = offset;
}

std::vector<uint8_t> Bytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  std::mt19937 random(seed);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

class ReadCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    files.clear();
    dosReads = 0;
    for (uint16_t handle = 0; handle < 8; ++handle) dos::FlushReadCache(handle);
  }
  void TearDown() override {
    for (uint16_t handle = 0; handle < 8; ++handle) dos::FlushReadCache(handle);
  }
};

// A 534-byte picture read as tankfield reads it: its 22-byte header, then
// two bytes a pixel, then one read past the end. Every read gives what DOS
// gives; the whole file costs two DOS reads instead of 258.
TEST_F(ReadCacheTest, APictureReadAPixelAtATime) {
  files[5] = {Bytes(534, 1), 0};
  const std::vector<uint8_t> expected = files[5].bytes;
  std::vector<uint8_t> read;
  uint8_t buffer[22];
  uint16_t got = 0;
  ASSERT_EQ(dos::CachedRead(5, buffer, 22, got), pc::kDosOk);
  ASSERT_EQ(got, 22);
  read.insert(read.end(), buffer, buffer + got);
  for (int pixel = 0; pixel < 256; ++pixel) {
    ASSERT_EQ(dos::CachedRead(5, buffer, 2, got), pc::kDosOk);
    ASSERT_EQ(got, 2) << pixel;
    read.insert(read.end(), buffer, buffer + got);
  }
  ASSERT_EQ(dos::CachedRead(5, buffer, 2, got), pc::kDosOk);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(read, expected);
  EXPECT_LE(dosReads, 2);
}

// Reads of every size (none, a few bytes, more than the cache holds), two
// files read in turn and seeks, against the same operations straight on
// DOS: the same bytes, counts and results, read after read.
TEST_F(ReadCacheTest, ReadsSeeksAndTwoFilesGiveWhatDosGives) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    SetUp();
    std::mt19937 random(seed);
    const std::vector<uint8_t> first = Bytes(5000 + seed * 37, seed), second = Bytes(700, seed + 100);
    files[3] = {first, 0};
    files[4] = {second, 0};
    std::map<uint16_t, ModelFile> direct = files;
    for (int step = 0; step < 400; ++step) {
      const uint16_t handle = random() % 3 == 0 ? 4 : 3;
      if (random() % 10 == 0) {
        const size_t offset = random() % (files[handle].bytes.size() + 10);
        Seek(handle, offset);
        direct[handle].position = offset;
        continue;
      }
      const auto count = static_cast<uint16_t>(random() % 4 == 0 ? random() % 3000 : random() % 24);
      std::vector<uint8_t> cached(count + 1, 0xAA), straight(count + 1, 0xAA);
      uint16_t gotCached = 0, gotStraight = 0;
      ASSERT_EQ(dos::CachedRead(handle, cached.data(), count, gotCached), pc::kDosOk);
      ModelRead(direct[handle], straight.data(), count, gotStraight);
      ASSERT_EQ(gotCached, gotStraight) << "step " << step;
      ASSERT_EQ(cached, straight) << "step " << step;
    }
  }
}

// A read DOS refuses gives DOS's error and no bytes, and leaves the cache
// to the other files.
TEST_F(ReadCacheTest, ARefusedReadGivesDosError) {
  files[3] = {Bytes(100, 7), 0};
  uint8_t buffer[8];
  uint16_t got = 99;
  EXPECT_EQ(dos::CachedRead(kInvalidHandle, buffer, 8, got), kInvalidHandle);
  EXPECT_EQ(got, 0);
  ASSERT_EQ(dos::CachedRead(3, buffer, 8, got), pc::kDosOk);
  EXPECT_EQ(got, 8);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>(files[3].bytes.begin(), files[3].bytes.begin() + 8));
}

}  // namespace

// DOS's int 21h 3Fh, as the cache calls it, on the model.
namespace dos {
uint16_t ReadFile(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  ++dosReads;
  got = 0;
  const auto it = files.find(handle);
  if (it == files.end()) return kInvalidHandle;
  return ModelRead(it->second, static_cast<uint8_t*>(buffer), count, got);
}
}  // namespace dos
