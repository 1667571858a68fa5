// DOS file names found case-blind (platform/dos_files.cpp); DiskFree tests dos_disk.cpp.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "platform/dos.h"
#include "platform/dosname.h"

namespace {

// A scratch folder with the given files (folders made on the way); removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    // Absolute path from mkdtemp, so paths built on it still work after enter() has changed the
    // current folder.
    std::string root;

    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so this must be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/dosnameXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        // home is set only if the test called enter(). The process leaves the scratch folder
        // before it is removed; otherwise later tests in the same process would start in a current
        // folder that no longer exists.
        if (!home.empty()) {
            EXPECT_EQ(chdir(home.c_str()), 0);
        }
        std::system(("rm -rf '" + root + "'").c_str());
    }

    // Names without a folder are looked up in the current folder, as the game's own are.
    void enter()
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // Stored before chdir, so TearDown can go back even if a later assertion ends the test
        // early.
        home = cwd;
        ASSERT_EQ(chdir(root.c_str()), 0);
    }

    // The current folder before enter(); empty means the test never moved.
    std::string home;

    void make(const std::string& relative, const std::string& content = "x")
    {
        std::string path = root;
        std::size_t start = 0;
        // Makes each folder on the way, from the outside in. For "c:/bbs/callinfo.bbs" the rounds
        // make "c:" and then "c:/bbs"; no slash follows the last part, so the loop ends there and
        // that part becomes the file.
        for (std::size_t slash; (slash = relative.find('/', start)) != std::string::npos;
             start = slash + 1) {
            path += "/" + relative.substr(start, slash - start);
            // The result is not looked at because the folder often exists already: the second file
            // put in "both" finds it made.
            mkdir(path.c_str(), 0755);
        }
        // The unnamed stream is closed at the end of this statement, so the content can be read by
        // another open as soon as make() returns. An existing file is emptied first.
        std::ofstream(root + "/" + relative) << content;
    }

    // Gives the names in a folder in byte order, joined by single spaces, since readdir promises
    // no order. Only "." and ".." are left out: a hidden temporary file would show up and fail a
    // comparison. A folder that cannot be opened gives an empty string.
    std::string list(const std::string& folder)
    {
        std::vector<std::string> names;
        DIR*                     dir = opendir(folder.c_str());
        while (const struct dirent* e = dir ? readdir(dir) : nullptr)
            if (e->d_name[0] != '.' || (e->d_name[1] && std::string(e->d_name) != ".."))
                names.push_back(e->d_name);
        if (dir) closedir(dir);
        std::sort(names.begin(), names.end());
        std::string all;
        for (const auto& n : names)
            all += (all.empty() ? "" : " ") + n;
        return all;
    }

    // A missing file reads as "" just like an empty one, so a test that expects "" needs list() as
    // well to show that the file exists.
    std::string read(const std::string& path)
    {
        std::ifstream     in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace

using DosNames = ScratchFolder;

// Needs a host file system that tells upper from lower case, since "both" and "many" hold names
// that differ in nothing else.
TEST_F(DosNames, Resolve)
{
    make("node1/door.sys");
    make("Game/ZNTV2.DAT");
    make("both/DOOR.SYS");
    make("both/door.sys");
    // Upper-case letters sort before lower-case ones in bytes (D is 0x44, d is 0x64), so the order
    // is Door.sys, dOOR.SYS, door.SYS, and a request that matches none exactly must give Door.sys
    // whatever order the folder lists them in.
    make("many/Door.sys");
    make("many/dOOR.SYS");
    make("many/door.SYS");
    make("c:/bbs/callinfo.bbs");
    struct Case {
        const char* name;
        const char* want;
        const char* why;
    };
    // A name is resolved part by part: an exact part wins, then the first case-blind match, then
    // the part as given. BOTH/Door.Sys has no exact match in either part, so it becomes
    // both/DOOR.SYS and not both/door.sys.
    const Case cases[] = {
        {"node1/door.sys", "node1/door.sys", "exact match"},
        {"NODE1/DOOR.SYS", "node1/door.sys", "case-blind match for the folder and the file"},
        {"node1/DOOR.SYS", "node1/door.sys", "case-blind match for the file alone"},
        {"GAME/zntv2.dat", "Game/ZNTV2.DAT", "mixed case on the host"},
        {"both/DOOR.SYS", "both/DOOR.SYS", "the exact spelling wins over a case-blind one"},
        {"both/door.sys", "both/door.sys", "either exact spelling"},
        {"BOTH/Door.Sys", "both/DOOR.SYS", "several case-blind matches: the first in byte order"},
        {"MANY/DOOR.sys", "many/Door.sys",
         "three case-blind matches: still the first in byte order"},
        {"NODE1\\DOOR.SYS", "node1/door.sys", "backslashes separate folders"},
        {"C:\\BBS\\CALLINFO.BBS", "c:/bbs/callinfo.bbs",
         "a drive prefix is an ordinary folder name"},
        {"node1/MISSING.SYS", "node1/MISSING.SYS", "no match keeps the name as given"},
        {"NOPE/DOOR.SYS", "NOPE/DOOR.SYS", "no folder keeps the rest as given"},
        {"NODE1/./DOOR.SYS", "node1/./door.sys", "dot parts pass through"},
    };
    enter();
    for (const auto& c : cases) {
        EXPECT_EQ(dos_resolve_name(c.name), c.want) << c.why << " (" << c.name << ")";
    }
    // The scratch root is already spelled exactly; the two parts after it have to be matched
    // case-blind.
    EXPECT_EQ(dos_resolve_name((root + "/NODE1/DOOR.SYS").c_str()), root + "/node1/door.sys")
        << "absolute paths resolve the same way";
}

TEST_F(DosNames, OpenReadsThroughAnyCase)
{
    make("node1/door.sys", "GATEWAY\r\n");
    enter();
    std::FILE* f = dos_fopen("NODE1\\DOOR.SYS", "rb");
    ASSERT_NE(f, nullptr);
    // The line is nine characters with its CR and LF, so it fits with its terminator. The "rb"
    // mode and the comparison below show that the CR is kept.
    char line[16] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(line, "GATEWAY\r\n");
    EXPECT_EQ(dos_fopen("NODE1/NONE.SYS", "rb"), nullptr);
    // A null name is an ordinary failure, reported like a missing file.
    EXPECT_EQ(dos_fopen(nullptr, "rb"), nullptr);
}

TEST_F(DosNames, CreateKeepsTheGivenNameOrAnExistingOne)
{
    make("data/zntv2.ply", "old");
    enter();
    struct Case {
        const char* name;
        const char* mode;
        const char* file;
        const char* why;
    };
    // The folder is matched case-blind even when the file is new: DATA/ZNTV2.CFG is made as
    // data/ZNTV2.CFG, so no second folder called DATA appears.
    const Case cases[] = {
        {"DATA/ZNTV2.CFG", "wb", "data/ZNTV2.CFG", "a new file takes the program's name"},
        {"DATA/ZNTV2.PLY", "wb", "data/zntv2.ply", "an existing file is reused whatever its case"},
        {"DATA/ZNTV2.MSG", "ab", "data/ZNTV2.MSG", "appending creates like writing"},
    };
    for (const auto& c : cases) {
        std::FILE* f = dos_fopen(c.name, c.mode);
        ASSERT_NE(f, nullptr) << c.why;
        std::fputs("new", f);
        std::fclose(f);
        // The close above has written the buffer out by now. The "ab" row can expect just "new"
        // because its file did not exist; on an existing file the old content would come first.
        EXPECT_EQ(read(root + "/" + c.file), "new") << c.why;
    }
    // The write to DATA/ZNTV2.PLY must have gone into zntv2.ply; an upper-case file beside it
    // would split the data between two spellings.
    EXPECT_NE(access((root + "/data/ZNTV2.PLY").c_str(), F_OK), 0) << "no second spelling made";
    EXPECT_EQ(dos_fopen("DATA/ZNTV2.PRP", "r+b"), nullptr) << "r+ never creates";
    EXPECT_EQ(dos_fopen("NOWHERE/ZNTV2.CFG", "wb"), nullptr) << "a missing folder is not made";
}

TEST_F(DosNames, ReplaceFileSwapsTheWholeFile)
{
    make("game/zntv2.prp", "old contents");
    // chmod is not subject to the umask, so the mode is exactly 0640 and can be told from the 0644
    // a new file gets under the common umask 022.
    chmod((root + "/game/zntv2.prp").c_str(), 0640);
    enter();
    ASSERT_EQ(dos_replacefile("GAME/ZNTV2.PRP", "new", 3), 0);
    EXPECT_EQ(read(root + "/game/zntv2.prp"), "new") << "the case-blind match is replaced";
    struct stat st;
    ASSERT_EQ(stat((root + "/game/zntv2.prp").c_str(), &st), 0);
    // The mask drops the file type bits, which stat returns in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's permissions stay";

    ASSERT_EQ(dos_replacefile("GAME/ZNTV2.CFG", "cfg", 3), 0);
    EXPECT_EQ(read(root + "/game/ZNTV2.CFG"), "cfg")
        << "a missing file is made with the given name";
    // A null pointer is accepted when the length is 0.
    ASSERT_EQ(dos_replacefile("GAME/EMPTY.DAT", nullptr, 0), 0);
    EXPECT_EQ(read(root + "/game/EMPTY.DAT"), "") << "an empty file is a file too";

    EXPECT_NE(dos_replacefile("NOWHERE/ZNTV2.CFG", "x", 1), 0) << "a missing folder fails";
    // Upper-case names come first in the byte order of list(). This also proves that EMPTY.DAT
    // exists, which the read above could not.
    EXPECT_EQ(list(root + "/game"), "EMPTY.DAT ZNTV2.CFG zntv2.prp") << "no temporary file is left";

    // The leftover has the target's name plus ".new". The list below no longer holds it, so the
    // next replacement must use up that same name instead of picking a fresh one.
    make("game/zntv2.prp.new", "half of a write a kill cut short");
    ASSERT_EQ(dos_replacefile("GAME/ZNTV2.PRP", "newer", 5), 0);
    EXPECT_EQ(read(root + "/game/zntv2.prp"), "newer");
    EXPECT_EQ(list(root + "/game"), "EMPTY.DAT ZNTV2.CFG zntv2.prp")
        << "a killed write's leftover is taken over, not left beside another";
}

// A step's writes in place and their one flush: each goes to the file as it is found, case
// blind, and a file that is not there fails instead of being made.
TEST_F(DosNames, CachedWritesFlushAndEmptyInPlace)
{
    make("game/zntv2.ply", "aaaaaa");
    make("game/zntv2.msg", "mmm");
    make("game/zntv2.jnl", "a journal");
    enter();
    // Offset 2 and length 2 turn "aaaaaa" into "aaBBaa": the bytes on both sides stay and the
    // length does not change.
    ASSERT_EQ(dos_writeat_cached("GAME/ZNTV2.PLY", 2, "BB", 2), 0);
    ASSERT_EQ(dos_writeat_cached("GAME/ZNTV2.MSG", 3, "MMM", 3), 0) << "at its end it grows";
    // Read back before any flush: a cached write is visible to other opens at once, and the flush
    // matters only for what reaches the disk.
    EXPECT_EQ(read(root + "/game/zntv2.ply"), "aaBBaa");
    EXPECT_EQ(read(root + "/game/zntv2.msg"), "mmmMMM");
    EXPECT_NE(dos_writeat_cached("GAME/ZNTV2.PRP", 0, "x", 1), 0) << "a missing file is not made";

    // The names are a vector because dos_flushfiles takes an array and a count. For the empty row
    // data() may be null, and the count of 0 must be enough for success.
    struct Case {
        std::vector<const char*> names;
        int                      result;
        const char*              why;
    };
    const Case cases[] = {
        {{"GAME/ZNTV2.PLY"}, 0, "one file: its data"},
        {{"GAME/ZNTV2.PLY", "GAME/ZNTV2.MSG"}, 0, "several: their disk"},
        {{}, 0, "nothing written, nothing to flush"},
        {{"GAME/ZNTV2.PLY", "GAME/ZNTV2.PRP"}, -1, "a file that is not there fails the flush"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos_flushfiles(c.names.data(), c.names.size()), c.result) << c.why;

    // The flag must not change what ends up in the file, so both values are held to the same
    // result.
    for (const bool flush : {false, true}) {
        // Puts the nine bytes back, since the round before has zeroed the first eight. After the
        // call just the final "l" is left behind the zeros.
        std::ofstream(root + "/game/zntv2.jnl") << "a journal";
        ASSERT_EQ(dos_zerostart("GAME/ZNTV2.JNL", 8, flush), 0);
        EXPECT_EQ(read(root + "/game/zntv2.jnl"), std::string(8, '\0') + "l") << flush;
    }
    // Five bytes with a request for eight: the zeroing stops at the file's end and leaves five
    // zeros.
    std::ofstream(root + "/game/zntv2.jnl") << "short";
    ASSERT_EQ(dos_zerostart("GAME/ZNTV2.JNL", 8, false), 0);
    EXPECT_EQ(read(root + "/game/zntv2.jnl"), std::string(5, '\0')) << "a short file never grows";
    EXPECT_NE(dos_zerostart("GAME/ZNTV2.LOG", 8, false), 0) << "a missing file is not made";
    EXPECT_EQ(list(root + "/game"), "zntv2.jnl zntv2.msg zntv2.ply") << "nothing made beside";
}

// A journal kept for use over and over: made once, written over in place, read back only as
// far as its mark.
TEST_F(DosNames, AKeptFileIsWrittenOverFromItsStartAndNeverCut)
{
    make("game/zntv2.ply", "x");
    enter();
    ASSERT_EQ(dos_writeover("GAME/ZNTV2.JNL", "a longer journal", 16), 0) << "made when missing";
    EXPECT_EQ(read(root + "/game/ZNTV2.JNL"), "a longer journal");
    ASSERT_EQ(dos_writeover("GAME/ZNTV2.JNL", "short", 5), 0);
    // The first five bytes, "a lon", are replaced and the other eleven stay, so a reader cannot
    // take the file's length as the length of the last write.
    EXPECT_EQ(read(root + "/game/ZNTV2.JNL"), "shortger journal") << "the old tail stays behind";
    ASSERT_EQ(dos_writeover("GAME/ZNTV2.JNL", "the longest journal", 19), 0);
    EXPECT_EQ(read(root + "/game/ZNTV2.JNL"), "the longest journal") << "it grows when longer";
    std::filesystem::create_directory(root + "/game/zntv2.cfg");
    EXPECT_NE(dos_writeover("GAME/ZNTV2.CFG", "x", 1), 0) << "a folder is not written over";
    // errno is part of what the caller gets, so it is checked right after the call, before other
    // calls can change it.
    EXPECT_EQ(errno, EISDIR);

    struct Case {
        const char* name;
        int         got;
        std::string start;
        const char* why;
    };
    // Opening a pipe for reading normally blocks until a writer comes. There is none here, so a
    // plain open would hang the test.
    mkfifo((root + "/game/zntv2.msg").c_str(), 0600);
    // The result tells two cases apart: 0 means that something is there but gives no bytes, -1
    // that nothing by that name exists.
    const Case cases[] = {
        {"GAME/ZNTV2.JNL", 8, "the long", "a plain file: its first bytes"},
        {"GAME/ZNTV2.PLY", 1, "x", "a file shorter than asked: what there is"},
        {"GAME/ZNTV2.CFG", 0, "", "a folder: nothing"},
        {"GAME/ZNTV2.MSG", 0, "", "a pipe: nothing, and no wait for a writer"},
        {"GAME/ZNTV2.PRP", -1, "", "a missing file"},
    };
    for (const auto& c : cases) {
        char got[8] = {};
        EXPECT_EQ(dos_readstart(c.name, got, sizeof got), c.got) << c.why;
        // The buffer has no room for a terminator when eight bytes are read, so the string is
        // built from the count, with -1 taken as 0.
        EXPECT_EQ(std::string(got, c.got > 0 ? c.got : 0), c.start) << c.why;
    }
    // A pipe with no reader is refused at once, never waited on, and nothing is made beside.
    EXPECT_NE(dos_writeover("GAME/ZNTV2.MSG", "x", 1), 0);
    // ENXIO is what POSIX gives for a write-only, non-blocking open of a pipe that nobody reads.
    EXPECT_EQ(errno, ENXIO);
    EXPECT_NE(dos_zerostart("GAME/ZNTV2.MSG", 8, false), 0);
    EXPECT_EQ(errno, ENXIO);
}

TEST_F(DosNames, AFilesLengthIsFoundThroughAnyCaseWithoutWaiting)
{
    make("game/zntv2.prp", "0123456789");
    make("game/zntv2.cfg", "");
    mkfifo((root + "/game/zntv2.msg").c_str(), 0600);
    enter();
    struct Case {
        const char* name;
        long        length;
        const char* why;
    };
    // An empty file has length 0, while -1 means there is no length to give, so callers must not
    // treat the two alike.
    const Case cases[] = {
        {"GAME/ZNTV2.PRP", 10, "a file in another case"},
        {"game/zntv2.prp", 10, "the exact spelling"},
        {"GAME/ZNTV2.CFG", 0, "an empty file"},
        {"GAME/ZNTV2.MSG", -1, "a pipe has none, and is not waited on"},
        {"GAME/ZNTV2.PLY", -1, "a missing file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos_filelength(c.name), c.length) << c.why;
}

TEST_F(DosNames, ARangeIsReadInOneOpenThroughAnyCase)
{
    make("game/zntv2.prp", "0123456789");
    // Two files that differ only in the case of the name before the dot. The request
    // GAME/ZNTV2.ply needs a case-blind match for the folder and then an exact one for the file.
    make("game/ZNTV2.ply", "exact spelling");
    make("game/zntv2.ply", "other spelling");
    std::filesystem::create_directory(root + "/game/zntv2.cfg");
    mkfifo((root + "/game/zntv2.jnl").c_str(), 0600);
    enter();
    struct Case {
        const char* name;
        long        offset;
        long        got;
        std::string bytes;
        const char* why;
    };
    // Four bytes are asked for each time. At offset 7 of the ten-byte file just 7, 8 and 9 remain,
    // so the count is 3; at offset 10 it is 0, which is not an error.
    const Case cases[] = {
        {"GAME/ZNTV2.PRP", 2, 4, "2345", "a range inside the file"},
        {"game/zntv2.prp", 7, 3, "789", "a range past the end: what there is"},
        {"GAME/ZNTV2.PRP", 10, 0, "", "at the end: nothing"},
        {"GAME/ZNTV2.ply", 0, 4, "exac", "the exact spelling wins"},
        {"GAME/ZNTV2.CFG", 0, 0, "", "a folder: nothing"},
        {"GAME/ZNTV2.JNL", 0, 0, "", "a pipe: nothing, and no wait for a writer"},
        {"GAME/ZNTV2.MSG", 0, -1, "", "a missing file"},
    };
    for (const auto& c : cases) {
        char got[4] = {};
        EXPECT_EQ(dos_readat(c.name, c.offset, got, sizeof got), c.got) << c.why;
        EXPECT_EQ(std::string(got, c.got > 0 ? c.got : 0), c.bytes) << c.why;
    }
    // The offset is refused even though no bytes are asked for, on a file that does exist.
    EXPECT_EQ(dos_readat("GAME/ZNTV2.PRP", -1, nullptr, 0), -1) << "no place before the start";
}

TEST(DiskFree, ReportsTheFreeSpaceInDosCounts)
{
    DosDiskFree d{};
    ASSERT_EQ(dos_getdiskfree(0, &d), 0);
    struct statvfs fs;
    ASSERT_EQ(statvfs(".", &fs), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast comes
    // before the multiplication so that a large disk does not overflow.
    const std::uint64_t real = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    const std::uint64_t cluster = std::uint64_t(d.bytes_per_sector) * d.sectors_per_cluster;
    const std::uint64_t reported = d.avail_clusters * cluster;
    EXPECT_EQ(d.bytes_per_sector, 512);
    EXPECT_LE(d.sectors_per_cluster, 64);
    EXPECT_LE(d.avail_clusters, d.total_clusters);
    // The largest counts give 65535 * 64 * 512 = 2,147,450,880 bytes, or 0x7FFF8000, which still
    // fits a signed 32-bit number.
    EXPECT_LE(reported, 0x7FFFFFFFu) << "the door multiplies the counts in 32 bits";
    // Below the cap the free space is rounded down to whole clusters. With 32,768-byte clusters,
    // 100,000 free bytes would be reported as 3 clusters, 98,304 bytes, and one more cluster would
    // be too many.
    if (real < 65535u * 64 * 512) {
        EXPECT_LE(reported, real);
        EXPECT_GT(reported + cluster, real) << "exact to one cluster below the cap";
    } else {
        EXPECT_EQ(reported, 65535u * 64 * 512) << "a large disk shows the largest count";
    }
    EXPECT_NE(dos_getdiskfree(3, &d), 0) << "only the current drive exists";
}
