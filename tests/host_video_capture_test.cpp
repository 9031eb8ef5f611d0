// Video capture: animated PNGs of the display, checked with an independent
// decoder (ffmpeg, which composes the frames onto the canvas as a browser
// does) against the pictures that went in, and shots taken at the same
// retraces of a headless run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/outputs/png.h"
#include "host/scripts/script.h"
#include "host/outputs/apng.h"
#include "host/outputs/video_capture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDataDir;

// What a shell command writes on standard output.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char block[65536];
  for (size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, got);
  pclose(pipe);
  return out;
}

bool HaveFfmpeg() {
  return std::system("ffmpeg -version > /dev/null 2>&1 && ffprobe -version > /dev/null 2>&1") == 0;
}

// An APNG as ffmpeg plays it: the canvas at 60 frames a second.
struct Movie {
  int width = 0, height = 0;
  int distinctFrames = 0;  // frames in the file
  std::vector<std::vector<uint8_t>> frames;  // one per retrace, RGB
};

Movie Decode(const std::string& path) {
  Movie movie;
  const std::string probe =
      Output("ffprobe -v error -count_frames -select_streams v -show_entries "
             "stream=width,height,nb_read_frames -of csv=p=0 '" + path + "'");
  if (std::sscanf(probe.c_str(), "%d,%d,%d", &movie.width, &movie.height, &movie.distinctFrames) != 3) {
    ADD_FAILURE() << "ffprobe cannot read " << path << ": " << probe;
    return movie;
  }
  const std::string raw = Output("ffmpeg -v error -i '" + path +
                                 "' -fps_mode cfr -r 60 -f rawvideo -pix_fmt rgb24 -");
  const size_t frameBytes = size_t(movie.width) * movie.height * 3;
  for (size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
    movie.frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + frameBytes));
  }
  return movie;
}

// A picture on a black canvas, top left, as the recording shows it.
std::vector<uint8_t> OnCanvas(const machine::Picture& picture, int width, int height) {
  std::vector<uint8_t> out(size_t(width) * height * 3, 0);
  for (int y = 0; y < picture.height && y < height; ++y) {
    for (int x = 0; x < picture.width && x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        out[(size_t(y) * width + x) * 3 + c] = picture.rgb[(size_t(y) * picture.width + x) * 3 + c];
      }
    }
  }
  return out;
}

machine::Picture Pattern(int width, int height, int seed) {
  machine::Picture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (size_t i = 0; i < picture.rgb.size(); ++i) picture.rgb[i] = uint8_t((i * 7 + seed * 31) ^ (i >> 5));
  return picture;
}

class VideoCapture : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_FAIL() << "ffmpeg and ffprobe are needed (./dev installs them)";
  }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  // Nothing but `names` in the folder: no spool or part left beside.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string ShotName(int retrace) const {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.png", retrace);
    return Path(name);
  }
  TempDataDir dir_{"video_capture", true};
};

// Frames of every kind the writer meets: a first one, changes large and of
// one pixel, runs of one picture, a larger and a smaller size and back.
TEST_F(VideoCapture, TheWriterGivesBackEveryFrameAtItsRetrace) {
  std::vector<machine::Picture> input;
  machine::Picture a = Pattern(64, 48, 1);
  input.push_back(a);
  input.push_back(a);                      // the same picture: a longer delay
  machine::Picture b = a;
  b.rgb[(10 * 64 + 20) * 3 + 1] ^= 0xFF;  // one pixel
  input.push_back(b);
  machine::Picture c = b;
  for (int y = 30; y < 40; ++y) {
    for (int x = 5; x < 60; ++x) c.rgb[(size_t(y) * 64 + x) * 3] = uint8_t(x * y);
  }
  for (int i = 0; i < 4; ++i) input.push_back(c);
  input.push_back(Pattern(80, 40, 2));     // wider, not as tall
  input.push_back(Pattern(80, 40, 3));
  input.push_back(Pattern(32, 24, 4));     // smaller: the rest turns black
  input.push_back(a);
  input.push_back(a);

  host::ApngStream stream;
  std::string error;
  ASSERT_TRUE(host::ApngBegin(stream, Path("out.png"), error)) << error;
  for (const machine::Picture& picture : input) {
    ASSERT_TRUE(host::ApngAddFrame(stream, picture, error)) << error;
  }
  ASSERT_TRUE(host::ApngEnd(stream, error)) << error;
  EXPECT_EQ(Files(), std::vector<std::string>{"out.png"});

  const Movie movie = Decode(Path("out.png"));
  EXPECT_EQ(movie.width, 80);
  EXPECT_EQ(movie.height, 48);
  EXPECT_EQ(movie.distinctFrames, 7);
  ASSERT_EQ(movie.frames.size(), input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    EXPECT_EQ(movie.frames[i], OnCanvas(input[i], 80, 48)) << "retrace " << i;
  }
  // Plain PNG readers see the first frame.
  machine::Picture still;
  ASSERT_TRUE(host::ReadPng(Path("out.png"), still, error)) << error;
  EXPECT_EQ(still.rgb, OnCanvas(input[0], 80, 48));
}

