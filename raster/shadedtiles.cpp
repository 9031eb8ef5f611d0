// The shaded-tile cache (raster/shadedtiles.h; the figure it earns there).
#include "raster/shadedtiles.h"

#include <cstring>
#include <new>

#include "raster/shading.h"

namespace raster {

#if defined(__x86_64__) || defined(__aarch64__) || defined(__i386__)

namespace {

// Slots of 1 KB in sets chosen by block and brightness. The DOS build's
// 386 gets half the slots of a 64-bit host, in four sets of 32: its 128
// slots hold tankfield's tiles with few refills wherever the heap put the
// blocks (in 16 sets of 8 a full set pushed out tiles while others had
// room, 0.2 M instructions a start more or less as the blocks moved).
#if defined(__x86_64__) || defined(__aarch64__)
constexpr unsigned kSets = 32;
constexpr unsigned kWays = 8;
#else
constexpr unsigned kSets = 4;
constexpr unsigned kWays = 32;
#endif
constexpr uint32_t kTileBytes = vesa::kImageHeaderBytes + 16 * 16 * 2;
constexpr unsigned kFoundTiles = 256;

// The tags of a set's slots lie together, apart from the slots' bytes.
struct Tag {
  const uint8_t* data = nullptr;
  int brightness = -1;
  uint32_t generation = 0;  // the texture generation it was last compared in
};
struct Slot {
  uint8_t source[kTileBytes];
  uint16_t texels[16 * 16];
};
// The tiles found in a generation, remembered by block and brightness
// (a hit: three compares, no search of the set).
struct Found {
  const uint8_t* data = nullptr;
  int brightness = -1;
  uint32_t generation = 0;
  const uint16_t* texels = nullptr;
};
struct Cache {
  Tag tags[kSets][kWays];
  // The slots' bytes, handed out in order as the ways are first filled,
  // so a run that shades few tiles touches few pages of them.
  Slot pool[kSets * kWays];
  Slot* slots[kSets][kWays] = {};
  unsigned poolUsed = 0;
  unsigned victim[kSets] = {};
  Found found[kFoundTiles];
};

Cache* cache = nullptr;
bool cacheAsked = false;
uint32_t fills = 0;

// Default-initialised: the tags and counters take their initial values;
// the slots' bytes are written before they are read, so their pages stay
// untouched until used.
Cache* TheCache() {
  if (!cacheAsked) {
    cacheAsked = true;
    cache = new (std::nothrow) Cache;
  }
  return cache;
}

unsigned FoundIndex(const uint8_t* data, uint8_t brightness) {
  const auto address = reinterpret_cast<uintptr_t>(data);
  return static_cast<unsigned>((address >> 3) * 37 + brightness) % kFoundTiles;
}

// A slot refilled: no found entry keeps it. Only the entry of the slot's
// own block and brightness can: entries are filled with the slot of their
// key, and forgotten here before the slot takes another.
void ForgetFound(Cache& tiles, const Tag& tag, const uint16_t* texels) {
  Found& found = tiles.found[FoundIndex(tag.data, static_cast<uint8_t>(tag.brightness))];
  if (found.texels == texels) found.generation = 0;
}

}  // namespace

const uint16_t* ShadedTile(const vesa::ImageBlock& texture, uint8_t brightness, uint32_t generation) {
  Cache* const cached = TheCache();
  if (cached == nullptr) return nullptr;
  Cache& tiles = *cached;
  Found& found = tiles.found[FoundIndex(texture.data, brightness)];
  if (generation != 0 && found.generation == generation && found.data == texture.data &&
      found.brightness == brightness) {
    return found.texels;
  }
  const auto address = reinterpret_cast<uintptr_t>(texture.data);
  // The address and brightness mixed by multiplications: the tiles' blocks
  // lie a fixed distance apart, and few of an address's bits told the sets
  // apart, so a full set pushed out tiles while others stood empty.
  const unsigned set =
      static_cast<unsigned>((static_cast<uint32_t>(address) ^ brightness * 2654435761u) * 2246822519u >> 16) % kSets;
  for (unsigned way = 0; way < kWays; ++way) {
    Tag& tag = tiles.tags[set][way];
    if (tag.data == texture.data && tag.brightness == brightness &&
        ((generation != 0 && tag.generation == generation) ||
         std::memcmp(tiles.slots[set][way]->source, texture.data, kTileBytes) == 0)) {
      tag.generation = generation;
      found = {texture.data, brightness, generation, tiles.slots[set][way]->texels};
      return found.texels;
    }
  }
  const unsigned way = tiles.victim[set]++ % kWays;
  Tag& tag = tiles.tags[set][way];
  Slot*& slotOfWay = tiles.slots[set][way];
  if (slotOfWay == nullptr) {
    slotOfWay = &tiles.pool[tiles.poolUsed++];  // a fresh slot: nothing found refers to it
  } else {
    ForgetFound(tiles, tag, slotOfWay->texels);
  }
  Slot& slot = *slotOfWay;
  tag.data = texture.data;
  tag.brightness = static_cast<int>(brightness);
  tag.generation = generation;
  std::memcpy(slot.source, texture.data, kTileBytes);
  const ShiftedScale& scale = ShiftedScaleOf(brightness);
  const uint8_t* from = texture.data + vesa::kImageHeaderBytes;
  for (int i = 0; i < 16 * 16; ++i) {
    slot.texels[i] = static_cast<uint16_t>(ShadeTexel(scale, static_cast<unsigned>(from[2 * i] | (from[2 * i + 1] << 8))));
  }
  ++fills;
  found = {texture.data, brightness, generation, slot.texels};
  return slot.texels;
}

void FlushShadedTiles() {
  if (cache == nullptr) return;
  for (auto& set : cache->tags) {
    for (Tag& tag : set) tag = Tag{};
  }
  for (auto& set : cache->slots) {
    for (Slot*& slot : set) slot = nullptr;
  }
  for (unsigned& victim : cache->victim) victim = 0;
  for (Found& found : cache->found) found = Found{};
  cache->poolUsed = 0;
}

#else

const uint16_t* ShadedTile(const vesa::ImageBlock&, uint8_t, uint32_t) { return nullptr; }
void FlushShadedTiles() {}

#endif

uint32_t ShadedTileFills() {
#if defined(__x86_64__) || defined(__aarch64__) || defined(__i386__)
  return fills;
#else
  return 0;
#endif
}

}  // namespace raster
