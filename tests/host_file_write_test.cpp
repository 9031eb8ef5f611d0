// Files the host writes: whole or not at all, through a fresh temporary
// file beside the target; what is not a plain file of ours to replace is
// refused and left as it was; ending signals leave no temporary file; two
// writers of one name never give a mixed file. Then the same rules as the
// programs apply them (--dump-terrain, script shots).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ending_signals.h"
#include "host/outputs/file_write.h"
#include "host/outputs/png.h"
#include "host/outputs/video_capture.h"
#include "host/outputs/input_recording.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDataDir;

// The two texts have to differ, or a target that was left alone could not be told from one that
// was replaced. Plain plants kOld unless given other text.
const std::string kOld = "the file as it was\n";
const std::string kNew = "new bytes\n";

// Every entry under `root`, as lstat sees it (links not followed), with
// the bytes of regular files.
void SnapshotInto(const fs::path& root, const fs::path& folder, std::map<std::string, std::string>& entries) {
  // The recursion changes `folder` but passes `root` on unchanged, so a file two levels down is
  // keyed by its path from the top, such as "sub/real.png".
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat st {};
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    std::string what;
    if (S_ISLNK(st.st_mode)) {
      // The text of the link is recorded, not what it leads to. Loops and links to nowhere can be
      // listed this way, and a link that was replaced or pointed elsewhere shows as a difference.
      what = "link to " + fs::read_symlink(entry.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      // Mode and link count stand beside the bytes, so a changed permission or an extra hard link
      // makes two snapshots differ even when the content is equal. The mode prints in decimal:
      // 0644 appears as 420.
      what = "file " + std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_nlink) + " " +
             testing_support::ReadText(entry.path());
    } else if (S_ISDIR(st.st_mode)) {
      what = "directory";
      SnapshotInto(root, entry.path(), entries);
    } else {
      // Special files are noted by type and not opened, because opening a FIFO for reading would
      // wait for a writer.
      what = "special " + std::to_string(st.st_mode & S_IFMT);
    }
    entries[entry.path().lexically_relative(root).string()] = what;
  }
}

// The sorted map lets two states of a folder be compared with ==, which catches missing, extra and
// altered entries at once.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  SnapshotInto(root, root, entries);
  return entries;
}

// Temporary files of ours left anywhere under `root`.
std::vector<std::string> Leftovers(const fs::path& root) {
  // Built on Snapshot, so subfolders are searched too. A planted name that starts with ".tf" would
  // be counted as well, which is why the test that plants one compares snapshots instead.
  std::vector<std::string> left;
  for (const auto& [name, what] : Snapshot(root)) {
    // The keys are paths such as "sub/.tfabc", so the last component is taken first. With position
    // 0, rfind can match at the start alone, which makes it a prefix test.
    if (fs::path(name).filename().string().rfind(".tf", 0) == 0) left.push_back(name);
  }
  return left;
}

void Plain(const TempDataDir& dir, const std::string& name, const std::string& text = kOld) {
  dir.Write(name, text);
}

// `to` is stored as given and need not exist. A relative one is resolved from the folder that
// holds the link, not from the current directory.
void Link(const TempDataDir& dir, const std::string& name, const std::string& to) {
  fs::create_directories((dir / name).parent_path());
  fs::create_symlink(to, dir / name);
}

// The ASSERT macros return from the function they stand in, so a failure here ends this helper but
// not the test that called it.
void Socket(const TempDataDir& dir, const std::string& name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = dir.Path(name);
  // The size must be strictly smaller than the array, as strcpy also writes the terminating zero.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing the descriptor does not remove the name that bind made, so the socket file stays in
  // the folder for the case to meet.
  close(fd);
}

