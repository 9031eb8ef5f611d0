// Script parsing: commands, key names, and the messages for bad lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "host/scripts/script.h"

namespace {

using host::CommandKind;
using host::ScriptCommand;

// Runs one script through the whole parser and checks the resulting list entry by entry. Comments
// and blank lines add no command, so ten lines of text leave eight commands. Later checks index
// into the list, which is why its size is asserted first.
TEST(ScriptParse, ReadsEveryCommandAndSkipsCommentsAndBlankLines) {
  const std::string text =
      "# a walk\n"
      "\n"
      "wait 3   # three retraces\n"
      "key 6\n"
      "key esc\n"
      "press left\n"
      "release middle\n"
      "move -5 +7\n"
      "shot out dir/first shot.png\n"
      "  shot-virtual virtual.png  \r\n";
  std::vector<ScriptCommand> commands;
  std::string error;
  ASSERT_TRUE(host::ParseScript(text, "walk.txt", commands, error)) << error;
  ASSERT_EQ(commands.size(), 8u);
  EXPECT_EQ(commands[0].kind, CommandKind::kWait);
  EXPECT_EQ(commands[0].count, 3u);
  EXPECT_EQ(commands[0].line, 3);
  EXPECT_EQ(commands[1].kind, CommandKind::kKey);
  EXPECT_EQ(commands[1].character, '6');
  EXPECT_EQ(commands[1].scanCode, 0x07);
  EXPECT_EQ(commands[2].character, 0x1B);
  EXPECT_EQ(commands[2].scanCode, 0x01);
  EXPECT_EQ(commands[3].kind, CommandKind::kPress);
  // Buttons are not numbered in sequence: left is 1 and middle is 4, as bits of a mask would be.
  EXPECT_EQ(commands[3].button, 1);
  EXPECT_EQ(commands[4].kind, CommandKind::kRelease);
  EXPECT_EQ(commands[4].button, 4);
  EXPECT_EQ(commands[5].kind, CommandKind::kMove);
  EXPECT_EQ(commands[5].dx, -5);
  // An explicit plus sign is accepted in front of a number.
  EXPECT_EQ(commands[5].dy, 7);
  EXPECT_EQ(commands[6].kind, CommandKind::kShot);
  // A file name is the rest of the line, not one word, so the space inside it is kept.
  EXPECT_EQ(commands[6].file, "out dir/first shot.png");
  EXPECT_EQ(commands[7].kind, CommandKind::kShotVirtual);
  // Blanks around the name and the carriage return of a CRLF line are stripped; otherwise they
  // would end up in the file's name.
  EXPECT_EQ(commands[7].file, "virtual.png");
  EXPECT_EQ(commands[7].line, 10);
}

TEST(ScriptParse, ASeedLineGivesTheRunsSeed) {
  std::vector<ScriptCommand> commands;
  std::string error;
  // The largest 32-bit value, 4294967295, must pass; one more is refused among the bad lines
  // below.
  ASSERT_TRUE(host::ParseScript("# recorded\nseed 4294967295\nwait 2\n", "r.txt", commands, error)) << error;
  uint32_t seed = 0;
  EXPECT_TRUE(host::ScriptSeed(commands, seed));
  EXPECT_EQ(seed, 4294967295u);
  // The list still holds the seed of the first script. Parsing has to replace the old commands,
  // not append to them, or the next check would find that seed again.
  ASSERT_TRUE(host::ParseScript("wait 2\n", "r.txt", commands, error)) << error;
  EXPECT_FALSE(host::ScriptSeed(commands, seed));
}

// One refused script and its message. Both are std::string because some texts hold a NUL byte,
// which a plain C string would end at.
struct BadLine {
  std::string text;   // the script; its last line is the bad one
  std::string error;  // the whole message
};

class ScriptBadLine : public testing::TestWithParam<BadLine> {};

// The message is compared whole, so a change of wording in the parser must be made in the table
// too.
TEST_P(ScriptBadLine, NamesFileLineAndWhatIsWrong) {
  std::vector<ScriptCommand> commands;
  std::string error;
  EXPECT_FALSE(host::ParseScript(GetParam().text, "s.txt", commands, error));
  EXPECT_EQ(error, GetParam().error);
  // Good lines before the bad one are dropped as well: "wait 1" followed by "jump 3" leaves no
  // command, so half a script can't be run.
  EXPECT_TRUE(commands.empty());
}

// Texts with a NUL are built with an explicit length, which must be kept right on editing: "key
// a\0b" is 7 bytes, and without the 7 the string would stop after "key a". The long key is 10 <<
// 20 = 10485760 bytes, of which the message shows 64 and then the full count.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptBadLine,
    testing::Values(
        BadLine{"wait 1\njump 3", "'s.txt':2: unknown command 'jump'"},
        BadLine{"Wait 1", "'s.txt':1: unknown command 'Wait'"},
        BadLine{"# c\n\nwait x", "'s.txt':3: bad number 'x' (wait takes a count of retraces, 0 to 216000)"},
        BadLine{"wait -1", "'s.txt':1: bad number '-1' (wait takes a count of retraces, 0 to 216000)"},
        BadLine{"wait 1.5", "'s.txt':1: bad number '1.5' (wait takes a count of retraces, 0 to 216000)"},
        // An hour at most: 26 hours of virtual time is no script's intent.
        BadLine{"wait 216001", "'s.txt':1: bad number '216001' (wait takes a count of retraces, 0 to 216000)"},
        BadLine{"wait 1000000000",
                "'s.txt':1: bad number '1000000000' (wait takes a count of retraces, 0 to 216000)"},
        // What is echoed is quoted, escaped and cut: a NUL cannot end the
        // message, 10 MB of key name are not repeated.
        BadLine{std::string("key a\0b", 7), "'s.txt':1: unknown key 'a\\x00b'"},
        BadLine{std::string("ju\0mp 1", 7), "'s.txt':1: unknown command 'ju\\x00mp'"},
        BadLine{"key " + std::string(10 << 20, 'k'),
                "'s.txt':1: unknown key '" + std::string(64, 'k') + "'... (10485760 bytes)"},
        // A NUL would cut the name the system is given to another file's.
        BadLine{std::string("shot a.png\0/b", 13), "'s.txt':1: a NUL byte in the file name 'a.png\\x00/b'"},
        // A byte order mark belongs at the start only.
        BadLine{"wait 1\n\xEF\xBB\xBFwait 1", "'s.txt':2: unknown command '\\xef\\xbb\\xbfwait'"},
        BadLine{"wait", "'s.txt':1: missing argument: wait N"},
        BadLine{"wait 1 2", "'s.txt':1: unexpected argument '2' after wait N"},
        BadLine{"key", "'s.txt':1: missing argument: key K"},
        BadLine{"key escape", "'s.txt':1: unknown key 'escape'"},
        BadLine{"key f13", "'s.txt':1: unknown key 'f13'"},
        BadLine{"press", "'s.txt':1: missing argument: press B"},
        BadLine{"press thumb", "'s.txt':1: unknown button 'thumb' (left, right or middle)"},
        BadLine{"release 1", "'s.txt':1: unknown button '1' (left, right or middle)"},
        BadLine{"move 3", "'s.txt':1: missing argument: move DX DY"},
        BadLine{"move 3 y", "'s.txt':1: bad number 'y' (move takes mickeys from -32768 to 32767)"},
        BadLine{"move 40000 0",
                "'s.txt':1: bad number '40000' (move takes mickeys from -32768 to 32767)"},
        BadLine{"shot   # no file", "'s.txt':1: missing argument: shot FILE"},
        BadLine{"shot-virtual", "'s.txt':1: missing argument: shot-virtual FILE"},
        // The seed is the run's: one, before the input.
        BadLine{"wait 1\nseed 5", "'s.txt':2: seed after another command (it must come first)"},
        BadLine{"# r\nseed 5\nseed 6", "'s.txt':3: seed after another command (a second seed)"},
        BadLine{"seed -1", "'s.txt':1: bad number '-1' (seed takes 0 to 4294967295)"},
        BadLine{"seed 4294967296", "'s.txt':1: bad number '4294967296' (seed takes 0 to 4294967295)"},
        BadLine{"seed", "'s.txt':1: missing argument: seed N"}),
    [](const auto& one) {
      // gtest needs a distinct name for each case, so the index goes in along with the message.
      return testing_support::CaseName(one.index, one.param.error);
    });

