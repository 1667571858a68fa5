/*
 * Runs the door's command-line reader over a table of argument lists and drop files, and checks
 * the exit code, both output streams and the caller data it fills in. A refusal arrives as a
 * thrown DosExit, which the tests catch and turn into a code, while RETURNS stands for an ordinary
 * return. Small builder functions make the drop files and the expected messages for the table.
 * Further tests call bbs_setlocal and bbs_fatal directly and raise a break signal. The caller is
 * one global, so it is emptied before it is filled again.
 */
#include <gtest/gtest.h>
#include <csignal>
#include <string>
#include <vector>
#include "door/bbs.h"
#include "door/terminal.h"
#include "gamefolder_fixture.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/testcon.h"

namespace {

constexpr int RETURNS = -1;  // bbs_parseargs came back: the caller is complete

// A blank line and two help lines follow the error line here. Standard output must match all of
// it, while standard error is expected to hold the error line alone.
const std::string kInvalidSwitch =
    "\nZNTV2 Error: Invalid /bbs switch defined.\n\n"
    "For more information run ZNTV2.EXE with no command line arguments\n"
    "or read ZNTV2.SWT.\n\n";

// Frames a message as a refusal prints it, with a newline before and a blank line after. The text
// goes in unchanged, so the space that ends "file not found. " has to be part of it.
std::string fatal(const std::string& message) { return "\nZNTV2 Error: " + message + "\n\n"; }

// The last line gets its CR LF too: {"1", "Sue"} becomes "1\r\nSue\r\n".
std::string lines(const std::vector<std::string>& all)
{
    std::string out;
    for (const auto& l : all)
        out += l + "\r\n";
    return out;
}

// The fields sit at byte positions counted from 0, not on lines: the mode at 13, the name from 84,
// the port digit at 125. The replace call puts in as many bytes as it takes out, so the record
// stays 128 bytes long and the port keeps its place.
std::string pcboard(char mode, const std::string& name, char port)
{
    std::string raw(128, ' ');
    raw[13] = mode;
    raw.replace(84, name.size(), name);
    raw[125] = port;
    return raw;
}

struct File {
    std::string name;
    std::string bytes;
};

// One command line and what must come of it. The name, port and remote are compared when exit_code
// is RETURNS; rows that expect a refusal fill them with an empty string and zeros.
struct ArgsCase {
    // Without the program name, which the test puts in front.
    std::vector<std::string> args;
    std::vector<File>        files;
    int                      exit_code;
    // The whole of standard output; what standard error must hold is worked out from it.
    std::string              out;
    std::string              name;
    int                      port;
    int                      remote;
    const char*              why;
};

// DOOR.SYS with the port line and the name on line 10.
std::string doorsys(const std::string& port, const std::string& name)
{
    return lines({port, "", "", "", "", "", "", "", "", name});
}

std::string callinfo(const std::string& name, const std::string& mode, const std::string& port)
{
    std::vector<std::string> all(29, "x");
    all[0] = name;
    all[27] = mode;
    all[28] = port;
    return lines(all);
}

// A DOOR32.SYS: comm type, handle, speed, BBS, user number, real name, alias, level,
// minutes, emulation, node; count lines of it, each ending in eol.
std::string door32(const std::string& type, int count, const std::string& eol)
{
    // The count may be 12 at most, as the index below is not checked. Eleven lines stop before
    // "extra".
    const std::vector<std::string> all = {type,    "5",  "38400", "Sync", "1", "Ann Lee",
                                          "Annie", "50", "60",    "1",    "1", "extra"};
    std::string                    out;
    for (int n = 0; n < count; ++n)
        out += all[static_cast<std::size_t>(n)] + eol;
    return out;
}

// A DOOR.SYS of count lines: the port on line 1, the name on line 10.
std::string long_doorsys(const std::string& first, int count)
{
    std::vector<std::string> all(static_cast<std::size_t>(count), "0");
    all[0] = first;
    all[9] = "Dora Door";
    return lines(all);
}

const std::string kDoor32Told =
    "\nZNTV2 Error: DOOR.SYS is invalid or corrupt.\n"
    "This looks like a DOOR32.SYS: use /D.\n\n";

// Rows do not lean on one another: the test empties the caller before a row and removes the row's
// files after it. Where a local call names a port, as "/l 3 0 Ann" does, the expected port is
// still 0.
const std::vector<ArgsCase> kArgs = {
    {{"/d"},
     {{"DOOR32.SYS", long_doorsys("COM1:", 52)}},
     1,
     "\nZNTV2 Error: DOOR32.SYS is invalid or corrupt.\nThis looks like a DOOR.SYS: use /T.\n\n",
     "",
     0,
     0,
     "a DOOR.SYS given to /D"},
    {{"/t"},
     {{"DOOR.SYS", door32("2", 11, "\r\n")}},
     1,
     kDoor32Told,
     "",
     0,
     0,
     "a DOOR32.SYS of a telnet caller given to /T"},
    {{"/t"},
     {{"DOOR.SYS", door32("1", 11, "\n")}},
     1,
     kDoor32Told,
     "",
     0,
     0,
     "a serial caller's, with Unix line ends"},
    {{"/t"},
     {{"DOOR.SYS", door32("0", 9, "\r\n") + "60"}},
     1,
     kDoor32Told,
     "",
     0,
     0,
     "a local call's of fewer lines, the last one without its line end"},
    {{"/t"},
     {{"DOOR.SYS", long_doorsys("COM0:", 31)}},
     RETURNS,
     "",
     "Dora Door",
     0,
     0,
     "a DOOR.SYS of 31 lines reads as today"},
    {{"/t"},
     {{"DOOR.SYS", long_doorsys("COM0:", 52)}},
     RETURNS,
     "",
     "Dora Door",
     0,
     0,
     "and one of 52"},
    {{"-p"},
     {{"PCBOARD.SYS", pcboard('L', "ANN", '2')}},
     RETURNS,
     "",
     "ANN",
     0,
     0,
     "-p reads PCBOARD.SYS from the current folder"},
    {{"/t", "door.sys"},
     {{"DOOR.SYS", doorsys("COM0:", "Bob")}},
     RETURNS,
     "",
     "Bob",
     0,
     0,
     "a given file name is found whatever its letter case"},
    {{"/t", "nothere.sys"},
     {},
     1,
     fatal("nothere.sys file not found. "),
     "",
     0,
     0,
     "the name in the message is the one given"},
    {{"c"},
     {{"CALLINFO.BBS", callinfo("Cy", "LOCAL", "COM9")}},
     RETURNS,
     "",
     "Cy",
     0,
     0,
     "a letter without a prefix; a local call's port becomes 0 whatever the file names"},
    {{"+W"},
     {{"CHAIN.TXT", lines({"1", "Wes", "", "", "", "", "", "", "", "", "", "", "", "", "0"})}},
     RETURNS,
     "",
     "Wes",
     0,
     0,
     "+ is a prefix too"},
    {{"\\s"},
     {{"SFDOORS.DAT", lines({"1", "Sue", "", "", "0", "1"})}},
     RETURNS,
     "",
     "Sue",
     0,
     0,
     "so is a backslash"},
    {{"/Cxyz"},
     {},
     1,
     fatal("CALLINFO.BBS file not found. "),
     "",
     0,
     0,
     "only the first letter counts, and the default file is used"},
    {{"/x"}, {}, 1, kInvalidSwitch, "", 0, 0, "an unknown letter"},
    {{"/"}, {}, 1, kInvalidSwitch, "", 0, 0, "a lone slash has no letter"},
    {{""}, {}, 1, kInvalidSwitch, "", 0, 0, "an empty argument has no letter"},
    {{"/t"},
     {{"DOOR.SYS", doorsys("COM5:", "Bob")}},
     1,
     fatal("DOOR.SYS is invalid or corrupt."),
     "",
     0,
     0,
     "port 5 does not exist"},
    {{"/t"},
     {{"DOOR.SYS", doorsys("COM1:", "")}},
     1,
     fatal("DOOR.SYS is invalid or corrupt."),
     "",
     0,
     0,
     "no name"},
    {{"/L", "0", "0", "John", "Smith"},
     {},
     RETURNS,
     "",
     "John Smith",
     0,
     0,
     "a local call for John Smith"},
    {{"/l", "3", "0", "Ann"},
     {},
     RETURNS,
     "",
     "Ann",
     0,
     0,
     "a small l; a local call drops the port"},
    {{"/L", "1", "1"},
     {},
     1,
     fatal("Incorrect options for /L switch."),
     "",
     0,
     0,
     "/L without a first name"},
    {{"/L"}, {}, 1, fatal("Incorrect options for /L switch."), "", 0, 0, "/L alone"},
    {{"/L", "0", "1", "Ann"},
     {},
     1,
     fatal("Invalid command line options."),
     "",
     0,
     0,
     "remote without a port"},
    {{"/L", "5", "1", "Ann"},
     {},
     1,
     fatal("Invalid command line options."),
     "",
     0,
     0,
     "there is no COM5"},
    {{"/L", "1", "1", ""},
     {},
     1,
     fatal("Invalid command line options."),
     "",
     0,
     0,
     "an empty name"},
};

class CommandLine : public GameFolder {};

}  // namespace

