// The read-ahead cache of the DOS files: one buffer, owned by the handle
// that last filled it.
#include "platform/dos/readcache.h"

#include <cstring>

#include "platform/dos/dos.h"
#include "platform/pc.h"

namespace dos {

namespace {

constexpr uint16_t kCacheBytes = 1024;
constexpr uint16_t kNoHandle = 0xFFFF;

uint8_t cached[kCacheBytes];
uint16_t cachedHandle = kNoHandle;
// The bytes not read yet: cached[cachedFrom] up to cached[cachedTo].
uint16_t cachedFrom = 0;
uint16_t cachedTo = 0;

}  // namespace

uint16_t CachedRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  if (handle == cachedHandle && count <= uint16_t(cachedTo - cachedFrom)) {
    // The usual read, a pixel's few bytes that the buffer holds: copied a
    // byte at a time (a memcpy call would cost more than the copy).
    auto* out = static_cast<uint8_t*>(buffer);
    const uint8_t* from = cached + cachedFrom;
    for (uint16_t i = 0; i < count; ++i) out[i] = from[i];
    cachedFrom = uint16_t(cachedFrom + count);
    got = count;
    return pc::kDosOk;
  }
  got = 0;
  if (handle != cachedHandle) {
    // Another file's bytes still wait in the buffer: this read goes past it.
    if (cachedFrom != cachedTo) return ReadFile(handle, buffer, count, got);
    cachedHandle = handle;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  uint16_t have = uint16_t(cachedTo - cachedFrom);
  if (have < count && count < kCacheBytes) {
    // The bytes left go to the front, DOS fills the rest of the buffer.
    std::memmove(cached, cached + cachedFrom, have);
    cachedFrom = 0;
    cachedTo = have;
    uint16_t more = 0;
    const uint16_t error = ReadFile(handle, cached + have, uint16_t(kCacheBytes - have), more);
    if (error != pc::kDosOk) return error;
    cachedTo = uint16_t(have + more);
    have = cachedTo;
  }
  const uint16_t given = have < count ? have : count;
  std::memcpy(out, cached + cachedFrom, given);
  cachedFrom = uint16_t(cachedFrom + given);
  got = given;
  if (given < count && count >= kCacheBytes) {
    // A large read: what the buffer lacks comes straight from DOS.
    uint16_t more = 0;
    const uint16_t error = ReadFile(handle, out + given, uint16_t(count - given), more);
    if (error != pc::kDosOk) return given == 0 ? error : uint16_t(pc::kDosOk);
    got = uint16_t(given + more);
  }
  return pc::kDosOk;
}

void FlushReadCache(uint16_t handle) {
  if (handle != cachedHandle) return;
  cachedHandle = kNoHandle;
  cachedFrom = 0;
  cachedTo = 0;
}

}  // namespace dos