// A key as a script names it, with the two bytes the lookup must give. Keys that type no
// character, such as arrows and function keys, have character 0.
struct KeyCase {
  const char* name;
  uint8_t character;
  uint8_t scanCode;
};

class ScriptKey : public testing::TestWithParam<KeyCase> {};

TEST_P(ScriptKey, GivesTheBiosCharacterAndScanCode) {
  // Starts from a value no row expects. Starting from 0 would hide a lookup that never writes the
  // character of an arrow key, for which 0 is the right answer.
  uint8_t character = 0xEE, scanCode = 0xEE;
  ASSERT_TRUE(host::LookUpKey(GetParam().name, character, scanCode)) << GetParam().name;
  EXPECT_EQ(character, GetParam().character) << GetParam().name;
  EXPECT_EQ(scanCode, GetParam().scanCode) << GetParam().name;
}

// The scan code belongs to the physical key and the character to what is typed: "a" and "A" share
// 0x1E, and "%" has 0x06 like "5", the key it is shifted from. Case matters for single characters
// but not for key names: "ESC" equals "esc". F11 and F12 don't continue the run of F1 to F10 (0x3B
// to 0x44).
INSTANTIATE_TEST_SUITE_P(
    Keys, ScriptKey,
    testing::Values(KeyCase{"1", '1', 0x02}, KeyCase{"0", '0', 0x0B}, KeyCase{"2", '2', 0x03},
                    KeyCase{"4", '4', 0x05}, KeyCase{"5", '5', 0x06}, KeyCase{"6", '6', 0x07},
                    KeyCase{"8", '8', 0x09}, KeyCase{"q", 'q', 0x10}, KeyCase{"p", 'p', 0x19},
                    KeyCase{"a", 'a', 0x1E}, KeyCase{"A", 'A', 0x1E}, KeyCase{"l", 'l', 0x26},
                    KeyCase{"z", 'z', 0x2C}, KeyCase{"m", 'm', 0x32}, KeyCase{"/", '/', 0x35},
                    KeyCase{"%", '%', 0x06}, KeyCase{"esc", 0x1B, 0x01},
                    KeyCase{"ESC", 0x1B, 0x01}, KeyCase{"enter", 0x0D, 0x1C},
                    KeyCase{"space", ' ', 0x39}, KeyCase{"tab", 0x09, 0x0F},
                    KeyCase{"backspace", 0x08, 0x0E}, KeyCase{"up", 0, 0x48},
                    KeyCase{"down", 0, 0x50}, KeyCase{"left", 0, 0x4B}, KeyCase{"right", 0, 0x4D},
                    KeyCase{"home", 0, 0x47}, KeyCase{"end", 0, 0x4F}, KeyCase{"pgup", 0, 0x49},
                    KeyCase{"pgdn", 0, 0x51}, KeyCase{"ins", 0, 0x52}, KeyCase{"del", 0, 0x53},
                    KeyCase{"f1", 0, 0x3B}, KeyCase{"f10", 0, 0x44}, KeyCase{"F11", 0, 0x85},
                    KeyCase{"f12", 0, 0x86}),
    [](const auto& one) {
      // Names such as "a" and "A" differ only in case, and "/" has no letter at all; the index
      // tells such cases apart.
      return testing_support::CaseName(one.index, one.param.name);
    });