TEST_F(CommandLine, Arguments)
{
    for (const auto& c : kArgs) {
        testcon_install();
        // Without this, a parse that set nothing would still show the name and port of the row
        // before.
        caller = CallerInfo{};
        for (const auto& f : c.files)
            write_file(f.name, f.bytes);
        // Owns the characters that argv points into, so it must be complete before argv is built:
        // a later insertion could move the strings and leave the pointers dangling.
        std::vector<std::string> storage = {"ZNTV2"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back(s.data());
        // The closing null is not counted in argc, just as in main. For {"/t"} argc is 2 and
        // argv[2] is null.
        argv.push_back(nullptr);

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Stays at RETURNS unless DosExit is thrown, so a refusal that fails to happen shows up as
        // -1 against the expected 1.
        int code = RETURNS;
        try {
            bbs_parseargs(static_cast<int>(storage.size()), argv.data());
        } catch (const DosExit& e) {
            code = e.code;
        }
        // Both captures end before the first check, so that the text of a failed check is printed
        // and not swallowed.
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, c.exit_code) << c.why;
        EXPECT_EQ(out, c.out) << c.why;
        // Standard error, the BBS's door log, gets the refusal and its second line, once each.
        const std::size_t refusal = out.find("ZNTV2 Error: ");
        // Is npos for rows without a hint about the other kind of drop file, and then nothing is
        // added to the expected standard error.
        const std::size_t second = out.find("This looks like");
        // Cuts out the error line with its newline but without the newline before it. From
        // kDoor32Told this takes "ZNTV2 Error: DOOR.SYS is invalid or corrupt.\n"; from
        // kInvalidSwitch it leaves the help lines behind.
        const std::string told = refusal == std::string::npos
                                     ? ""
                                     : out.substr(refusal, out.find('\n', refusal) + 1 - refusal);
        // The hint runs to the end of the output, which closes with two newlines; the -1 drops one
        // of them, so the hint is expected with a single line end.
        EXPECT_EQ(
            err,
            told + (second == std::string::npos ? "" : out.substr(second, out.size() - second - 1)))
            << c.why << ": the refusal and the second line go to standard error too, nothing else";
        if (c.exit_code == RETURNS) {
            EXPECT_EQ(std::string(caller.caller_name), c.name) << c.why;
            EXPECT_EQ(caller.comm_port, c.port) << c.why;
            EXPECT_EQ(caller.remote, c.remote) << c.why;
            EXPECT_EQ(caller.ansi, 1) << c.why << ": a local call is always ANSI";
        }
        // Later rows count on the files being gone: "/Cxyz" must find no CALLINFO.BBS, though the
        // row for "c" wrote one.
        for (const auto& f : c.files)
            std::remove(f.name.c_str());
    }
}