// Each case plants its entries, takes a snapshot, writes kNew to `name` and takes another. A
// success may change the one entry in `lands`; a refusal may change nothing.
TEST(FileWrite, TargetsOfEveryKind) {
  struct Case {
    const char* what;
    std::function<void(const TempDataDir&)> plant;
    std::string name;   // written
    std::string lands;  // the entry that then holds the new bytes; empty: refused
    const char* why;    // part of the error of a refusal
  } cases[] = {
      {"absent", [](const TempDataDir&) {}, "shot.png", "shot.png", ""},
      {"a regular file", [](const TempDataDir& d) { Plain(d, "shot.png"); }, "shot.png", "shot.png", ""},
      {"a name of 255 characters", [](const TempDataDir&) {}, std::string(251, 'n') + ".png",
       std::string(251, 'n') + ".png", ""},
      {"a name of 256 characters", [](const TempDataDir&) {}, std::string(252, 'n') + ".png", "",
       "too long"},
      {"planted NAME.part and NAME.XXXXXX, a file and a link to another file",
       [](const TempDataDir& d) {
         // These names would be hit by a temporary file with a predictable name or an unfilled
         // template. Two of them are links to victim, so writing through one would alter victim's
         // bytes and the final comparison would show it.
         Plain(d, "victim");
         Plain(d, "shot.png.part");
         Link(d, "shot.png.XXXXXX", "victim");
         Link(d, ".tfXXXXXX", "victim");
       },
       "shot.png", "shot.png", ""},
      {"a link to a file", [](const TempDataDir& d) { Plain(d, "real.png"); Link(d, "shot.png", "real.png"); },
       "shot.png", "real.png", ""},
      {"links to a link to a file in another folder",
       [](const TempDataDir& d) {
         // The path takes two hops and ends in another folder. The new bytes must arrive in
         // sub/real.png while shot.png and middle both remain links.
         Plain(d, "sub/real.png");
         Link(d, "middle", "sub/real.png");
         Link(d, "shot.png", "middle");
       },
       "shot.png", "sub/real.png", ""},
      {"a directory", [](const TempDataDir& d) { fs::create_directory(d / "shot.png"); }, "shot.png", "",
       "a directory"},
      {"a FIFO", [](const TempDataDir& d) { ASSERT_EQ(mkfifo(d.Path("shot.png").c_str(), 0644), 0); },
       "shot.png", "", "a FIFO"},
      {"a socket", [](const TempDataDir& d) { Socket(d, "shot.png"); }, "shot.png", "", "a socket"},
      {"a link to a device", [](const TempDataDir& d) { Link(d, "shot.png", "/dev/null"); }, "shot.png", "",
       "a character device"},
      {"a link to a directory", [](const TempDataDir& d) {
         fs::create_directory(d / "sub");
         Link(d, "shot.png", "sub");
       },
       "shot.png", "", "a directory"},
      {"a link that leads nowhere", [](const TempDataDir& d) { Link(d, "shot.png", "gone/victim"); },
       "shot.png", "", "leads nowhere"},
      {"a loop of links", [](const TempDataDir& d) { Link(d, "shot.png", "b"); Link(d, "b", "shot.png"); },
       "shot.png", "", "symbolic links"},
      {"a file with a second name (hard link)",
       [](const TempDataDir& d) {
         // Both names share one file. Renaming a new file over shot.png would leave other.png with
         // the old bytes and split the pair, so a refusal is expected and both entries keep their
         // link count of 2.
         Plain(d, "shot.png");
         fs::create_hard_link(d / "shot.png", d / "other.png");
       },
       "shot.png", "", "hard links"},
      {"a read-only file",
       [](const TempDataDir& d) {
         // A rename needs write permission on the folder, not on the file it replaces, so the
         // system would let this file be replaced. The refusal has to come from looking at the
         // file's own mode.
         Plain(d, "shot.png");
         fs::permissions(d / "shot.png", fs::perms::owner_read | fs::perms::group_read);
       },
       "shot.png", "", "read-only"},
      {"a link to a read-only file",
       [](const TempDataDir& d) {
         // The mode that counts is that of the file at the end of the link, since that is the one
         // to be replaced.
         Plain(d, "real.png");
         fs::permissions(d / "real.png", fs::perms::owner_read);
         Link(d, "shot.png", "real.png");
       },
       "shot.png", "", "read-only"},
      {"a missing folder", [](const TempDataDir&) {}, "missing/shot.png", "", "No such file"},
      {"a folder that is a file", [](const TempDataDir& d) { Plain(d, "file"); }, "file/shot.png", "",
       "Not a directory"},
      {"a folder name", [](const TempDataDir& d) { fs::create_directory(d / "sub"); }, "sub/", "",
       "a directory name"},
      {"the empty name", [](const TempDataDir&) {}, "", "", "empty file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataDir dir("file_write");
    c.plant(dir);
    // Taken after planting, so the planted entries belong to the expected state.
    auto expected = Snapshot(dir.path());
    std::string error;
    // The empty name is passed bare, so that the write meets an empty string and not a path built
    // from the folder.
    const std::string path = c.name.empty() ? "" : dir.Path(c.name);
    const bool written = host::WriteFileWhole(path, kNew.data(), kNew.size(), error);
    EXPECT_EQ(written, !c.lands.empty()) << error;
    if (written) {
      EXPECT_EQ(testing_support::ReadText(dir / c.lands), kNew);
      // `name` and `lands` differ just where the write went through a link. For "shot.png" landing
      // in "real.png" the written name must still be a link; for an absent file it must not be
      // one.
      EXPECT_EQ(fs::is_symlink(dir / c.name), c.lands != c.name) << "a link stays a link";
      // The landing entry is taken over from the folder as it now is, its bytes having been
      // compared above. The comparison at the end then judges the other entries.
      expected[c.lands] = Snapshot(dir.path())[c.lands];
    } else {
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
      // The message carries the path as the caller gave it, also when the trouble lies at the far
      // end of a link.
      EXPECT_NE(error.find("cannot write '" + path + "'"), std::string::npos) << error;
    }
    EXPECT_EQ(Snapshot(dir.path()), expected) << "nothing else changed, nothing left beside";
  }
}

// Three ways to fail after the writer has begun: it returns false, it throws, or the target
// changes under it. In each one bytes were already put into the stream, so there is a partial file
// to get rid of.
TEST(FileWrite, AFailedOrThrowingWriterOrAChangedTargetLeavesTheTargetAsItWas) {
  TempDataDir dir("file_write");
  Plain(dir, "shot.png");
  std::string error;
  // What the writer puts into `why` becomes the end of the message, after the usual "cannot write"
  // and the path.
  EXPECT_FALSE(host::WriteFileWhole(dir.Path("shot.png"), error, [](FILE* file, std::string& why) {
    std::fputs("half", file);
    why = "the picture ran out";
    return false;
  }));
  EXPECT_EQ(error, "cannot write '" + dir.Path("shot.png") + "': the picture ran out");
  // The exception has to reach the caller and not turn into a false return. The checks below show
  // that the temporary file was removed on the way out.
  EXPECT_THROW(host::WriteFileWhole(dir.Path("shot.png"), error,
                                    [](FILE* file, std::string&) -> bool {
                                      std::fputs("half", file);
                                      throw std::runtime_error("out of memory");
                                    }),
               std::runtime_error);
  EXPECT_EQ(testing_support::ReadText(dir / "shot.png"), kOld);
  EXPECT_TRUE(Leftovers(dir.path()).empty());

  // The target turned into a FIFO or a link while the file was written.
  for (int link = 0; link < 2; ++link) {
    // late.png does not exist when the write starts, so a check at the start finds nothing to
    // refuse. The writer plants the obstacle itself and reports success, which leaves the refusal
    // to a check made after it returns.
    const std::string path = dir.Path("late.png");
    EXPECT_FALSE(host::WriteFileWhole(path, error, [&](FILE* file, std::string&) {
      std::fputs("picture", file);
      if (link) {
        // The link leads to a plain file, a target that would be accepted at the start. Appearing
        // midway it is refused, and shot.png must keep its bytes.
        fs::create_symlink("shot.png", path);
      } else {
        mkfifo(path.c_str(), 0644);
      }
      return true;
    }));
    EXPECT_NE(error.find(link ? "symbolic link" : "a FIFO"), std::string::npos) << error;
    // The planted entry must still be there with its own type; a rename over it would have left a
    // regular file.
    EXPECT_EQ(fs::is_symlink(path), link == 1);
    EXPECT_EQ(fs::is_fifo(path), link == 0);
    EXPECT_EQ(testing_support::ReadText(dir / "shot.png"), kOld);
    EXPECT_TRUE(Leftovers(dir.path()).empty());
    // The second round needs the name to be absent again at its start.
    fs::remove(path);
  }
}

// Runs `body` in a child process; its wait status.
int InChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // A body may leave with an exit code of its own; one that returns counts as 0. Either way
    // _exit skips the destructors and exit handlers copied from the parent, so the child cannot
    // clean up or report in the parent's place.
    body();
    _exit(0);
  }
  int status = 0;
  // This is the raw wait status, to be read with WIFEXITED or WIFSIGNALED before the code or the
  // signal is taken from it.
  waitpid(pid, &status, 0);
  return status;
}

