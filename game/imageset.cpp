// The sixteen pictures of the terrain game. Each file is drawn at the
// top-left corner of the screen and the 16 x 16 square there is captured
// into its block; every picture is drawn over the one before it.
#include "game/imageset.h"

#include <new>

#include "imagefile/imagefile.h"

namespace game {

vesa::ImageBlock TileImages[kTileTypes];
vesa::ImageBlock TankImage;
vesa::ImageBlock TankBackground;
vesa::ImageBlock ShellImage;
vesa::ImageBlock ShellBackground;
vesa::ImageBlock CrashImage;

namespace {

// Indexed by TileType.
const char* const kTileFiles[kTileTypes] = {
    "Mer.img",  "Plage.img", "Herbe.img", "h2r1.img",  "h2r2.img",   "h2r3.img",
    "h2r4.img", "roche.img", "glace.img", "arbre.img", "Route1.img",
};

// 16 x 16 pixels of 2 bytes after the 8-byte header.
constexpr uint32_t kBlockBytes = 8 + 16 * 16 * 2;

// The reader record, reused for every file, released with the blocks.
imagefile::ImgRecord* reader = nullptr;

void LoadPicture(const char* name) {
  reader->FileName.Assign("Images\\");
  reader->FileName.Append(name);
  imagefile::LoadImg(*reader, false, false);
}

void Capture(vesa::ImageBlock& block) {
  block = vesa::NewImageBlock(kBlockBytes, "LoadImageSet");
  vesa::GetImage(0, 0, 15, 15, block);
}

}  // namespace

void LoadImageSet() {
  reader = new (rt::GetMem(sizeof(imagefile::ImgRecord), "LoadImageSet")) imagefile::ImgRecord;
  for (int k = 0; k < kTileTypes; ++k) {
    LoadPicture(kTileFiles[k]);
    Capture(TileImages[k]);
  }
  LoadPicture("Tank.img");
  Capture(TankImage);
  Capture(TankBackground);
  LoadPicture("Poum.img");
  Capture(ShellImage);
  Capture(ShellBackground);
  LoadPicture("crash.img");
  Capture(CrashImage);
}

void ReleaseImageSet() {
  for (vesa::ImageBlock& block : TileImages) vesa::FreeImageBlock(block);
  vesa::FreeImageBlock(TankImage);
  vesa::FreeImageBlock(TankBackground);
  vesa::FreeImageBlock(ShellImage);
  vesa::FreeImageBlock(ShellBackground);
  vesa::FreeImageBlock(CrashImage);
  reader->~ImgRecord();
  rt::FreeMem(reader, sizeof(imagefile::ImgRecord));
  reader = nullptr;
}

}  // namespace game