// Goes past bbs_parseargs, so odd ports come back as values in the caller instead of ending in a
// refusal: "x" gives 0 and "65537" gives -1.
TEST(CommandLineLocal, SetLocal)
{
    struct Case {
        const char* port;
        const char* remote;
        const char* first;
        // Null when the caller has a single name; then no space is added after the first.
        const char* last;
        std::string name;
        int         want_port;
        int         want_remote;
        const char* why;
    };
    // 200 characters, the joining space and 48 of the surname's 100 make the 249 that the name is
    // cut to.
    const std::string       first(200, 'f'), last(100, 'l');
    const std::vector<Case> cases = {
        {"1", "1", "Ann", nullptr, "Ann", 1, 1, "one name, COM1"},
        {"2", "1", "John", "Smith", "John Smith", 2, 1, "first and last joined by a space"},
        {"x", "0", "Ann", nullptr, "Ann", 0, 0, "a port that is no number is 0"},
        {"3", "07", "Ann", nullptr, "Ann", 3, 0, "a remote text that begins with 0 is local"},
        {"1", "yes", "Ann", nullptr, "Ann", 1, 1, "anything else is remote"},
        {"1", "", "Ann", nullptr, "Ann", 1, 1, "an empty remote text does not begin with 0"},
        {"4", "1", first.c_str(), last.c_str(), first + " " + last.substr(0, 48), 4, 1,
         "the name is cut to 249"},
        {"65537", "1", "Ann", nullptr, "Ann", -1, 1, "a port no 16-bit field holds does not wrap"},
    };
    for (const auto& c : cases) {
        caller = CallerInfo{};
        bbs_setlocal(c.port, c.remote, c.first, c.last);
        EXPECT_EQ(std::string(caller.caller_name), c.name) << c.why;
        EXPECT_EQ(caller.comm_port, c.want_port) << c.why;
        EXPECT_EQ(caller.remote, c.want_remote) << c.why;
        EXPECT_EQ(caller.ansi, 1) << c.why;
    }
}

// The message is a printf format: "%s is %d%%" with "X" and 5 must come out as "X is 5%" inside
// the usual frame. Had bbs_fatal returned, the code would still be RETURNS.
TEST(CommandLineLocal, FatalFramesTheMessage)
{
    testcon_install();
    testing::internal::CaptureStdout();
    int code = RETURNS;
    try {
        bbs_fatal("%s is %d%%", "X", 5);
    } catch (const DosExit& e) {
        code = e.code;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nZNTV2 Error: X is 5%\n\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(testcon_screen(), "") << "nothing goes through the terminal";
}

// The exit step is a plain function that captures nothing, so it leaves its mark in a variable at
// file level.
static int  earlier_step_ran;
static void earlier_step() { earlier_step_ran = 1; }

// The break handler ends with 0 through the ordinary exit, so the steps before it still run.
TEST(CommandLineLocal, BreakEndsWithZeroAndRunsExitSteps)
{
    testcon_install();
    caller = CallerInfo{};
    dos_atexit(earlier_step);
    bbs_startup();
    // The signal handler runs before raise returns. The exit is not expected here, outside the
    // try, but at the next look at the keyboard, where DosExit can be caught.
    std::raise(SIGINT);
    int code = RETURNS;
    try {
        bios_keyready();
    } catch (const DosExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(earlier_step_ran, 1);
}
