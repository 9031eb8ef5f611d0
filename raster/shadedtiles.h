// The shaded-tile cache: 16 x 16 textures already scaled by a brightness.
//
// Earns issue 16's goal: with it DrawTerrain is 0.6 to 0.7 x the fast
// reference (docs/performance.md, "The quadrilateral's caches, each
// switched off"; goal <= 1.3), without it 1.6 to 1.7 x. Without it the DOS
// build's start takes 2.47 s in DOSBox at a 486's speed (goal < 1 s; the
// shape cache's texel indices need the shaded tiles, so both go).
//
// A cached tile holds a copy of its block's header and texels and is used
// only while the block still holds the same bytes, which a look-up
// compares, except inside a texture generation (raster/quad.h,
// BeginSameTextures) where a tile compared once is used without comparing.
// The cache is made on 64-bit hosts and in the DOS build (one heap block,
// taken at the first use); where the heap cannot give it, and in the web
// build (its size), ShadedTile gives nullptr and the texels are scaled as
// drawn.
#pragma once

#include <cstdint>

#include "vesa/imageblock.h"

namespace raster {

#if defined(__x86_64__) || defined(__aarch64__) || defined(__i386__)
constexpr bool kShadedTilesCached = true;
#else
constexpr bool kShadedTilesCached = false;
#endif

// The texels of a 16 x 16 texture lying wholly inside its block, scaled
// for `brightness`; nullptr where there is no cache. `generation` is
// the current texture generation, 0 outside one.
const uint16_t* ShadedTile(const vesa::ImageBlock& texture, uint8_t brightness, uint32_t generation);

// Every cached tile dropped; the next look-up of each shades it afresh.
void FlushShadedTiles();

// How many tiles were shaded since the program started (tests).
uint32_t ShadedTileFills();

}  // namespace raster