// A picture at rest longer than one frame's delay can say (65,535
// retraces, 18 minutes) goes on in a frame of one pixel.
TEST_F(VideoCapture, ARestLongerThanTheLongestDelayKeepsItsLength) {
  const machine::Picture a = Pattern(8, 8, 5);
  host::ApngStream stream;
  std::string error;
  ASSERT_TRUE(host::ApngBegin(stream, Path("rest.png"), error)) << error;
  constexpr int kRetraces = 65535 + 100;
  for (int i = 0; i < kRetraces; ++i) ASSERT_TRUE(host::ApngAddFrame(stream, a, error)) << error;
  ASSERT_TRUE(host::ApngEnd(stream, error)) << error;
  const Movie movie = Decode(Path("rest.png"));
  EXPECT_EQ(movie.distinctFrames, 2);
  ASSERT_EQ(movie.frames.size(), size_t(kRetraces));
  EXPECT_EQ(movie.frames.back(), a.rgb);
  EXPECT_LT(fs::file_size(Path("rest.png")), 1000u);
}

// A headless run that records while aiming, firing, and going back to the
// text screen, with a shot at every retrace: the recording is those shots.
TEST_F(VideoCapture, ARecordingOfAScriptedRunIsItsShotsAtEveryRetrace) {
  constexpr int kRetraces = 150;
  std::string script = "record " + Path("play.png") + "\n";  // retrace 1, still in text mode
  for (int r = 0; r < kRetraces; ++r) {
    if (r == 10) script += "press right\n";                  // scroll to the tank
    if (r > 10 && r < 30) script += "move 16 2\n";
    if (r == 30) script += "release right\n";
    if (r == 32) script += "key 6\n";                        // the tank shows
    if (r == 35) script += "press left\n";
    if (r > 35 && r < 60 && r % 3 == 0) script += "move -20 4\n";  // the gun turns
    if (r == 60) script += "release left\n";
    if (r == 62) script += "key 5\n";                        // fire
    if (r == 130) script += "key esc\n";                    // back to text mode
    script += "shot " + ShotName(r) + "\nwait 1\n";
  }
  script += "record stop\nkey enter\n";
  dir_.Write("script.txt", script);
  const testing_support::ProgramRun run = testing_support::RunProgram(
      dir_.path(), "bin/tankfield", "--headless --seed 1 --script '" + Path("script.txt") + "'");
  ASSERT_EQ(run.code, 0) << run.errors;

  const Movie movie = Decode(Path("play.png"));
  EXPECT_EQ(movie.width, 720);   // the text screen's width
  EXPECT_EQ(movie.height, 480);  // the graphics mode's height
  ASSERT_EQ(movie.frames.size(), size_t(kRetraces));
  int changes = 0;
  std::string error;
  for (int r = 0; r < kRetraces; ++r) {
    machine::Picture shot;
    ASSERT_TRUE(host::ReadPng(ShotName(r), shot, error)) << error;
    EXPECT_EQ(movie.frames[size_t(r)], OnCanvas(shot, movie.width, movie.height)) << "retrace " << r;
    if (r > 0 && movie.frames[size_t(r)] != movie.frames[size_t(r) - 1]) ++changes;
  }
  // Scrolling, the tank, the turning gun, the flight, the text screen.
  EXPECT_GT(changes, 40);
  EXPECT_EQ(movie.distinctFrames, changes + 1);
}

TEST_F(VideoCapture, ARecordingLeftRunningIsWrittenWhenTheProgramEnds) {
  dir_.Write("script.txt", "wait 3\nrecord " + Path("end") + "\nwait 20\nkey esc\nwait 2\nkey enter\n");
  const testing_support::ProgramRun run = testing_support::RunProgram(
      dir_.path(), "bin/tankfield", "--headless --seed 1 --script '" + Path("script.txt") + "'");
  ASSERT_EQ(run.code, 0) << run.errors;
  EXPECT_NE(run.errors.find("finished and written"), std::string::npos) << run.errors;
  // A name without an extension is an animated PNG too.
  const Movie movie = Decode(Path("end"));
  EXPECT_EQ(movie.frames.size(), 23u);  // retraces 4 to 26, the last before the end
}