// Words are split at any white space, and the text after the last newline
// is a line of its own, counted as such in messages.
TEST(ScriptParse, TabsSeparateWordsAndTheLastLineNeedsNoNewline) {
  std::vector<ScriptCommand> commands;
  std::string error;
  // Covers runs of mixed white space too: a space, a tab and a vertical tab together separate just
  // two words.
  ASSERT_TRUE(host::ParseScript("wait\t2\nkey \t\v5\nmove 1\t-1", "t.txt", commands, error)) << error;
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].count, 2u);
  EXPECT_EQ(commands[1].character, '5');
  EXPECT_EQ(commands[2].dx, 1);
  EXPECT_EQ(commands[2].dy, -1);
  EXPECT_EQ(commands[2].line, 3);
  // The list still holds three commands here, so this also shows that a failed parse empties it.
  EXPECT_FALSE(host::ParseScript("wait 1\n\nbogus", "t.txt", commands, error));
  EXPECT_EQ(error, "'t.txt':3: unknown command 'bogus'");
  EXPECT_TRUE(commands.empty());
}

// The script's own name, in every message that points at one of its
// lines, as every message shows a name: control bytes as \xNN (a name of
// escape sequences used to reach the terminal raw).
TEST(ScriptParse, TheScriptsNameInMessagesIsEscaped) {
  // ESC ] 0 ; up to BEL is the sequence that sets a terminal's window title.
  const std::string name = "\x1b]0;owned\x07.txt";
  const std::string shown = "'\\x1b]0;owned\\x07.txt'";
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"bogus", shown + ":1: unknown command 'bogus'"},
      {"wait 1\nseed 5", shown + ":2: seed after another command (it must come first)"},
      {"wait 1\nrecord stop", shown + ":2: record stop without a recording running"},
  };
  // The cases fail at different checks: an unknown word, a misplaced seed and a recording stopped
  // before it began. Each has to escape the name.
  for (const auto& c : cases) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(host::ParseScript(c.text, name, commands, error));
    EXPECT_EQ(error, c.message);
  }
}

// Some editors start UTF-8 text with a byte order mark.
TEST(ScriptParse, AByteOrderMarkAtTheStartIsSkipped) {
  std::vector<ScriptCommand> commands;
  std::string error;
  // Were the mark's three bytes kept, the first word would be an unknown command.
  ASSERT_TRUE(host::ParseScript("\xEF\xBB\xBFwait 2\nkey a\n", "bom.txt", commands, error)) << error;
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].kind, CommandKind::kWait);
  EXPECT_EQ(commands[0].count, 2u);
  EXPECT_EQ(commands[0].line, 1);
  // A file of nothing but the mark is an empty script, not an error, and the commands of the parse
  // before are gone.
  ASSERT_TRUE(host::ParseScript("\xEF\xBB\xBF", "bom.txt", commands, error)) << error;
  EXPECT_TRUE(commands.empty());
}

// Near misses must fail: "f0" lies just below the first function key, and "enterr" shows that a
// matching beginning is not enough.
TEST(ScriptKey, RejectsUnknownKeys) {
  uint8_t character = 0, scanCode = 0;
  for (const char* name : {"", "ctrl", "f0", "é", "\x7f", "enterr"}) {
    EXPECT_FALSE(host::LookUpKey(name, character, scanCode)) << name;
  }
}

}  // namespace