TEST(FileWrite, AFullDiskMidwayLeavesTheTargetAsItWas) {
  // 24,576 of the terrain dump's 36,542 bytes fit (a file size limit, its
  // signal at the default: the writer has the write fail with EFBIG, as
  // on a full disk, rather than end the process).
  TempDataDir dir("file_write");
  Plain(dir, "terrain.bin");
  const std::string path = dir.Path("terrain.bin");
  const int status = InChild([&] {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{24576, 24576};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::vector<char> terrain(36542, 'x');
    std::string error;
    const bool written = host::WriteFileWhole(path, terrain.data(), terrain.size(), error);
    _exit(!written && error == "cannot write '" + path + "': File too large" ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing_support::ReadText(dir / "terrain.bin"), kOld);
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST(FileWrite, AnEndingSignalLeavesNoTemporaryFileAndKeepsWhatAStreamFlushed) {
  struct Case {
    const char* what;
    int signal;
    bool streamed;
    std::string after;  // the target after the signal
  } cases[] = {
      {"SIGTERM during a shot", SIGTERM, false, kOld},
      {"SIGINT during a shot", SIGINT, false, kOld},
      {"SIGPIPE during a dump", SIGPIPE, false, kOld},
      {"SIGHUP during a recording", SIGHUP, true, "line 1\n"},
      {"SIGTERM during a recording", SIGTERM, true, "line 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataDir dir("file_write");
    Plain(dir, "out");
    const std::string path = dir.Path("out");
    const int status = InChild([&] {
      std::string error;
      if (c.streamed) {
        host::StreamedFile file;
        // Code 2 means the preparation failed and 3, further down, that the child outlived the
        // signal. Neither is a death by signal, so both fail the WIFSIGNALED check.
        if (!host::OpenStreamed(path, file, error)) _exit(2);
        std::fputs("line 1\n", file.file);
        if (!host::FlushStreamed(file, error)) _exit(2);
        // This line is still in the stdio buffer when the signal arrives, so it must be missing
        // from the target.
        std::fputs("line 2, not flushed\n", file.file);
        raise(c.signal);
      } else {
        host::WriteFileWhole(path, error, [&](FILE* file, std::string&) {
          std::fputs("half a picture", file);
          // The flush puts half the picture on disk, so the cleanup has to deal with a temporary
          // file that already holds bytes.
          std::fflush(file);
          raise(c.signal);
          return true;
        });
      }
      _exit(3);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The process must die of the signal it was sent, so that its parent sees the true cause and
    // not an ordinary exit.
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(testing_support::ReadText(dir / "out"), c.after);
    EXPECT_TRUE(Leftovers(dir.path()).empty());
  }
}

// A shot over a taken name that a signal cuts short gives the name back:
// neither the temporary file nor the empty file stays.
TEST(FileWrite, AnEndingSignalDuringAWriteOverATakenNameLeavesNothing) {
  TempDataDir dir("file_write");
  const int status = InChild([&] {
    std::string error;
    host::TakenName taken;
    if (!host::TakeNumberedName(dir.path().string(), "shot-", ".png", taken, error)) _exit(2);
    host::WriteOverTakenName(taken, error, [&](FILE* file, std::string&) {
      std::fputs("half a picture", file);
      std::fflush(file);
      raise(SIGTERM);
      return true;
    });
    _exit(3);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(Snapshot(dir.path()).empty());
}

// A run catches the ending signals over the writer's handlers and puts
// them back at its end (host/ending_signals.h); a signal after that still
// ends the process by its default action with nothing left behind. (The
// writer's handler used to pass the signal on to the run's handler, long
// gone: it was only noted, the process went on and the write finished.)
TEST(FileWrite, AnEndingSignalAfterARunStillEndsTheProcess) {
  TempDataDir dir("file_write");
  Plain(dir, "out");
  const std::string path = dir.Path("out");
  const int status = InChild([&] {
    std::string error;
    if (!host::WriteFileWhole(dir.Path("before"), "x", 1, error)) _exit(2);
    host::CatchEndingSignals();
    if (!host::WriteFileWhole(dir.Path("during"), "x", 1, error)) _exit(2);
    host::RestoreEndingSignals();
    host::WriteFileWhole(path, error, [&](FILE* file, std::string&) {
      std::fputs("half a picture", file);
      std::fflush(file);
      raise(SIGTERM);
      return true;
    });
    _exit(3);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(testing_support::ReadText(dir / "out"), kOld);
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST(FileWrite, AHandlerOfTheProgramsOwnLetsTheWriteFinish) {
  TempDataDir dir("file_write");
  const std::string path = dir.Path("out");
  const int status = InChild([&] {
    // A lambda used as a signal handler cannot capture, so the flag is static; volatile
    // sig_atomic_t is the type a handler may write.
    static volatile sig_atomic_t seen = 0;
    signal(SIGTERM, [](int) { seen = 1; });
    std::string error;
    const bool written = host::WriteFileWhole(path, error, [](FILE* file, std::string&) {
      std::fputs("first half, ", file);
      // The program's handler returns, so raise does too and the writer goes on. The finished file
      // must hold both halves, with `seen` proving that the handler ran.
      raise(SIGTERM);
      std::fputs("second half", file);
      return true;
    });
    _exit(written && seen ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing_support::ReadText(dir / "out"), "first half, second half");
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST(FileWrite, StreamedFilesFinishOrAbandon) {
  TempDataDir dir("file_write");
  Plain(dir, "record.txt");
  Link(dir, "link.txt", "record.txt");
  std::string error;
  host::StreamedFile file;
  // Opened through a link, so the finished bytes must land in record.txt and link.txt must remain
  // a link.
  ASSERT_TRUE(host::OpenStreamed(dir.Path("link.txt"), file, error)) << error;
  std::fputs("wait 5\n", file.file);
  EXPECT_TRUE(host::FlushStreamed(file, error));
  EXPECT_EQ(testing_support::ReadText(dir / "record.txt"), kOld) << "the target changes only at the end";
  std::fputs("key esc\n", file.file);
  ASSERT_TRUE(host::FinishStreamed(file, error)) << error;
  EXPECT_EQ(file.file, nullptr);
  EXPECT_EQ(testing_support::ReadText(dir / "record.txt"), "wait 5\nkey esc\n");
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));

  // The same StreamedFile is used again, which is possible once FinishStreamed has let go of the
  // first stream.
  ASSERT_TRUE(host::OpenStreamed(dir.Path("record.txt"), file, error));
  std::fputs("dropped\n", file.file);
  host::AbandonStreamed(file);
  EXPECT_EQ(testing_support::ReadText(dir / "record.txt"), "wait 5\nkey esc\n");

  // Refused at the start, with the same rules as a whole file.
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  EXPECT_FALSE(host::OpenStreamed(dir.Path("fifo"), file, error));
  EXPECT_NE(error.find("a FIFO"), std::string::npos) << error;
  // The refused open left no stream behind, so finishing must report failure.
  EXPECT_FALSE(host::FinishStreamed(file, error));
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST(FileWrite, TwoWritersOfOneNameNeverGiveAMixedFile) {
  // Two processes write the same name over and over, in small pieces, with
  // contents of different lengths; every read in between sees one of them
  // whole.
  TempDataDir dir("file_write");
  const std::string path = dir.Path("shot.png");
  // Different letters and lengths make a mixture or a cut file unequal to both. In pieces of 4096,
  // a takes 37 writes, the last of 2544 bytes, and b takes 22, the last of 3984.
  const std::string a(150000, 'a');
  const std::string b(90000, 'b');
  std::vector<pid_t> writers;
  for (const std::string* content : {&a, &b}) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (int round = 0; round < 150; ++round) {
        std::string error;
        const bool written = host::WriteFileWhole(path, error, [&](FILE* file, std::string&) {
          for (size_t at = 0; at < content->size(); at += 4096) {
            std::fwrite(content->data() + at, 1, std::min<size_t>(4096, content->size() - at), file);
            // Flushing after each piece spreads the content over many system calls, giving the
            // other writer and the reader time to come in between.
            std::fflush(file);
          }
          return true;
        });
        if (!written) _exit(1);
      }
      // Without this the child would go on with the parent's loop, fork again and run the checks
      // itself.
      _exit(0);
    }
    writers.push_back(pid);
  }
  int reads = 0;
  int mixed = 0;
  for (int done = 0; done < 2;) {
    // Until one writer has finished its first round there may be no file, and that is not counted
    // as a read.
    if (fs::exists(path)) {
      const std::string seen = testing_support::ReadText(path);
      ++reads;
      if (seen != a && seen != b) ++mixed;
    }
    for (pid_t& pid : writers) {
      int status = 0;
      // WNOHANG keeps the reads going while the writers run. A reaped writer is set to 0 and
      // skipped, because waitpid takes 0 to mean a whole process group.
      if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
        pid = 0;
        ++done;
      }
    }
  }
  // Without a single read the check for mixed files would pass while proving nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
  const std::string last = testing_support::ReadText(path);
  EXPECT_TRUE(last == a || last == b);
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

// Names taken for files written later (the window's Ctrl+F5 pictures and
// hotkey recordings): the first number free, whatever holds the others;
// written over that empty file only; given back only while it is ours.
TEST(FileWrite, TakenNamesAreTheFirstFreeNumberAndWrittenOverOnly) {
  TempDataDir dir("file_write");
  const std::string folder = dir.path().string();
  Plain(dir, "shot-0001.png");
  Link(dir, "shot-0003.png", "nowhere");
  std::string error;
  host::TakenName first, second, third;
  ASSERT_TRUE(host::TakeNumberedName(folder, "shot-", ".png", first, error)) << error;
  EXPECT_EQ(first.path, dir.Path("shot-0002.png"));
  EXPECT_EQ(testing_support::ReadText(first.path), "");
  ASSERT_TRUE(host::TakeNumberedName(folder, "shot-", ".png", second, error)) << error;
  EXPECT_EQ(second.path, dir.Path("shot-0004.png"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // Written over the taken file: the bytes, and the name stays.
  EXPECT_TRUE(host::WriteOverTakenName(first, error, [](FILE* file, std::string&) {
    return std::fputs("picture", file) >= 0;
  })) << error;
  EXPECT_EQ(testing_support::ReadText(first.path), "picture");

  // Something else in a taken name, put there before the write or while it
  // runs, is never replaced.
  for (const bool during : {false, true}) {
    SCOPED_TRACE(during ? "during" : "before");
    ASSERT_TRUE(host::TakeNumberedName(folder, "shot-", ".png", third, error)) << error;
    if (!during) {
      fs::remove(third.path);
      Plain(dir, fs::path(third.path).filename().string(), "somebody's\n");
    }
    EXPECT_FALSE(host::WriteOverTakenName(third, error, [&](FILE* file, std::string&) {
      if (during) {
        fs::remove(third.path);
        Plain(dir, fs::path(third.path).filename().string(), "somebody's\n");
      }
      return std::fputs("picture", file) >= 0;
    }));
    EXPECT_EQ(error, "cannot write '" + third.path + "': another file took its name meanwhile; not replaced");
    host::ReleaseTakenName(third);
    EXPECT_EQ(testing_support::ReadText(third.path), "somebody's\n");
  }

  // Given back: the empty file goes, and its number is free again.
  host::ReleaseTakenName(second);
  EXPECT_FALSE(fs::exists(second.path));
  ASSERT_TRUE(host::TakeNumberedName(folder, "shot-", ".png", second, error)) << error;
  EXPECT_EQ(second.path, dir.Path("shot-0004.png"));
  host::ReleaseTakenName(first);  // written over: no longer the empty file
  EXPECT_EQ(testing_support::ReadText(first.path), "picture");
  EXPECT_TRUE(Leftovers(dir.path()).empty());

  EXPECT_FALSE(host::TakeNumberedName(dir.Path("missing"), "shot-", ".png", third, error));
  EXPECT_EQ(error, "cannot write '" + dir.Path("missing/shot-0001.png") + "': No such file or directory");
}

// Control bytes in a name reach no terminal: every message of the writer
// and of what writes through it shows the name as host::Echo does (\xNN),
// whole however long. A name of escape sequences used to set the
// terminal's title and colours.
TEST(FileWrite, EveryMessageShowsANameEscaped) {
  TempDataDir dir("file_write");
  const std::string raw = "\x1b]0;owned\x07\x1b[31m\r";
  const std::string shown = "\\x1b]0;owned\\x07\\x1b[31m\\x0d";
  const std::string missing = dir.Path(raw + "/" + std::string(100, 'n') + raw + ".png");
  const std::string expected = "'" + dir.Path(shown + "/" + std::string(100, 'n') + shown + ".png") + "'";
  struct Case {
    const char* what;
    std::function<std::string()> message;
  } cases[] = {
      {"a whole file", [&] {
         std::string error;
         host::WriteFileWhole(missing, "x", 1, error);
         return error;
       }},
      {"a streamed file", [&] {
         std::string error;
         host::StreamedFile file;
         host::OpenStreamed(missing, file, error);
         return error;
       }},
      {"a scratch file", [&] {
         std::string error;
         host::CreateScratchBeside(missing, error);
         return error;
       }},
      {"a picture", [&] {
         std::string error;
         host::WritePng(missing, machine::Picture{1, 1, {0, 0, 0}}, error);
         return error;
       }},
      {"a picture read", [&] {
         std::string error;
         machine::Picture picture;
         host::ReadPng(missing, picture, error);
         return error;
       }},
      {"a video recording", [&] {
         std::string error;
         host::StartVideoCapture(missing, host::CaptureOrigin::kScript, error);
         return error;
       }},
      {"a video format", [&] {
         std::string error;
         host::StartVideoCapture(dir.Path("clip." + raw), host::CaptureOrigin::kScript, error);
         return error;
       }},
      {"the input recording", [&] {
         std::string error;
         host::OpenRecordFile(missing, "# header\n", error);
         return error;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = c.message();
    EXPECT_TRUE(std::none_of(message.begin(), message.end(), [](char b) { return b >= 0 && b < 0x20; }))
        << message;
    EXPECT_NE(message.find(std::string(c.what) == "a video format" ? "'." + shown + "'" : expected),
              std::string::npos)
        << message;
  }
}

// ------------------------------------------------------------ the programs

TEST(FileWriteInPrograms, TerrainDumpsAndShotsFollowTheRules) {
  struct Case {
    const char* what;
    std::function<void(const TempDataDir&)> plant;
    std::string arguments;  // after --headless --seed 1 --script s.txt
    std::string shot;       // the script's shot; empty for none
    int code;
    const char* message;  // part of standard error ("" when none)
    std::string written;  // a file that then holds 36,542 bytes or a picture
  } cases[] = {
      {"a dump", [](const TempDataDir&) {}, "--dump-terrain t.bin", "", 0, "", "t.bin"},
      {"a dump through a link", [](const TempDataDir& d) { Plain(d, "real.bin"); Link(d, "t.bin", "real.bin"); },
       "--dump-terrain t.bin", "", 0, "", "real.bin"},
      {"a dump of no name", [](const TempDataDir&) {}, "--dump-terrain ''", "", 64,
       "option '--dump-terrain' needs a value", ""},
      {"a dump onto /dev/full", [](const TempDataDir&) {}, "--dump-terrain /dev/full", "", 74,
       "--dump-terrain: cannot write '/dev/full': not a regular file (a character device)", ""},
      {"a dump into a missing folder", [](const TempDataDir&) {}, "--dump-terrain missing/t.bin", "", 74,
       "cannot write 'missing/t.bin': No such file or directory", ""},
      {"a dump onto a directory", [](const TempDataDir& d) { fs::create_directory(d / "t.bin"); },
       "--dump-terrain t.bin", "", 74, "not a regular file (a directory)", ""},
      {"a dump onto a FIFO", [](const TempDataDir& d) { ASSERT_EQ(mkfifo(d.Path("t.bin").c_str(), 0644), 0); },
       "--dump-terrain t.bin", "", 74, "not a regular file (a FIFO)", ""},
      {"a shot onto a FIFO", [](const TempDataDir& d) { ASSERT_EQ(mkfifo(d.Path("s.png").c_str(), 0644), 0); },
       "", "s.png", 74, "script line 2: cannot write 's.png': not a regular file (a FIFO)", ""},
      {"a shot onto a read-only file",
       [](const TempDataDir& d) {
         Plain(d, "s.png");
         fs::permissions(d / "s.png", fs::perms::owner_read);
       },
       "", "s.png", 74, "the file is read-only; not replaced", ""},
      {"a video dump onto a FIFO",
       [](const TempDataDir& d) {
         fs::create_directory(d / "dumps");
         ASSERT_EQ(mkfifo(d.Path("dumps/VMEM000.BIN").c_str(), 0644), 0);
       },
       "--video-dump dumps", "", 74, "video dump: cannot write 'dumps/VMEM000.BIN': not a regular file (a FIFO)",
       ""},
      {"a shot of a 255-character name", [](const TempDataDir&) {}, "", std::string(251, 's') + ".png", 0, "",
       std::string(251, 's') + ".png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataDir dir("file_write_program");
    c.plant(dir);
    dir.Write("s.txt", "wait 5\n" + (c.shot.empty() ? "" : "shot " + c.shot + "\n") + "key esc\nwait 2\nkey enter\n");
    const auto before = Snapshot(dir.path());
    const testing_support::ProgramRun run = testing_support::RunProgram(
        dir.path(), "bin/tankfield", "--headless --seed 1 --script s.txt " + c.arguments);
    EXPECT_EQ(run.code, c.code) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    if (!c.written.empty()) {
      EXPECT_GT(fs::file_size(dir / c.written), 900u);
    } else {
      auto after = Snapshot(dir.path());
      after.erase("stdout.txt");
      after.erase("stderr.txt");
      EXPECT_EQ(after, before) << "nothing written, nothing replaced";
    }
    if (c.arguments.find("dump") != std::string::npos && c.code == 0) {
      EXPECT_EQ(fs::file_size(dir / c.written), 36542u);
    }
    EXPECT_TRUE(Leftovers(dir.path()).empty());
  }
}

// No output replaces what the run reads, by any name of it: the script,
// the adapter capture, the pictures of the data folder. A shot or
// recording of the script that would is refused before the run (65, as
// --record onto its script is refused, 64); the terrain dump, at its
// write (74).
TEST(FileWriteInPrograms, NoOutputReplacesAnInput) {
  const std::string end = "key esc\nwait 2\nkey enter\n";
  struct Case {
    const char* what;
    std::string script;  // the script s.txt (s.png for a recording)
    std::string arguments;
    int code;
    const char* message;
  } cases[] = {
      {"a shot onto the script", "wait 5\nshot s.txt\n" + end, "", 65,
       "tankfield: script line 2: cannot write 's.txt': it is the script 's.txt' of this run; not replaced"},
      {"a shot onto a link to the script", "wait 5\nshot link.txt\n" + end, "", 65,
       "cannot write 'link.txt': it is the script 's.txt' of this run; not replaced"},
      {"a shot onto the script by another path", "wait 5\nshot ../DIR/s.txt\n" + end, "", 65,
       "it is the script 's.txt' of this run"},
      {"a virtual shot onto the capture", "wait 5\nshot-virtual cap.bin\n" + end,
       "--adapter cap.bin", 65, "cannot write 'cap.bin': it is the adapter capture 'cap.bin' of this run"},
      {"a recording onto the script", "record s.png\nwait 5\nrecord stop\n" + end, "", 65,
       "cannot write 's.png': it is the script 's.png' of this run"},
      {"a shot onto a picture read", "wait 5\nshot data/Images/Tank.img\n" + end, "--data data", 74,
       "script line 2: cannot write 'data/Images/Tank.img': it is a file the program has read; not replaced"},
      {"the terrain dump onto the script", "wait 5\n" + end, "--dump-terrain s.txt", 74,
       "tankfield: --dump-terrain: cannot write 's.txt': it is the script 's.txt' of this run; not replaced"},
      {"the terrain dump onto the capture", "wait 5\n" + end, "--adapter cap.bin --dump-terrain cap.bin", 74,
       "it is the adapter capture 'cap.bin' of this run"},
      {"the terrain dump onto the cursor read", "wait 5\n" + end, "--data data --dump-terrain data/Curseur.bmp",
       74, "it is a file the program has read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataDir dir("file_write_inputs");
    const std::string script = c.script.find("record") == 0 ? "s.png" : "s.txt";
    std::string text = c.script;
    if (const size_t at = text.find("DIR"); at != std::string::npos) {
      text.replace(at, 3, dir.path().filename().string());
    }
    dir.Write(script, text);
    fs::create_symlink(script, dir / "link.txt");
    fs::copy_file(testing_support::VbeCapture("qemu-cirrus-4mb.bin"), dir / "cap.bin");
    fs::copy(testing_support::DataDir(), dir / "data", fs::copy_options::recursive);
    const auto before = Snapshot(dir.path());
    const testing_support::ProgramRun run = testing_support::RunProgram(
        dir.path(), "bin/tankfield", "--headless --seed 1 --script " + script + " " + c.arguments);
    EXPECT_EQ(run.code, c.code) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    auto after = Snapshot(dir.path());
    after.erase("stdout.txt");
    after.erase("stderr.txt");
    EXPECT_EQ(after, before) << "nothing written, nothing replaced";
  }
}

// The same in the programs' messages: a name from the command line or a
// script shows its control bytes escaped.
TEST(FileWriteInPrograms, NamesInMessagesAreEscaped) {
  TempDataDir dir("file_write_program");
  dir.Write("s.txt", "wait 5\nshot \x1b[2Jnone/s.png\nkey esc\nwait 2\nkey enter\n");
  fs::create_symlink("s.txt", dir / "link\x1b[2J");
  dir.Write("bad\x1b[2J.txt", "wait 5\nbogus\n");
  struct Case {
    const char* program;
    std::string arguments;
    int code;
    const char* message;
  } cases[] = {
      {"bin/tankfield", "--headless --script s.txt", 74,
       "tankfield: script line 2: cannot write '\\x1b[2Jnone/s.png': No such file or directory\n"},
      {"bin/tankfield", "--headless --script s.txt --dump-terrain \"$(printf '\\033[2J')/t.bin\"", 74,
       "tankfield: --dump-terrain: cannot write '\\x1b[2J/t.bin': No such file or directory\n"},
      {"bin/hlstest", "--script s.txt --record \"$(printf 'link\\033[2J')\"", 64,
       "hlstest: --record 'link\\x1b[2J' is the script itself ('s.txt')\n"},
      {"bin/tankfield", "--headless --script \"$(printf 'bad\\033[2J.txt')\"", 65,
       "tankfield: 'bad\\x1b[2J.txt':2: unknown command 'bogus'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const testing_support::ProgramRun run = testing_support::RunProgram(dir.path(), c.program, c.arguments);
    EXPECT_EQ(run.code, c.code) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\x1b'), std::string::npos) << run.errors;
  }
}

// Runs the built tankfield in `dir` with a file size limit of `limit`
// bytes and SIGXFSZ at its default, as a shell's `ulimit -f` leaves it;
// standard error comes through a pipe (the limit would cut a file short).
// In the window when `window` is set (SDL's dummy video driver).
testing_support::ProgramRun RunWithFileLimit(const fs::path& dir, bool window, rlim_t limit,
                                             const std::vector<std::string>& arguments) {
  int errors[2];
  if (pipe(errors) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(errors[0]);
    dup2(errors[1], STDERR_FILENO);
    if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) _exit(99);
    signal(SIGXFSZ, SIG_DFL);
    const rlimit files{limit, limit};
    setrlimit(RLIMIT_FSIZE, &files);
    if (window) setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::string program = testing_support::BinaryDir() + "/bin/tankfield";
    std::vector<const char*> argv = {program.c_str()};
    if (!window) argv.push_back("--headless");
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    execv(program.c_str(), const_cast<char* const*>(argv.data()));
    _exit(98);
  }
  close(errors[1]);
  testing_support::ProgramRun run;
  char block[4096];
  for (ssize_t n; (n = read(errors[0], block, sizeof block)) > 0;) run.errors.append(block, size_t(n));
  close(errors[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return run;
}

// A file size limit is a failed write like any other, for every output,
// headless and in the window: exit 74 with the message, the target as it
// was, nothing left beside it. (The process used to die by SIGXFSZ, 153,
// and a --record target was replaced by the bytes written so far.)
TEST(FileWriteInPrograms, AFileSizeLimitIsAFailedWriteForEveryOutput) {
  const std::string end = "key esc\nwait 2\nkey enter\n";
  struct Case {
    const char* what;
    bool window;
    std::string script;
    std::vector<std::string> arguments;  // after --seed 1 --script s.txt
    std::string target;
    const char* message;
  } cases[] = {
      {"a shot", false, "wait 5\nshot s.png\n" + end, {}, "s.png",
       "tankfield: script line 2: cannot write 's.png': File too large\n"},
      {"a virtual shot", false, "wait 5\nshot-virtual s.png\n" + end, {}, "s.png",
       "tankfield: script line 2: cannot write 's.png': File too large\n"},
      {"a video recording", false, "wait 3\nrecord v.png\nwait 3\nrecord stop\n" + end, {}, "v.png",
       "cannot write 'v.png': File too large\n"},
      {"the terrain dump", false, "wait 5\n" + end, {"--dump-terrain", "t.bin"}, "t.bin",
       "tankfield: --dump-terrain: cannot write 't.bin': File too large\n"},
      {"a video dump", false, "wait 5\n" + end, {"--video-dump", "dumps"}, "dumps/VMEM000.BIN",
       "tankfield: video dump: cannot write 'dumps/VMEM000.BIN': File too large\n"},
      {"a shot in the window", true, "wait 5\nshot s.png\n" + end, {}, "s.png",
       "tankfield: script line 2: cannot write 's.png': File too large\n"},
      {"a video recording in the window", true, "wait 3\nrecord v.png\nwait 3\nrecord stop\n" + end, {},
       "v.png", "cannot write 'v.png': File too large\n"},
      {"the input recording", true, "wait 5\n" + end, {"--record", "r.txt"}, "r.txt",
       "tankfield: --record: cannot write 'r.txt': File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataDir dir("file_write_program");
    dir.Write("s.txt", c.script);
    Plain(dir, c.target);
    std::vector<std::string> arguments = {"--seed", "1", "--script", "s.txt"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // 24 KB: less than any of these outputs but the input recording,
    // which gets none.
    const rlim_t limit = c.target == "r.txt" ? 0 : 24 * 1024;
    const testing_support::ProgramRun run = RunWithFileLimit(dir.path(), c.window, limit, arguments);
    EXPECT_EQ(run.code, 74) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(testing_support::ReadText(dir / c.target), kOld);
    EXPECT_TRUE(Leftovers(dir.path()).empty());
  }
}

}  // namespace