// A recording that cannot be written stops the run with 74 and leaves
// nothing: when it cannot begin, when `record stop` cannot put it in
// place, and when the end of the program cannot (the name is a folder).
TEST_F(VideoCapture, ARecordingThatCannotBeWrittenExits74AndLeavesNothing) {
  struct Case {
    const char* what;
    std::string script;
  };
  fs::create_directory(dir_.path() / "taken.png");
  const Case cases[] = {
      {"no folder", "record " + Path("none/x.png") + "\nwait 5\nrecord stop\nkey esc\nkey enter\n"},
      {"record stop", "record " + Path("taken.png") + "\nwait 5\nrecord stop\nkey esc\nkey enter\n"},
      {"program end", "record " + Path("taken.png") + "\nwait 5\nkey esc\nwait 2\nkey enter\n"},
  };
  for (const Case& c : cases) {
    dir_.Write("script.txt", c.script);
    const testing_support::ProgramRun run = testing_support::RunProgram(
        dir_.path(), "bin/tankfield", "--headless --script '" + Path("script.txt") + "'");
    EXPECT_EQ(run.code, host::kExitCannotWrite) << c.what << ": " << run.errors;
    EXPECT_NE(run.errors.find("cannot write"), std::string::npos) << c.what << ": " << run.errors;
    EXPECT_EQ(Files(), (std::vector<std::string>{"script.txt", "stderr.txt", "stdout.txt", "taken.png"}))
        << c.what;
    EXPECT_TRUE(fs::is_empty(dir_.path() / "taken.png")) << c.what;
  }
}

TEST(VideoCaptureScript, RecordLinesAreCheckedBeforeTheRun) {
  struct Case {
    const char* script;
    const char* error;  // "" when the script is good
  };
  const Case cases[] = {
      {"record a.png\nwait 9\nrecord stop\n", ""},
      {"record a.APNG\nrecord stop\nrecord b\n", ""},  // one left running ends with the program
      {"record my clip.png\nrecord stop\n", ""},       // FILE is the rest of the line
      {"record ./stop\nrecord stop\n", ""},            // a file named stop
      {"record\n", "'s':1: missing argument: record FILE (or record stop)"},
      {"wait 1\nrecord stop\n", "'s':2: record stop without a recording running"},
      {"record a.png\nrecord stop\nrecord stop\n", "'s':3: record stop without a recording running"},
      {"record a.png\nwait 5\nrecord b.png\n",
       "'s':3: record 'b.png' while the recording of line 1 runs (end that one with record stop first)"},
  };
  // .mp4 and .webm where the build has the encoder, a clear refusal where not.
  const std::string offered = host::kVideoEncoderBuilt
                                  ? "(offered: .png or .apng, animated PNG; .mp4, H.264; .webm, VP9)"
                                  : "(offered: .png or .apng, animated PNG)";
  const std::string gif = "'s':1: no video format for '.gif' " + offered;
  auto refused = [](const std::string& extension) {
    return host::kVideoEncoderBuilt
               ? std::string()
               : "'s':1: no video format for '" + extension +
                     "' in this build: it was built without FFmpeg's libavcodec, libavformat and "
                     "libswscale (Debian: libavcodec-dev libavformat-dev libswscale-dev); .png or .apng "
                     "(animated PNG) is offered";
  };
  const std::string webm = refused(".webm"), mp4 = refused(".mp4");
  const Case formats[] = {
      {"record a.gif\n", gif.c_str()},
      {"record dir.d/clip.webm\nrecord stop\n", webm.c_str()},
      {"record clip.MP4\nrecord stop\n", mp4.c_str()},
  };
  for (const auto& table : {std::span<const Case>(cases), std::span<const Case>(formats)}) {
    for (const Case& c : table) {
      std::vector<host::ScriptCommand> commands;
      std::string error;
      const bool good = host::ParseScript(c.script, "s", commands, error);
      EXPECT_EQ(good, c.error[0] == '\0') << c.script;
      EXPECT_EQ(error, c.error) << c.script;
    }
  }
  std::vector<host::ScriptCommand> commands;
  std::string error;
  ASSERT_TRUE(host::ParseScript("record my clip.png\nrecord ./stop\n", "s", commands, error) == false);
  ASSERT_TRUE(host::ParseScript("record my clip.png\nrecord stop\n", "s", commands, error)) << error;
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].kind, host::CommandKind::kRecord);
  EXPECT_EQ(commands[0].file, "my clip.png");
  EXPECT_EQ(commands[1].kind, host::CommandKind::kRecordStop);
}

}  // namespace
