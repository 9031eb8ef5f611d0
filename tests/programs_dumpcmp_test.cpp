// tools/dumpcmp, which the DOS differential test (scripts/test-dos.sh)
// relies on: the drawing area it compares, the place of a difference as
// the mode's pixel coordinates, a screenshot against a dump at a display
// start, and the modes hlstest visits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/outputs/png.h"
#include "support/test_support.h"

namespace {

constexpr size_t kDumpBytes = 2 * 1024 * 1024;  // the DOSBox profile's memory

struct DumpCase {
  const char* arguments;  // mode and area
  size_t changed;         // byte that differs in the second dump (or kDumpBytes: none)
  size_t secondBytes;     // size of the second dump
  int code;
  const char* output;     // part of what it prints
};

class DumpCompare : public testing::TestWithParam<DumpCase> {
 protected:
  testing_support::TempDataDir dir_{"dumpcmp", true};
};

TEST_P(DumpCompare, NamesTheFirstDifferenceInsideTheArea) {
  const DumpCase& c = GetParam();
  std::vector<uint8_t> first(kDumpBytes, 0x11);
  std::vector<uint8_t> second(first.begin(), first.begin() + ptrdiff_t(c.secondBytes));
  if (c.changed < second.size()) second[c.changed] = 0x99;
  dir_.Write("A.BIN", first);
  dir_.Write("B.BIN", second);
  const testing_support::ProgramRun run = testing_support::RunProgram(
      dir_.path(), "tools/dumpcmp",
      "--adapter '" + testing_support::VbeCapture("dosbox-s3-2mb.bin") + "' --label case " + c.arguments +
          " A.BIN B.BIN");
  EXPECT_EQ(run.code, c.code) << run.errors;
  const std::string text = testing_support::ReadText(dir_ / "stdout.txt") + run.errors;
  EXPECT_NE(text.find(c.output), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCompare,
    testing::Values(
        // tankfield's area: 3120 x 601 bytes; row 3, pixel 5, its high byte.
        DumpCase{"--mode 111 --line-bytes 3120 --rows 601", 3 * 3120 + 5 * 2 + 1, kDumpBytes, 1,
                 "case: mode 111h: first difference at byte 9371 = (x 5, y 3), byte 1 of the pixel: "
                 "11h in A.BIN, 99h in B.BIN;\n  1 of 1875120 bytes differ, within x 5..5, y 3..3"},
        // Past the area nothing counts.
        DumpCase{"--mode 111 --line-bytes 3120 --rows 601", 3120 * 601, kDumpBytes, 0,
                 "case: mode 111h: the same (3120 x 601 bytes)"},
        // The catalogue's geometry: 112h has 2560-byte lines of 4-byte pixels, 480 rows.
        DumpCase{"--mode 112", 479 * 2560 + 639 * 4 + 3, kDumpBytes, 1, "(x 639, y 479), byte 3 of the pixel"},
        DumpCase{"--mode 112", 480 * 2560, kDumpBytes, 0, "the same (2560 x 480 bytes)"},
        // A dump that cannot hold the area is an error, not a difference.
        DumpCase{"--mode 117", kDumpBytes, 2048 * 767, 2, "B.BIN: too short"},
        DumpCase{"--mode 11B", kDumpBytes, kDumpBytes, 2, "the catalogue gives no drawing area"}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, one.param.output);
    });

// One red pixel at (203, 102) of a mode 111h dump with 3120-byte lines; the
// screenshot has it at (3, 2), as the display shows it from start (200, 100).
struct ViewCase {
  const char* start;
  uint8_t red, green;  // the screenshot's pixel (3, 2)
  int code;
  const char* output;
};

class DumpView : public testing::TestWithParam<ViewCase> {
 protected:
  testing_support::TempDataDir dir_{"dumpcmp_view", true};
};

TEST_P(DumpView, ComparesTheScreenWithTheDumpFromTheDisplayStart) {
  const ViewCase& c = GetParam();
  std::vector<uint8_t> dump(kDumpBytes, 0);
  dump[102 * 3120 + 203 * 2 + 1] = 0xF8;  // 5:6:5 red 31
  dir_.Write("A.BIN", dump);
  machine::Picture shot{640, 480, std::vector<uint8_t>(640 * 480 * 3, 0)};
  shot.rgb[(2 * 640 + 3) * 3] = c.red;
  shot.rgb[(2 * 640 + 3) * 3 + 1] = c.green;
  std::string error;
  ASSERT_TRUE(host::WritePng((dir_ / "shot.png").string(), shot, error)) << error;
  const testing_support::ProgramRun run = testing_support::RunProgram(
      dir_.path(), "tools/dumpcmp",
      "--adapter '" + testing_support::VbeCapture("dosbox-s3-2mb.bin") +
          "' --mode 111 --line-bytes 3120 --view shot.png --start " + c.start + " A.BIN");
  EXPECT_EQ(run.code, c.code) << run.errors;
  const std::string text = testing_support::ReadText(dir_ / "stdout.txt");
  EXPECT_NE(text.find(c.output), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpView,
    testing::Values(
        // 5 bits widened to 8 either by copying the top bits or by rounding.
        ViewCase{"200,100", 0xFF, 0, 0, "the view from (200, 100) is what the dump holds there"},
        ViewCase{"200,100", 0xF8, 0, 0, "is what the dump holds there"},
        ViewCase{"200,100", 0xFF, 4, 1, "differs from the dump at (x 3, y 2) of the view; 1 pixels differ"},
        ViewCase{"0,0", 0xFF, 0, 1, "the view from (0, 0) differs from the dump at (x 3, y 2)"}),
    [](const auto& one) {
      return testing_support::CaseName(one.index, one.param.start);
    });

TEST(DumpModes, ListsTheDirectColourModesHlstestVisits) {
  testing_support::TempDataDir dir("dumpcmp_modes");
  const testing_support::ProgramRun run = testing_support::RunProgram(
      dir.path(), "tools/dumpcmp", "--adapter '" + testing_support::VbeCapture("dosbox-s3-2mb.bin") + "' --modes");
  EXPECT_EQ(run.code, 0) << run.errors;
  EXPECT_EQ(testing_support::ReadText(dir / "stdout.txt"), "110\n111\n112\n113\n114\n115\n116\n117\n");
}

}  // namespace
