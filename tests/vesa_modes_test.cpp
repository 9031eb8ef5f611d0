// The mode catalogue over real BIOS answers (and doctored copies of them),
// the search for a mode, mode setting and the driver's start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/vesa_fixture.h"
#include "vesa/framebuffer.h"
#include "vesa/imageblock.h"
#include "vesa/lines.h"
#include "vesa/modes.h"

namespace {

using vesa::Catalogue;

// A capture starts with two status bytes and a 512-byte information block. After them each mode
// from 100h to 11Bh has two status bytes and a 256-byte block: 514 + 28 * 258 = 7738 bytes, the
// size the tests insist on.
constexpr size_t kInfoStatus = 0;
constexpr size_t kInfoBlock = 2;

// Mode 111h is entry 17, so its status is at 514 + 17 * 258 = 4900 and its block at 4902. A mode
// below 100h would wrap to a huge offset.
size_t ModeStatusAt(uint16_t mode) { return 514 + 258 * size_t(mode - 0x100); }
size_t ModeBlockAt(uint16_t mode) { return ModeStatusAt(mode) + 2; }

std::vector<uint8_t> ReadCapture(const std::string& name) {
  // A file that cannot be opened gives an empty vector, which the callers' size checks catch.
  std::ifstream in(testing_support::VbeCapture(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Powers the PC on with a copy of a capture changed by `patch`.
void PowerOnPatched(const std::string& tag, const std::function<void(std::vector<uint8_t>&)>& patch) {
  std::vector<uint8_t> bytes = ReadCapture("qemu-stdvga-16mb.bin");
  // The patches write at fixed offsets, so the size has to be right first. A failure here leaves
  // only this helper; the calling test goes on.
  ASSERT_EQ(bytes.size(), 7738u);
  patch(bytes);
  // The tag keeps the files of different tests apart.
  const std::string path = testing_support::BinaryDir() + "/vesa_modes_" + tag + ".bin";
  // The stream is a temporary, closed at the end of this statement, so the whole copy is on disk
  // before the PC is powered on with it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  vesa_testing::PowerOnWith(path);
}

// Compares raw bytes, so it covers the derived fields as well as those copied from the BIOS.
bool IsZero(const vesa::ModeRecord& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// ---------------------------------------------------------- real answers

struct CaptureCase {
  const char* file;
  // The modes whose PresentOf must be 1; the rest of the catalogue must have 0.
  std::set<uint16_t> present;
  uint16_t memoryKB;
  uint8_t trueColourBits;  // BitsPerPixel of 112h
};

// Both ends are included. The modes passed in `more` are kept, so nested calls join several ranges
// into one set.
std::set<uint16_t> Range(uint16_t first, uint16_t last, std::set<uint16_t> more = {}) {
  for (uint16_t m = first; m <= last; ++m) more.insert(m);
  return more;
}

class CatalogueOfCapture : public testing::TestWithParam<CaptureCase> {};

TEST_P(CatalogueOfCapture, RecordsCopyTheBiosAnswersAndDeriveTheirValues) {
  const CaptureCase& c = GetParam();
  const std::vector<uint8_t> capture = ReadCapture(c.file);
  ASSERT_EQ(capture.size(), 7738u);
  vesa_testing::PowerOnWith(testing_support::VbeCapture(c.file));
  EXPECT_TRUE(vesa::BuildCatalogue());

  EXPECT_EQ(std::memcmp(Catalogue.VbeSignature, "VESA", 4), 0);
  // These 20 bytes run from the signature to the memory size and must be stored unchanged.
  EXPECT_EQ(std::memcmp(&Catalogue, &capture[kInfoBlock], 20), 0);
  EXPECT_EQ(uint32_t(Catalogue.MemoryKB), c.memoryKB);
  // 0 stands for window A, 1 for window B and 0xFFFF for no writable window.
  EXPECT_EQ(vesa::WriteWindow, 0);

  for (uint16_t mode = vesa::kFirstMode; mode <= vesa::kLastMode; ++mode) {
    SCOPED_TRACE(mode);
    const vesa::ModeRecord& record = Catalogue.ModeOf(mode);
    // The status is the AX the BIOS returned, low byte first: 4Fh means that the call is known, 0
    // that it succeeded.
    const bool described = capture[ModeStatusAt(mode)] == 0x4F && capture[ModeStatusAt(mode) + 1] == 0;
    EXPECT_EQ(Catalogue.PresentOf(mode), c.present.count(mode) ? 1 : 0);
    // Leaving here also protects the division below, because an empty record has an XResolution of
    // 0.
    if (!described) {
      EXPECT_TRUE(IsZero(record));
      continue;
    }
    // None of these BIOSes reports 16 bits with a 1-bit reserved field,
    // so the 40 bytes stand exactly as given.
    EXPECT_EQ(std::memcmp(&record, &capture[ModeBlockAt(mode)], 40), 0);
    // Whole-number division: 1280 / 640 gives 2, and a line with fewer bytes than pixels gives 0.
    EXPECT_EQ(record.BytesPerPixel, record.BytesPerScanLine / record.XResolution);
    EXPECT_EQ(uint32_t(record.ScreenKB), uint32_t(record.BytesPerScanLine) * record.YResolution / 1024);
    // Bit 0 of the attributes says that the hardware supports the mode, bit 4 that it is a
    // graphics mode.
    EXPECT_EQ(record.Supported, record.ModeAttributes & 1);
    EXPECT_EQ(record.GraphicsMode, (record.ModeAttributes >> 4) & 1);
    EXPECT_EQ(record.WinASupported, 1);
    EXPECT_EQ(record.WinAReadable, 1);
    EXPECT_EQ(record.WinAWritable, 1);
    // The three flags cannot be negative, so a sum of 0 means that each one is 0.
    EXPECT_EQ(record.WinBSupported + record.WinBReadable + record.WinBWritable, 0);
  }

  const vesa::ModeRecord& m111 = Catalogue.ModeOf(0x111);
  EXPECT_EQ(m111.BitsPerPixel, 16);
  EXPECT_EQ(m111.BytesPerPixel, 2);
  EXPECT_EQ(uint32_t(m111.ScreenKB), 600u);  // 1280 x 480 bytes
  EXPECT_EQ(Catalogue.ModeOf(0x110).BitsPerPixel, 15);
  EXPECT_EQ(Catalogue.ModeOf(0x112).BitsPerPixel, c.trueColourBits);
  EXPECT_EQ(Catalogue.ModeOf(0x112).BytesPerPixel, c.trueColourBits / 8);
}

INSTANTIATE_TEST_SUITE_P(
    Bioses, CatalogueOfCapture,
    testing::Values(CaptureCase{"qemu-stdvga-16mb.bin",
                                Range(0x110, 0x11B, Range(0x100, 0x107, Range(0x10D, 0x10F))),
                                16384, 24},
                    CaptureCase{"qemu-cirrus-4mb.bin",
                                Range(0x110, 0x11A, {0x101, 0x103, 0x105, 0x107}), 4096, 24},
                    CaptureCase{"dosbox-s3-2mb.bin", Range(0x100, 0x107, Range(0x10D, 0x117)),
                                2048, 32}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, one.param.file);
    });

// ------------------------------------------------------- doctored answers

TEST(BuildCatalogue, SixteenBitsWithOneReservedBitAreStoredAsFifteen) {
  PowerOnPatched("bits", [](std::vector<uint8_t>& b) {
    // Byte 25 of a mode block is BitsPerPixel. With one of the 16 bits reserved, 15 carry colour,
    // and the catalogue stores that number so that 110h and 111h can be told apart.
    b[ModeBlockAt(0x110) + 25] = 16;  // RsvdMaskSize stays 1
  });
  vesa::BuildCatalogue();
  EXPECT_EQ(Catalogue.ModeOf(0x110).BitsPerPixel, 15);
  EXPECT_EQ(Catalogue.ModeOf(0x111).BitsPerPixel, 16);  // RsvdMaskSize 0
}

struct WindowCase {
  uint8_t winA, winB;
  uint16_t writeWindow;
};

class WriteWindowRule : public testing::TestWithParam<WindowCase> {};

// Bits 0, 1 and 2 of a window's attributes mean supported, readable and writable, so 07h can be
// written and 03h cannot. Mode 11Bh is the last one scanned. Were mode 110h to decide, the answer
// would be 1 in each case, as only its window B is writable.
TEST_P(WriteWindowRule, TheHighestDescribedModeChoosesAndWindowAWins) {
  const WindowCase c = GetParam();
  PowerOnPatched("window" + std::to_string(c.winA) + "_" + std::to_string(c.winB),
                 [&](std::vector<uint8_t>& b) {
                   // Bytes 2 and 3 of a mode block are the attributes of windows A and B.
                   b[ModeBlockAt(0x11B) + 2] = c.winA;
                   b[ModeBlockAt(0x11B) + 3] = c.winB;
                   // A lower mode with window B only does not decide.
                   b[ModeBlockAt(0x110) + 2] = 0x03;
                   b[ModeBlockAt(0x110) + 3] = 0x07;
                 });
  vesa::BuildCatalogue();
  EXPECT_EQ(vesa::WriteWindow, c.writeWindow);
}

INSTANTIATE_TEST_SUITE_P(Windows, WriteWindowRule,
                         testing::Values(WindowCase{0x03, 0x07, 1}, WindowCase{0x07, 0x07, 0},
                                         WindowCase{0x03, 0x03, 0xFFFF},
                                         WindowCase{0x07, 0x00, 0}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, std::to_string(one.param.winA) + " and " + std::to_string(one.param.winB));
    });

TEST(BuildCatalogue, WithoutAWritableWindowTheBiosRefusesTheMovesAndDrawingGoesOn) {
  PowerOnPatched("readonly", [](std::vector<uint8_t>& b) {
    // Takes the writable bit from window A in all 28 modes. Window B is not supported in this
    // capture, so no window is left to write through.
    for (uint16_t mode = 0x100; mode <= 0x11B; ++mode) b[ModeBlockAt(mode) + 2] = 0x03;
  });
  vesa::InitDriver();
  ASSERT_TRUE(vesa::SetMode(0x111, false));
  EXPECT_EQ(vesa::WriteWindow, 0xFFFF);
  vesa::HorizontalLine(0, 51, 639, 31, 63, 31);
  vesa::DrawLine(0, 0, 639, 479, 1, 2, 3);
  // Room for the 8-byte header and 200 x 2 pixels of 2 bytes, 808 bytes in all.
  std::vector<uint8_t> storage(8 + 200 * 2 * 2);
  vesa::ImageBlock block{storage.data(), uint32_t(storage.size())};
  vesa::GetImage(100, 51, 299, 52, block);
  vesa::PutImage(100, 300, block);
  vesa::ClearScreen(1, 1, 1);
  // Refused moves are counted too, so this shows that the drawing did ask for other banks.
  EXPECT_GT(machine::WindowMoves(), 0u);
  EXPECT_EQ(machine::WindowPosition(), 0u);  // every move refused
}

TEST(BuildCatalogue, AModeNotSupportedInHardwareKeepsItsRecordButIsNotPresent) {
  // Clears bit 0 of the attributes, the hardware support. Only the flags change; the sizes and the
  // derived values stay readable in the record.
  PowerOnPatched("unsupported", [](std::vector<uint8_t>& b) { b[ModeBlockAt(0x111)] &= 0xFE; });
  vesa::BuildCatalogue();
  EXPECT_EQ(Catalogue.PresentOf(0x111), 0);
  EXPECT_EQ(Catalogue.ModeOf(0x111).Supported, 0);
  EXPECT_EQ(uint32_t(Catalogue.ModeOf(0x111).XResolution), 640);
  EXPECT_EQ(Catalogue.ModeOf(0x111).BytesPerPixel, 2);
}

TEST(BuildCatalogue, AModeWithoutResolutionHasNoBytesPerPixel) {
  PowerOnPatched("nowidth", [](std::vector<uint8_t>& b) {
    // Bytes 18 and 19 hold XResolution. A width of 0 must not be divided by, so BytesPerPixel
    // becomes 0, while the mode stays present because its support bit is untouched.
    b[ModeBlockAt(0x101) + 18] = 0;
    b[ModeBlockAt(0x101) + 19] = 0;
  });
  vesa::BuildCatalogue();
  EXPECT_EQ(uint32_t(Catalogue.ModeOf(0x101).XResolution), 0);
  EXPECT_EQ(Catalogue.ModeOf(0x101).BytesPerPixel, 0);
  EXPECT_EQ(Catalogue.PresentOf(0x101), 1);
}

TEST(BuildCatalogue, IsFalseWithoutVbeButStillAsksForEveryMode) {
  PowerOnPatched("novbe", [](std::vector<uint8_t>& b) {
    // 4Fh in the low byte still says that the call is known; 01h in the high byte says that it
    // failed. The mode entries are left as they were, so mode 111h is found even though the result
    // is false.
    b[kInfoStatus] = 0x4F;
    b[kInfoStatus + 1] = 0x01;  // 014Fh
  });
  EXPECT_FALSE(vesa::BuildCatalogue());
  EXPECT_EQ(Catalogue.PresentOf(0x111), 1);
}

TEST(BuildCatalogue, IsFalseForAnotherSignature) {
  PowerOnPatched("signature", [](std::vector<uint8_t>& b) { std::memcpy(&b[kInfoBlock], "VBE2", 4); });
  EXPECT_FALSE(vesa::BuildCatalogue());
}

TEST(BuildCatalogue, AModeTheBiosRefusesGetsAnEmptyRecordOnRebuild) {
  vesa_testing::PowerOnWith(testing_support::VbeCapture("qemu-cirrus-4mb.bin"));
  vesa::BuildCatalogue();
  // This BIOS does not describe mode 100h. The values written here must be gone after the second
  // scan, or a stale mode could pass for a real one.
  Catalogue.ModeOf(0x100).XResolution = 123;  // left over from an earlier scan
  Catalogue.PresentOf(0x100) = 1;
  vesa::BuildCatalogue();
  EXPECT_TRUE(IsZero(Catalogue.ModeOf(0x100)));
  EXPECT_EQ(Catalogue.PresentOf(0x100), 0);
}

// ---------------------------------------------------------- FindBestMode

struct Offer {
  uint16_t mode, width, height;
  uint8_t bits;
};

struct BestCase {
  std::vector<Offer> offers;
  uint16_t width, height;
  uint8_t minBits;
  // 0 means that no mode qualified.
  uint16_t best;
};

class FindBest : public testing::TestWithParam<BestCase> {};

TEST_P(FindBest, TakesTheFirstModeStrictlyNearerInBothSizes) {
  const BestCase& c = GetParam();
  // Starts from an empty catalogue, so what an earlier test scanned cannot take part. The offers
  // fill in only size and depth; the search has to manage without the support flag and PresentOf.
  std::memset(&Catalogue, 0, sizeof Catalogue);
  for (const Offer& o : c.offers) {
    vesa::ModeRecord& record = Catalogue.ModeOf(o.mode);
    record.XResolution = o.width;
    record.YResolution = o.height;
    record.BitsPerPixel = o.bits;
  }
  EXPECT_EQ(vesa::FindBestMode(c.width, c.height, c.minBits), c.best);
}

// All three have the same size, so none is nearer than another and the first with enough bits
// stays: 110h for 15 bits, 111h for 16. No mode offers 32.
const std::vector<Offer> kVga = {
    {0x110, 640, 480, 15}, {0x111, 640, 480, 16}, {0x112, 640, 480, 24}};
// For 700 x 500 the distances are 60 and 20 to 640 x 480 but 100 and 100 to 800 x 600, so 111h
// wins. For 790 x 590 they are 150 and 110 against 10 and 10, so 114h does.
const std::vector<Offer> kTwoSizes = {{0x111, 640, 480, 16}, {0x114, 800, 600, 16}};

INSTANTIATE_TEST_SUITE_P(
    Cases, FindBest,
    testing::Values(BestCase{kVga, 640, 480, 16, 0x111}, BestCase{kVga, 640, 480, 15, 0x110},
                    BestCase{kVga, 640, 480, 32, 0}, BestCase{kTwoSizes, 700, 500, 16, 0x111},
                    BestCase{kTwoSizes, 790, 590, 16, 0x114},
                    // An empty record qualifies only for minBits 0.
                    BestCase{{}, 0, 0, 0, 0x100}, BestCase{{}, 0, 0, 1, 0}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, std::to_string(one.param.width) + "x" + std::to_string(one.param.height) + " " + std::to_string(one.param.minBits) + " bits");
    });

// --------------------------------------------------------------- SetMode

TEST(SetMode, LoadsTheDriverStateOfMode111) {
  vesa_testing::PowerOnWith("default");
  vesa::InitDriver();
  // Values that a fresh mode would not have, so the checks below can tell what SetMode resets from
  // what it leaves alone.
  vesa::CurrentBank = 7;
  vesa::DisplayX = 3;
  vesa::DisplayY = 4;
  vesa::PageOrigin = 9;
  ASSERT_TRUE(vesa::SetMode(0x111, false));
  EXPECT_EQ(vesa::CurrentMode, 0x111);
  EXPECT_EQ(vesa::LineBytes, 1280);
  EXPECT_EQ(vesa::MaxX, 639);
  EXPECT_EQ(vesa::MaxY, 479);
  EXPECT_EQ(vesa::XRes, 640);
  EXPECT_EQ(vesa::YRes, 480);
  EXPECT_EQ(vesa::ModeBits, 16);
  EXPECT_EQ(vesa::PixelBytes, 2);
  // Five bits of red and blue reach 31, six bits of green reach 63.
  EXPECT_EQ(vesa::RedMax, 31);
  EXPECT_EQ(vesa::GreenMax, 63);
  EXPECT_EQ(vesa::BlueMax, 31);
  EXPECT_EQ(vesa::CurrentBank, 0);
  EXPECT_EQ(vesa::DisplayX, 0);
  EXPECT_EQ(vesa::DisplayY, 0);
  EXPECT_EQ(vesa::PageOrigin, 9);  // left alone
  EXPECT_EQ(vesa::WindowFunction, uint32_t(Catalogue.ModeOf(0x111).WinFuncPtr));
  EXPECT_EQ(vesa::BankStep, 1);
  const machine::DisplayState display = machine::Display();
  EXPECT_FALSE(display.textMode);
  EXPECT_EQ(display.mode, 0x111);
  EXPECT_EQ(display.startX + display.startY, 0u);
}

TEST(SetMode, KeepMemoryAsksForBit15) {
  vesa_testing::StartMode(0x111);
  // The marked byte survives the first mode set and is cleared by the second, so the two calls
  // show both settings of the flag.
  machine::VideoMemory()[100] = 0x5A;
  ASSERT_TRUE(vesa::SetMode(0x111, true));
  EXPECT_EQ(vesa_testing::Byte(100), 0x5A);
  ASSERT_TRUE(vesa::SetMode(0x111, false));
  EXPECT_EQ(vesa_testing::Byte(100), 0);
}

TEST(SetMode, AModeWithoutRecordLoadsZerosAndFails) {
  vesa_testing::StartMode(0x111, testing_support::VbeCapture("qemu-stdvga-16mb.bin"));
  EXPECT_FALSE(vesa::SetMode(0x108, false));  // a text mode this BIOS does not describe
  // The driver state is loaded even though the call fails, so the result has to be checked before
  // drawing.
  EXPECT_EQ(vesa::CurrentMode, 0x108);
  EXPECT_EQ(vesa::WindowFunction, 0u);
  // The last column is the width less one, and 0 - 1 wraps to 0xFFFF in 16 bits. A limit like this
  // clips nothing, so drawing in this state cannot rely on MaxX and MaxY.
  EXPECT_EQ(vesa::MaxX, 0xFFFF);
  EXPECT_EQ(vesa::MaxY, 0xFFFF);
  EXPECT_EQ(vesa::ModeBits, 0);
  EXPECT_EQ(vesa::PixelBytes, 0);
  EXPECT_EQ(vesa::RedMax, 0);
  vesa::PutPixelRGB(10, 10, 31, 63, 31);  // nothing to draw with, nothing breaks
}

TEST(SetMode, CountsBankPositionsOnAFinerGranularity) {
  vesa_testing::StartMode(0x111, testing_support::VbeCapture("qemu-cirrus-4mb.bin"));
  EXPECT_EQ(uint32_t(Catalogue.ModeOf(0x111).WinGranularity), 16);
  // The window moves in steps of 16 KB here, so the next 64 KB bank is 64 / 16 = 4 positions
  // further on. With steps of 64 KB it is 1.
  EXPECT_EQ(vesa::BankStep, 4);
}

TEST(Driver, StartsOnPageZeroAndReturnsToTextMode) {
  vesa_testing::PowerOnWith("default");
  // SetMode leaves PageOrigin alone, so a value from an earlier run would persist if InitDriver
  // did not clear it.
  vesa::PageOrigin = 480;
  vesa::InitDriver();
  EXPECT_EQ(vesa::PageOrigin, 0);
  EXPECT_EQ(Catalogue.PresentOf(0x111), 1);
  ASSERT_TRUE(vesa::SetMode(0x111, false));
  vesa::TextMode();
  EXPECT_TRUE(machine::Display().textMode);
  EXPECT_EQ(vesa::CurrentMode, 0x111);  // the state stays as it was
}

TEST(ModeInfo, GivesAnEmptyRecordOutsideTheCatalogue) {
  vesa_testing::PowerOnWith("default");
  vesa::InitDriver();
  // 0FFh and 11Ch lie just outside the two ends of the catalogue, where an index taken unchecked
  // would read beyond it.
  EXPECT_TRUE(IsZero(vesa::ModeInfo(0x0FF)));
  EXPECT_TRUE(IsZero(vesa::ModeInfo(0x11C)));
  EXPECT_EQ(uint32_t(vesa::ModeInfo(0x111).XResolution), 640);
}

}  // namespace
