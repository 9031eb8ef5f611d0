// The caches of DrawShadedQuad: one heap block each, made at first use.
#include "raster/quadcache.h"

#include <new>

namespace raster::cache {

namespace {

TileCache* tiles = nullptr;
ShapeCache* shapes = nullptr;
bool tilesAsked = false;
bool shapesAsked = false;

}  // namespace

// Default-initialised: the tags and counters take their initial values;
// the slots' bytes, lines and places are written before they are read,
// so their pages stay untouched until used.
TileCache* Tiles() {
  if (!tilesAsked) {
    tilesAsked = true;
    tiles = new (std::nothrow) TileCache;
  }
  return tiles;
}

ShapeCache* Shapes() {
  if (!shapesAsked) {
    shapesAsked = true;
    shapes = new (std::nothrow) ShapeCache;
  }
  return shapes;
}

void FlushStretchMarks() {
  if (tiles == nullptr) return;
  for (auto& set : tiles->tags) {
    for (TileTag& tag : set) tag.checkedIn = 0;
  }
  for (FoundTile& found : tiles->found) found.stretch = 0;
}

}  // namespace raster::cache
