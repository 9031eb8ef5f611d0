// The sixteen 16 x 16 pictures of the terrain game, loaded from .img files
// at start-up and held as image blocks.
#pragma once

#include "game/terrain.h"
#include "vesa/imageblock.h"

namespace game {

extern vesa::ImageBlock TileImages[kTileTypes];
extern vesa::ImageBlock TankImage;
extern vesa::ImageBlock TankBackground;
extern vesa::ImageBlock ShellImage;
extern vesa::ImageBlock ShellBackground;
extern vesa::ImageBlock CrashImage;

void LoadImageSet();
void ReleaseImageSet();

}  // namespace game
