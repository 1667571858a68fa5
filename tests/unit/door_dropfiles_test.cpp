/*
 * Writes small drop files of each kind, has the matching bbs_read function read them, and checks
 * what lands in the globals caller, bbs_node and bbs_minutes. A table ties a switch letter to its
 * reader and default file name, and dos_text builds text files from the few lines a case cares
 * about. Other tests cover missing files, the seconds left by the door's clock, the COM1 variable
 * and the two checks that recognise a drop file given to the wrong switch. The globals and the
 * environment outlive a case, so the tests set or clear them around the reads.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "door/bbs.h"
#include "gamefolder_fixture.h"
#include "platform/testcon.h"

namespace {

// A marker for the tables alone: expect_caller compares no port when it meets it.
constexpr int ANY_PORT = -99;  // a local call: the start-up zeroes the port afterwards
// DOOR32.SYS cases expect it as well when the comm type or the handle is refused.
constexpr int NO_PORT = -1;    // the line held no port digit

// The letter is the key the case tables use; the file is the default name, under which most tests
// write their content.
struct Reader {
    char        letter;
    const char* file;
    void (*read)(const char*);
};
// MissingFileIsFatal walks this whole table, so a reader added here is tested for a missing file
// without further work.
constexpr Reader kReaders[] = {
    {'C', "CALLINFO.BBS", bbs_readcallinfo}, {'E', "SYSTEM.HST", bbs_readsystemhst},
    {'M', "USERINFO.TXT", bbs_readuserinfo}, {'R', "DORINFO1.DEF", bbs_readdorinfo},
    {'S', "SFDOORS.DAT", bbs_readsfdoors},   {'T', "DOOR.SYS", bbs_readdoorsys},
    {'W', "CHAIN.TXT", bbs_readchain},       {'P', "PCBOARD.SYS", bbs_readpcboard},
    {'D', "DOOR32.SYS", bbs_readdoor32},
};

// An unknown letter marks the test as failed but still returns the first row, because a reference
// has to refer to something. The test then runs on with the wrong reader.
const Reader& reader_of(char letter)
{
    for (const auto& r : kReaders)
        if (r.letter == letter) return r;
    ADD_FAILURE() << "no reader " << letter;
    return kReaders[0];
}

// Numbers count from 1, as the case descriptions do.
struct Line {
    int         number;
    std::string text;
};

// Lines 1..count in DOS form; the ones not given hold filler that names no field.
std::string dos_text(const std::vector<Line>& lines, int count)
{
    std::string out;
    for (int n = 1; n <= count; ++n) {
        std::string text = "filler";
        for (const auto& l : lines)
            if (l.number == n) text = l.text;
        out += text + "\r\n";
    }
    return out;
}

// Adds a known starting state for the caller to the folder fixture, and one check that the format
// tests share.
class DropFiles : public GameFolder {
protected:
    void SetUp() override
    {
        GameFolder::SetUp();
        reset_caller();
    }
    static void reset_caller()
    {
        // Clearing alone would not do for remote and the port: 0 is a valid result for both, so a
        // reader that forgot to set them would pass for a local call. The 77s make such a gap
        // visible.
        caller = CallerInfo{};
        caller.comm_port = 77;  // values no reader leaves behind
        caller.remote = 77;
    }
    // The why text goes with each comparison, as one test runs many rows and a bare mismatch would
    // not tell which row failed.
    void expect_caller(const std::string& name, int remote, int port, const std::string& why)
    {
        EXPECT_EQ(std::string(caller.caller_name), name) << why;
        EXPECT_EQ(caller.remote, remote) << why;
        if (port != ANY_PORT) {
            EXPECT_EQ(caller.comm_port, port) << why;
        }
    }
};

// Joined by a space, these make 301 characters. The DORINFO1.DEF row expects 249 of them: 200, the
// space and 48.
const std::string kLongFirst(200, 'f');
const std::string kLongLast(100, 'l');

// One text drop file and the caller it must give. The count is the file's length in lines, which
// may be less than the highest line number given.
struct TextCase {
    char              letter;
    std::vector<Line> lines;
    int               count;
    std::string       name;
    int               remote;
    int               port;
    const char*       why;
};

// Columns matter in the SYSTEM.HST rows: in "Mode: L" the L is the 7th character, in "Port 2" the
// digit is the 6th, and the words First and Last are not part of the name. Rows with NO_PORT still
// expect the name and remote 1, so a bad port does not stop the rest from being read.
const std::vector<TextCase> kTextCases = {
    {'C',
     {{1, "JOHN SMITH"}, {28, "LOCAL"}, {29, "COM3"}},
     29,
     "JOHN SMITH",
     0,
     ANY_PORT,
     "LOCAL on line 28 is a local call"},
    {'C',
     {{1, "Ann Lee"}, {28, "local"}, {29, "COM2"}},
     29,
     "Ann Lee",
     1,
     2,
     "LOCAL in small letters is remote; COM2 gives port 2"},
    {'C',
     {{1, "Ann"}, {28, "REMOTE"}, {29, "38400"}},
     29,
     "Ann",
     1,
     1,
     "a port line without COM gives port 1"},
    {'C', {{1, " Ann "}}, 1, " Ann ", 1, 1, "missing lines are empty; spaces stay in the name"},
    {'E',
     {{2, "Mode: L"}, {3, "Port 2"}, {12, "First John"}, {13, "Last Smith"}},
     13,
     "John Smith",
     0,
     ANY_PORT,
     "7th character L is local; the name parts join with a space"},
    {'E',
     {{2, "Mode: l"}, {12, "First John"}, {13, "Last Smith"}},
     13,
     "John Smith",
     0,
     ANY_PORT,
     "a small l is local too"},
    {'E',
     {{2, "Mode: R"}, {3, "Port 3"}, {12, "First Ann"}, {13, "Last Lee"}},
     13,
     "Ann Lee",
     1,
     3,
     "6th character of line 3 is the port digit"},
    {'E',
     {{2, "Mode:"}, {3, "Port"}, {12, "First"}, {13, "Last Lee"}},
     13,
     "Lee",
     1,
     NO_PORT,
     "short lines: no L, no port digit, an empty first part and no leading space"},
    {'M', {{1, "Ann Lee"}, {5, "L"}}, 5, "Ann Lee", 0, ANY_PORT, "L first on line 5 is local"},
    {'M',
     {{1, "Ann Lee"}, {5, "3"}},
     5,
     "Ann Lee",
     1,
     3,
     "otherwise the first character is the port"},
    {'M', {{1, "Ann Lee"}, {5, ""}}, 5, "Ann Lee", 1, NO_PORT, "an empty line 5 holds no port"},
    {'R', {{4, "COM0"}, {7, "JOHN"}, {8, "SMITH"}}, 8, "JOHN SMITH", 0, 0, "COM0 is a local call"},
    {'R',
     {{4, "COM2"}, {7, ""}, {8, "SMITH"}},
     8,
     "SMITH",
     1,
     2,
     "an empty first name leaves the surname alone"},
    {'R',
     {{4, "9600"}, {7, "Ann"}, {8, ""}},
     8,
     "Ann ",
     1,
     1,
     "without COM the port is 1; an empty surname still follows the space"},
    {'R',
     {{4, "COM1"}, {7, kLongFirst}, {8, kLongLast}},
     8,
     kLongFirst + " " + kLongLast.substr(0, 48),
     1,
     1,
     "the joined name is cut to 249"},
    {'S',
     {{2, "Ann Lee"}, {5, ""}, {6, "2"}},
     6,
     "Ann Lee",
     0,
     ANY_PORT,
     "an empty line 5 is local"},
    {'S', {{2, "Ann Lee"}, {5, "0"}, {6, "2"}}, 6, "Ann Lee", 0, ANY_PORT, "0 on line 5 is local"},
    {'S', {{2, "Ann Lee"}, {5, "1"}, {6, "4"}}, 6, "Ann Lee", 1, 4, "line 6 gives the port digit"},
    {'T', {{1, "COM0:"}, {10, "Ann Lee"}}, 10, "Ann Lee", 0, 0, "COM0: is a local call"},
    {'T', {{1, "COM2:"}, {10, "Ann Lee"}}, 10, "Ann Lee", 1, 2, "COM2: is port 2"},
    {'T', {{1, "38400"}, {10, "Ann Lee"}}, 10, "Ann Lee", 1, 1, "no COM on line 1 is port 1"},
    {'T',
     {{1, "COM"}, {10, "Ann Lee"}},
     10,
     "Ann Lee",
     1,
     NO_PORT,
     "COM with no digit has no port"},
    {'T', {{1, "COM1:"}, {10, "Ann Lee"}}, 5, "", 1, 1, "a file that ends early has no name"},
    {'T', {{1, "COM1:"}, {5, "\x1a"}, {10, "Ann Lee"}}, 10, "", 1, 1, "Ctrl-Z ends the file"},
    {'W',
     {{2, "Ann Lee"}, {15, "0"}, {21, "2"}},
     21,
     "Ann Lee",
     0,
     ANY_PORT,
     "0 on line 15 is local"},
    {'W',
     {{2, "Ann Lee"}, {15, "1"}, {21, "2"}},
     21,
     "Ann Lee",
     1,
     2,
     "line 21 is the port number"},
    {'W',
     {{2, "Ann Lee"}, {15, "1"}, {21, "65537"}},
     21,
     "Ann Lee",
     1,
     -1,
     "a port too large for the field is refused, not wrapped to 1"},
    // DOOR32.SYS: the handle on line 2 must be open in the door; 2 (standard error) always is.
    {'D',
     {{1, "2"}, {2, "2"}, {6, "Ann Real"}, {7, "Annie"}},
     11,
     "Annie",
     1,
     1,
     "type 2, a telnet socket on COM1; the alias on line 7 is the name"},
    {'D',
     {{1, "1"}, {2, "2"}, {6, "Ann Real"}, {7, ""}},
     11,
     "Ann Real",
     1,
     1,
     "type 1, a terminal; an empty alias leaves the real name"},
    {'D',
     {{1, "0"}, {2, "x"}, {7, "Sysop"}},
     11,
     "Sysop",
     0,
     ANY_PORT,
     "type 0 is local; its handle is not looked at"},
    {'D', {{1, " 2 "}, {2, "2"}, {7, "Ann"}}, 11, "Ann", 1, 1, "blanks around the type"},
    {'D', {{1, "3"}, {2, "2"}, {7, "Ann"}}, 11, "Ann", 1, NO_PORT, "comm type 3"},
    {'D', {{1, "-1"}, {2, "2"}, {7, "Ann"}}, 11, "Ann", 1, NO_PORT, "a negative comm type"},
    {'D',
     {{1, "2x"}, {2, "2"}, {7, "Ann"}},
     11,
     "Ann",
     1,
     NO_PORT,
     "a comm type that is no number"},
    {'D', {{1, ""}, {2, "2"}, {7, "Ann"}}, 11, "Ann", 1, NO_PORT, "no comm type"},
    {'D', {{1, "2"}, {2, "999"}, {7, "Ann"}}, 11, "Ann", 1, NO_PORT, "a handle that is not open"},
    {'D',
     {{1, "1"}, {2, "socket"}, {7, "Ann"}},
     11,
     "Ann",
     1,
     NO_PORT,
     "a handle that is no number"},
    {'D', {{1, "2"}, {2, "2"}, {6, ""}, {7, ""}}, 11, "", 1, 1, "no name at all"},
    {'D', {{1, "2"}, {2, "2"}}, 2, "", 1, 1, "a file that ends after the handle"},
};

}  // namespace

TEST_F(DropFiles, TextFormats)
{
    for (const auto& c : kTextCases) {
        const Reader& r = reader_of(c.letter);
        // The caller is global, so without this a row could pass on what the row before left in
        // it.
        reset_caller();
        write_file(r.file, dos_text(c.lines, c.count));
        r.read(r.file);
        expect_caller(c.name, c.remote, c.port, std::string(r.file) + ": " + c.why);
        std::remove(r.file);
    }
}

// PCBOARD.SYS is a binary record, so these cases patch bytes at fixed offsets instead of giving
// lines. CR, LF and Ctrl-Z have no special meaning in it.
TEST_F(DropFiles, PcboardRawBytes)
{
    struct Patch {
        // Offset from 0. It must not be greater than the row's size, or replace throws.
        int         at;
        std::string bytes;
    };
    struct Case {
        std::vector<Patch> patches;
        int                size;
        std::string        name;
        int                remote;
        int                port;
        const char*        why;
    };
    // The patch "RL" at 13 puts the L at 14, which shows that byte 13 alone decides. The 25
    // letters fill bytes 84 to 108, of which 84 to 100 are the name.
    const std::vector<Case> cases = {
        {{{13, "L"}, {84, "ANN LEE          "}, {125, "1"}},
         128,
         "ANN LEE",
         0,
         ANY_PORT,
         "L in byte 13 is local; trailing spaces go"},
        {{{13, "l"}, {84, "ANN LEE          "}}, 128, "ANN LEE", 0, ANY_PORT, "a small l too"},
        {{{13, "R"}, {84, "ABCDEFGHIJKLMNOPQRSTUVWXY"}, {125, "2"}},
         128,
         "ABCDEFGHIJKLMNOPQ",
         1,
         2,
         "a 25-character name keeps its first 17"},
        {{{5, "\r"}, {13, "RL"}, {20, "\x1a"}, {60, "\r\n"}, {84, "  ANN            "}, {125, "3"}},
         128,
         "  ANN",
         1,
         3,
         "CR, LF and Ctrl-Z bytes before them move no field"},
        {{{13, "R"}, {84, "                 "}, {125, "2"}},
         128,
         "",
         1,
         2,
         "an all-space name is empty"},
        {{{13, "R"}, {84, "ANN"}},
         90,
         "ANNxxx",
         1,
         NO_PORT,
         "a short file gives a short name and no port"},
        {{}, 10, "", 1, NO_PORT, "a file shorter than byte 13 is remote with nothing"},
    };
    for (const auto& c : cases) {
        reset_caller();
        // The x is no L and no digit, so an unpatched field reads as a remote call or a missing
        // port. In the file of 90 bytes it also shows where the name ends: ANN fills 84 to 86 and
        // x the last three bytes, giving "ANNxxx".
        std::string raw(static_cast<std::size_t>(c.size), 'x');
        for (const auto& p : c.patches)
            raw.replace(static_cast<std::size_t>(p.at), p.bytes.size(), p.bytes);
        // A patch that runs over the end lengthens the string; this brings it back to the size the
        // row asks for.
        raw.resize(static_cast<std::size_t>(c.size));
        write_file("PCBOARD.SYS", raw);
        bbs_readpcboard("PCBOARD.SYS");
        expect_caller(c.name, c.remote, c.port, c.why);
    }
}

// PCBOARD.SYS of size bytes: local, named ANN, byte 111 the node; tail the file's last bytes.
std::string pcboard_with_node(int node_byte, int size, const std::string& tail = "")
{
    std::string raw(static_cast<std::size_t>(size), ' ');
    raw.replace(13, 1, "L");
    raw.replace(84, 3, "ANN");
    // With a size of 100 there is no byte 111 to write, which is the case of a file that ends too
    // early.
    if (size > 111) raw[111] = static_cast<char>(node_byte);
    // Overwrites the end without changing the size. For 160 bytes and a tail of two, they land at
    // 158 and 159: 0x2c and 0x01, low byte first, are 44 + 256 = 300. An empty tail changes
    // nothing.
    raw.replace(raw.size() - tail.size(), tail.size(), tail);
    return raw;
}

// Every case is a local call, so the remote flag must go from the planted 77 to 0. That shows the
// caller was read too, even where the node is missing or makes no sense.
TEST_F(DropFiles, NodeOfEachKindThatHoldsOne)
{
    struct Case {
        char        letter;
        const char* file;  // as the command line gives it
        std::string content;
        int         node;
        const char* why;
    };
    // The DORINFO rows hold the same text and differ in the file name, which is where the node
    // comes from: 1 to 9 stand for themselves, 0 is 10, and letters go on from A as 11, so B is 12
    // and Z is 11 + 25 = 36.
    const std::vector<Case> cases = {
        {'T', "DOOR.SYS", dos_text({{1, "COM0:"}, {4, "7"}, {10, "ANN"}}, 10), 7, "line 4"},
        {'D', "DOOR32.SYS", dos_text({{1, "0"}, {7, "ANN"}, {11, "12"}}, 11), 12, "line 11"},
        {'C', "CALLINFO.BBS", dos_text({{1, "ANN"}, {28, "LOCAL"}, {35, "5"}}, 36), 5, "line 35"},
        {'C', "CALLINFO.BBS", dos_text({{1, "ANN"}, {28, "LOCAL"}}, 29), BBS_NO_NODE,
         "a file that ends before line 35"},
        {'S', "SFDOORS.DAT", dos_text({{2, "ANN"}, {5, "0"}, {24, "9"}}, 40), 9, "line 24"},
        {'S', "SFDOORS.DAT", dos_text({{2, "ANN"}, {5, "0"}, {24, "nine"}}, 40), BBS_NO_NODE,
         "a line 24 that is no number"},
        {'R', "DORINFO3.DEF", dos_text({{4, "COM0"}, {7, "ANN"}}, 13), 3, "the digit of the name"},
        {'R', "drop/node12/dorinfob.def", dos_text({{4, "COM0"}, {7, "ANN"}}, 13), 12,
         "B is node 12, in small letters too, after a folder"},
        {'R', "DORINFO0.DEF", dos_text({{4, "COM0"}, {7, "ANN"}}, 13), 10, "0 is node 10"},
        {'R', "DORINFOZ.DEF", dos_text({{4, "COM0"}, {7, "ANN"}}, 13), 36, "Z is node 36"},
        {'R', "DORINFO.DEF", dos_text({{4, "COM0"}, {7, "ANN"}}, 13), BBS_NO_NODE,
         "a name without the node's character"},
        {'R', "DORINFO$.DEF", dos_text({{4, "COM0"}, {7, "ANN"}}, 13), BBS_NO_NODE,
         "a character that names no node"},
        {'P', "PCBOARD.SYS", pcboard_with_node(4, 128), 4, "byte 111"},
        {'P', "PCBOARD.SYS", pcboard_with_node(' ', 128), BBS_NO_NODE,
         "a space in byte 111: a board of one node"},
        {'P', "PCBOARD.SYS", pcboard_with_node(0, 128), BBS_NO_NODE, "a zero byte 111"},
        {'P', "PCBOARD.SYS", pcboard_with_node(255, 160, std::string("\x2c\x01", 2)), 300,
         "255 in byte 111: the last two bytes, low first"},
        {'P', "PCBOARD.SYS", pcboard_with_node(255, 128), BBS_NO_NODE,
         "255 in byte 111 and nothing past the first block"},
        {'P', "PCBOARD.SYS", pcboard_with_node(4, 100), BBS_NO_NODE,
         "a file that ends before byte 111"},
        {'W', "CHAIN.TXT", dos_text({{2, "ANN"}, {15, "0"}, {32, "7400"}}, 32), BBS_NO_NODE,
         "line 32 is the board's network number, no node"},
        {'M', "USERINFO.TXT", dos_text({{1, "ANN"}, {5, "L"}}, 18), BBS_NO_NODE, "holds none"},
        {'E', "SYSTEM.HST", dos_text({{2, "xxxxxxL"}, {12, "xxxxxxANN"}}, 13), BBS_NO_NODE,
         "holds none"},
    };
    // Needed before the loop, as one row writes its file into this folder.
    std::filesystem::create_directories("drop/node12");
    for (const auto& c : cases) {
        reset_caller();
        // Rows that expect no node would otherwise see the node of an earlier row if the reader
        // leaves the variable alone.
        bbs_node = BBS_NO_NODE;
        write_file(c.file, c.content);
        reader_of(c.letter).read(c.file);
        EXPECT_EQ(bbs_node, c.node) << c.file << ": " << c.why;
        EXPECT_EQ(caller.remote, 0) << c.file << ": " << c.why << ": the call is still read";
        std::remove(c.file);
    }
}

// A folder with the drop file's name must be refused just like a missing file, with the same
// message and exit code 1.
TEST_F(DropFiles, MissingFileIsFatal)
{
    // The pass without folders has to come first, since the folders made in the second pass are
    // not removed between readers.
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder by that name" : "no such file");
        for (const auto& r : kReaders) {
            if (folder) std::filesystem::create_directory(r.file);
            testing::internal::CaptureStdout();
            // Stays -1 if the reader returns, which then fails against the expected 1.
            int code = -1;
            try {
                r.read(r.file);
            } catch (const DosExit& e) {
                code = e.code;
            }
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(code, 1) << r.file;
            EXPECT_EQ(out, std::string("\nZNTV2 Error: ") + r.file + " file not found. \n\n")
                << r.file;
        }
    }
}

// The minutes left that DOOR.SYS (line 19), DORINFO1.DEF (line 12) and DOOR32.SYS (line 9)
// give; other kinds none.
TEST_F(DropFiles, MinutesLeft)
{
    // The minutes are the number as read, or BBS_NO_MINUTES when the line is missing or holds no
    // whole number from 0 up.
    struct Case {
        char              letter;
        std::vector<Line> lines;
        int               count;
        int               minutes;
        const char*       why;
    };
    const std::vector<Case> cases = {
        {'T', {{1, "COM1:"}, {10, "Ann"}, {19, "45"}}, 31, 45, "a DOOR.SYS of 31 lines"},
        {'T', {{1, "COM1:"}, {10, "Ann"}, {19, "45"}}, 52, 45, "a DOOR.SYS of 52 lines"},
        {'T', {{1, "COM1:"}, {10, "Ann"}, {19, " 30 "}}, 31, 30, "spaces around the number"},
        {'T', {{1, "COM1:"}, {10, "Ann"}, {19, "0"}}, 31, 0, "no time left is a time"},
        {'T', {{1, "COM1:"}, {10, "Ann"}, {19, "abc"}}, 31, BBS_NO_MINUTES, "no number"},
        {'T', {{1, "COM1:"}, {10, "Ann"}, {19, "12.5"}}, 31, BBS_NO_MINUTES, "not whole"},
        {'T', {{1, "COM1:"}, {10, "Ann"}, {19, "-3"}}, 31, BBS_NO_MINUTES, "below nothing"},
        {'T', {{1, "COM1:"}, {10, "Ann"}, {19, "4 5"}}, 31, BBS_NO_MINUTES, "two numbers"},
        {'T', {{1, "COM1:"}, {10, "Ann"}, {19, ""}}, 31, BBS_NO_MINUTES, "an empty line"},
        {'T', {{1, "COM1:"}, {10, "Ann"}}, 12, BBS_NO_MINUTES, "a file that ends before it"},
        {'T',
         {{1, "COM1:"}, {10, "Ann"}, {19, "99999999999"}},
         31,
         100000,
         "a number too big for the field stays at over two months, more than any call"},
        {'R', {{4, "COM1"}, {7, "Ann"}, {8, "Lee"}, {12, "60"}}, 13, 60, "DORINFO1.DEF line 12"},
        {'R',
         {{4, "COM1"}, {7, "Ann"}, {8, "Lee"}},
         8,
         BBS_NO_MINUTES,
         "a DORINFO1.DEF without it"},
        {'C', {{1, "Ann"}, {19, "45"}, {12, "45"}}, 29, BBS_NO_MINUTES, "CALLINFO.BBS gives none"},
        {'D', {{1, "0"}, {7, "Ann"}, {9, "90"}}, 11, 90, "DOOR32.SYS line 9"},
        {'D', {{1, "0"}, {7, "Ann"}, {9, "abc"}}, 11, BBS_NO_MINUTES, "DOOR32.SYS with no number"},
    };
    for (const auto& c : cases) {
        const Reader& r = reader_of(c.letter);
        // The loop never clears bbs_minutes itself. A row that expects none after one that gave 45
        // relies on this call or on the reader for that.
        bbs_markstart();
        write_file(r.file, dos_text(c.lines, c.count));
        r.read(r.file);
        EXPECT_EQ(bbs_minutes, c.minutes) << r.file << ": " << c.why;
        std::remove(r.file);
    }
}

// Seconds of the BBS's time left by the door's clock, from the start to now.
TEST_F(DropFiles, BbsTimeCountsFromTheStart)
{
    struct Case {
        // The value for ZNTV2_TIME, or null to leave it unset. The time is kept for "bbs" in small
        // letters; "BBS" does not count.
        const char* setting;
        int         minutes;
        int         start[3];  // hour, minute, second
        int         now_day;   // 5 or the next day, 6
        int         now[3];
        // In seconds, and negative once the time has run out; BBS_TIME_UNKEPT when no time is kept
        // at all.
        int         left;
        const char* why;
    };
    // The result is minutes times 60 less the seconds gone by. From 23:58:00 to 0:01:00 the next
    // day is 180 seconds, so 5 minutes leave 300 - 180 = 120. A clock set back from 10:00 to 9:00
    // counts as 0 seconds gone, which leaves the full 300.
    const Case cases[] = {
        {"bbs", 2, {10, 0, 0}, 5, {10, 1, 30}, 30, "ninety seconds of two minutes"},
        {"bbs", 2, {10, 0, 0}, 5, {10, 2, 5}, -5, "past the end"},
        {"bbs", 5, {23, 58, 0}, 6, {0, 1, 0}, 120, "across midnight"},
        {"bbs", 5, {10, 0, 0}, 5, {9, 0, 0}, 300, "a clock set back counts no time"},
        {"bbs", BBS_NO_MINUTES, {10, 0, 0}, 5, {10, 0, 0}, BBS_TIME_UNKEPT, "no time given"},
        {"BBS", 2, {10, 0, 0}, 5, {10, 0, 0}, BBS_TIME_UNKEPT, "another value"},
        {nullptr, 2, {10, 0, 0}, 5, {10, 0, 0}, BBS_TIME_UNKEPT, "the variable unset"},
    };
    for (const auto& c : cases) {
        if (c.setting)
            setenv("ZNTV2_TIME", c.setting, 1);
        else
            unsetenv("ZNTV2_TIME");
        // The order matters: the clock must show the start time before bbs_markstart, and the
        // minutes must be in place before bbs_keeptime. After that the clock moves on to the
        // moment at which the row asks for the time left.
        testcon_setdate(2026, 1, 5);
        testcon_settime(c.start[0], c.start[1], c.start[2]);
        bbs_markstart();
        bbs_minutes = c.minutes;
        bbs_keeptime();
        testcon_setdate(2026, 1, c.now_day);
        testcon_settime(c.now[0], c.now[1], c.now[2]);
        EXPECT_EQ(bbs_secondsleft(), c.left) << c.why;
    }
    // The environment belongs to the whole process, so a value left here would reach tests that
    // run later.
    unsetenv("ZNTV2_TIME");
}

// A COM1 the sysop set is the line: the drop file's handle is neither used nor checked.
TEST_F(DropFiles, Door32HandleGivesWayToComOne)
{
    // Both rows use handle 999, which is not open, so the port shows whether the handle was looked
    // at: 1 if COM1 took its place, NO_PORT if the handle was checked and refused.
    const struct {
        const char* com1;
        int         port;
        const char* why;
    } cases[] = {
        {"listen:2323", 1, "COM1 set: a closed handle does not matter"},
        {"", NO_PORT, "COM1 empty counts as unset: the closed handle is refused"},
    };
    for (const auto& c : cases) {
        reset_caller();
        setenv("COM1", c.com1, 1);
        write_file("DOOR32.SYS", dos_text({{1, "2"}, {2, "999"}, {7, "Ann"}}, 11));
        bbs_readdoor32("DOOR32.SYS");
        // Must not stay set: the DOOR32.SYS rows of kTextCases that expect a refused handle would
        // get port 1 instead.
        unsetenv("COM1");
        expect_caller("Ann", 1, c.port, c.why);
    }
}

// Which files /T refuses as a DOOR32.SYS: at most 11 lines, the first a comm type alone.
TEST_F(DropFiles, Door32ShapeGivenToDoorSys)
{
    struct Case {
        std::vector<Line> lines;
        int               count;
        bool              told;
        const char*       why;
    };
    // The rows sit on both sides of each limit: 11 lines are told and 12 are not, and "2" is a
    // comm type while "22" and "2 " are not. Lines not given hold filler, so the first line and
    // the line count decide.
    const std::vector<Case> cases = {
        {{{1, "2"}, {2, "5"}}, 11, true, "eleven lines, a telnet comm type"},
        {{{1, "0"}}, 1, true, "one line alone"},
        {{{1, "1"}}, 10, true, "fewer lines"},
        {{{1, "2"}}, 12, false, "twelve lines are more than a DOOR32.SYS holds"},
        {{{1, "3"}}, 11, false, "3 is no comm type"},
        {{{1, "22"}}, 11, false, "nor is 22"},
        {{{1, "2 "}}, 11, false, "nor a digit with a space"},
        {{{1, ""}}, 11, false, "an empty first line"},
        {{{1, "COM1:"}}, 11, false, "a short DOOR.SYS"},
        {{{1, "2"}, {10, "Dora"}}, 31, false, "a DOOR.SYS of 31 lines starting with 2"},
        {{{1, "COM0:"}, {10, "Dora"}}, 52, false, "a DOOR.SYS of 52 lines"},
    };
    for (const auto& c : cases) {
        write_file("DOOR.SYS", dos_text(c.lines, c.count));
        // Null means the file does not have the shape; otherwise this is the second line that the
        // refusal prints.
        const char* hint = bbs_door32shape("DOOR.SYS");
        EXPECT_EQ(hint != nullptr, c.told) << c.why;
        // The rows that are not told rightly have no text to compare. A hint missing where one is
        // due has already failed the check above.
        if (hint) {
            EXPECT_STREQ(hint, "This looks like a DOOR32.SYS: use /D.") << c.why;
        }
    }
}

// Which files /D refuses as a DOOR.SYS: 31 lines or more, the first "COMn:".
TEST_F(DropFiles, DoorSysShapeGivenToDoor32)
{
    struct Case {
        std::vector<Line> lines;
        int               count;
        bool              told;
        const char*       why;
    };
    // Here 31 lines is the lower limit, while the check for the other kind stops at 11. No file
    // can match both, and one of 12 to 30 lines matches neither, so the two hints cannot send a
    // sysop back and forth between /T and /D.
    const std::vector<Case> cases = {
        {{{1, "COM1:"}, {10, "Dora"}}, 31, true, "a DOOR.SYS of 31 lines"},
        {{{1, "COM0:"}, {10, "Dora"}}, 52, true, "one of 52, a local call"},
        {{{1, "COM1:"}}, 30, false, "30 lines are too few to be sure"},
        {{{1, "COM1"}}, 31, false, "COM1 without its colon"},
        {{{1, "COM:"}}, 31, false, "no port digit"},
        {{{1, "2"}, {2, "5"}, {7, "Ann"}}, 11, false, "a DOOR32.SYS"},
        {{{1, "2"}, {7, "Ann"}}, 31, false, "a long file whose first line is a comm type"},
    };
    for (const auto& c : cases) {
        write_file("DOOR32.SYS", dos_text(c.lines, c.count));
        // The mirror of bbs_door32shape, with the same convention: null for no match, otherwise
        // the hint that names the right switch.
        const char* hint = bbs_doorsysshape("DOOR32.SYS");
        EXPECT_EQ(hint != nullptr, c.told) << c.why;
        if (hint) {
            EXPECT_STREQ(hint, "This looks like a DOOR.SYS: use /T.") << c.why;
        }
    }
}
