// A step's writes put on disk whole: taken back when one of them fails, a journal cut short
// forgotten at the next start.
#include <pwd.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <string>
#include "game/files.h"
#include "game/journal.h"
#include "tests/unit/gamefolder_fixture.h"

namespace {

// Who the test runs as, looked up apart from the door's own routine.
std::string user_name()
{
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "uid " + std::to_string(geteuid());
}

class Journal : public GameFolder {
protected:
    void SetUp() override
    {
        GameFolder::SetUp();
        write_file("ZNTV2.PLY", std::string(105 * 2, 'p'));
        write_file("ZNTV2.MSG", std::string(75, 'm'));
        write_file("ZNTV2.PRP", std::string(18720, 't'));
    }
    void TearDown() override
    {
        drop_writes();
        hold_writes(false);
        GameFolder::TearDown();
    }
    // The journal stays between steps, its mark cleared when it holds none.
    static bool no_step_left() { return read_file("ZNTV2.JNL").rfind("ZNTV2JNL", 0) != 0; }
    static int  commit()
    {
        try {
            commit_writes();
        } catch (const DosExit& e) {
            return e.code;
        }
        return -1;
    }
};

}  // namespace

TEST_F(Journal, HeldWritesAreSeenByReadsAndReachTheDiskTogether)
{
    hold_writes();
    const std::string rec(105, 'N');
    write_held("ZNTV2.PLY", 105 * 2, rec.data(), rec.size());  // a new record at the end
    write_held("ZNTV2.MSG", 0, "x", 1);
    EXPECT_EQ(read_file("ZNTV2.PLY").size(), 210u) << "nothing on disk before the commit";
    EXPECT_EQ(held_length("ZNTV2.PLY"), 315);
    char got[3] = {};
    EXPECT_EQ(read_held("ZNTV2.PLY", 105 * 3 - 2, got, 3), 2u) << "the held record, to its end";
    EXPECT_STREQ(got, "NN");
    EXPECT_EQ(commit(), -1);
    EXPECT_EQ(read_file("ZNTV2.PLY"), std::string(210, 'p') + rec);
    EXPECT_EQ(read_file("ZNTV2.MSG"), "x" + std::string(74, 'm'));
    EXPECT_EQ(listing(), "ZNTV2.JNL ZNTV2.MSG ZNTV2.PLY ZNTV2.PRP ") << "no new copy stays";
    EXPECT_TRUE(no_step_left());
}

TEST_F(Journal, AFailedWriteTakesBackTheStepsEarlierWrites)
{
    struct Case {
        const char* in_the_way;  // made a folder after the first write is held
        const char* want;
    };
    const Case cases[] = {
        {"ZNTV2.PLY", "ZNTV2 Error: ZNTV2.MSG could not be saved (ZNTV2.PLY: Is a directory"},
        {"ZNTV2.PLY.new",
         "ZNTV2 Error: ZNTV2.PLY could not be saved (ZNTV2.PLY.new: Is a directory"},
        {"ZNTV2.JNL", "ZNTV2 Error: ZNTV2.MSG could not be saved (ZNTV2.JNL: Is a directory"},
    };
    const std::string runs_as = "; the door runs as " + user_name() + ").";
    for (const auto& c : cases) {
        SetUp();
        hold_writes();
        const std::string grow(75, 'g');
        write_held("ZNTV2.MSG", 0, "changed", 7);
        write_held("ZNTV2.MSG", 75, grow.data(), grow.size());  // the file grows by a slot
        const std::string ply = read_file("ZNTV2.PLY");
        const std::string prp(18720, 'T');
        replace_held("ZNTV2.PRP", prp.data(), prp.size());  // as long as before: in place
        if (std::string(c.in_the_way) == "ZNTV2.PLY.new") {
            const std::string grown = ply + std::string(105, 'G');  // a new copy, renamed
            replace_held("ZNTV2.PLY", grown.data(), grown.size());
        } else {
            write_held("ZNTV2.PLY", 105, ply.data(), 105);
        }
        std::filesystem::remove(c.in_the_way);  // the player file, or the journal kept empty
        std::filesystem::create_directory(c.in_the_way);
        testcon_take();

        EXPECT_EQ(commit(), 5) << c.want;
        const std::string screen = testcon_take();
        EXPECT_NE(screen.find("Sorry, the game could not be saved."), std::string::npos) << screen;
        EXPECT_NE(screen.find(c.want + runs_as), std::string::npos) << screen;
        EXPECT_EQ(read_file("ZNTV2.MSG"), std::string(75, 'm')) << c.want << ": not taken back";
        EXPECT_EQ(read_file("ZNTV2.PRP"), std::string(18720, 't')) << c.want;
        EXPECT_EQ(held_length("ZNTV2.MSG"), 75) << c.want << ": the failed step is dropped";
        std::filesystem::remove_all(c.in_the_way);
        if (std::string(c.in_the_way) != "ZNTV2.PLY") {
            EXPECT_EQ(read_file("ZNTV2.PLY"), ply) << c.want;
        }
        EXPECT_TRUE(no_step_left()) << c.want;
        EXPECT_FALSE(exists("ZNTV2.PLY.new")) << c.want;
        TearDown();
    }
}

TEST_F(Journal, AJournalCutShortIsForgottenWithItsNewCopies)
{
    const std::string files =
        read_file("ZNTV2.PLY") + read_file("ZNTV2.MSG") + read_file("ZNTV2.PRP");
    struct Case {
        std::string journal;
        const char* why;
    };
    const Case cases[] = {
        {"", "an empty journal: the kill came as it was made"},
        {"ZNTV2JNL\x01", "cut inside its header"},
        {std::string("ZNTV2JNL\x01\0\0\0\x01ZNTV2.PLY", 22) + std::string(40, 'q'),
         "cut before its checksum"},
    };
    for (const auto& c : cases) {
        write_file("ZNTV2.JNL", c.journal);
        write_file("ZNTV2.PRP.new", "half a town");
        write_file("ZNTV2.CFG.new", "");
        EXPECT_EQ(recover_writes(), 0) << c.why;
        EXPECT_EQ(read_file("ZNTV2.PLY") + read_file("ZNTV2.MSG") + read_file("ZNTV2.PRP"), files)
            << c.why;
        EXPECT_EQ(listing(), "ZNTV2.JNL ZNTV2.MSG ZNTV2.PLY ZNTV2.PRP ") << c.why;
        EXPECT_TRUE(no_step_left()) << c.why;
    }
}

namespace {

std::uint32_t test_crc32(const std::string& data)
{
    std::uint32_t crc = ~0u;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct TestOp {
    std::string   name;
    std::uint8_t  kind;  // 1: an in-place write, 2: a replace by the new copy
    std::uint32_t offset;
    std::uint32_t size;  // the data's size unless given
    std::string   data;  // a write's bytes; a replace's new copy, for its checksum
};

void put32(std::string& j, std::uint32_t v) { j.append(reinterpret_cast<const char*>(&v), 4); }

// A whole journal of these operations, with its checksum as a killed step would have left it.
std::string journal_of(const std::vector<TestOp>& ops)
{
    std::string j = "ZNTV2JNL";
    put32(j, static_cast<std::uint32_t>(ops.size()));
    for (const auto& op : ops) {
        j.push_back(static_cast<char>(op.kind));
        std::string field = op.name;
        field.resize(13, '\0');
        j += field;
        put32(j, op.offset);
        put32(j, op.size ? op.size : static_cast<std::uint32_t>(op.data.size()));
        put32(j, test_crc32(op.data));
        if (op.kind == 1) j += op.data;
    }
    put32(j, test_crc32(j));
    return j;
}

// A whole journal of one in-place write of data at offset 0 of name.
std::string journal_writing(const std::string& name, const std::string& data)
{
    return journal_of({{name, 1, 0, 0, data}});
}

}  // namespace

TEST_F(Journal, AWholeJournalWritesOnlyTheGameFiles)
{
    std::filesystem::create_directory("sub");
    write_file("sub/Z.PLY", "kept");
    write_file("ZNTV2.LOG", "kept");
    struct Case {
        const char* name;
        const char* changed;  // the file the journal may change; nullptr: none
        const char* why;
    };
    const Case cases[] = {
        {"ZNTV2.PLY", "ZNTV2.PLY", "a game file is finished"},
        {"sub/Z.PLY", nullptr, "a path into a folder of the game folder"},
        {"../ZNTV2.PLY", nullptr, "a path leads out of the folder"},
        {"ZNTV2.LOG", nullptr, "a file that is no game file"},
        {"/tmp/x", nullptr, "an absolute path"},
    };
    for (const auto& c : cases) {
        const std::string ply = read_file("ZNTV2.PLY");
        write_file("ZNTV2.JNL", journal_writing(c.name, "XYZ" + std::string(102, 'r')));
        EXPECT_EQ(recover_writes(), c.changed ? 1 : 0) << c.why;
        EXPECT_TRUE(no_step_left()) << c.why;
        EXPECT_EQ(read_file("sub/Z.PLY"), "kept") << c.why;
        EXPECT_EQ(read_file("ZNTV2.LOG"), "kept") << c.why;
        EXPECT_FALSE(exists("/tmp/x") && read_file("/tmp/x") == "XYZ") << c.why;
        if (c.changed)
            EXPECT_EQ(read_file("ZNTV2.PLY").substr(0, 3), "XYZ") << c.why;
        else
            EXPECT_EQ(read_file("ZNTV2.PLY"), ply) << c.why;
    }
}

TEST_F(Journal, AJournalThatDoesNotFitTheFilesIsDroppedWhole)
{
    const std::string record(105, 'R'), slot(75, 'S'), town(18720, 'T');
    struct Case {
        std::vector<TestOp> ops;  // a whole record written first: none of it may stay
        const char*         why;
    };
    const Case cases[] = {
        {{{"ZNTV2.MSG", 1, 0xFFFFFF00u, 0, slot}}, "a write far past the file's end"},
        {{{"ZNTV2.PLY", 1, 105 * 3, 0, record}}, "a write that leaves a hole"},
        {{{"ZNTV2.PLY", 1, 105, 0, record.substr(0, 100)}}, "part of a record"},
        {{{"ZNTV2.PLY", 1, 50, 0, record}}, "a record off its place"},
        {{{"ZNTV2.PRP", 1, 18720, 0, town.substr(0, 117)}}, "a town that grows"},
        {{{"ZNTV2.PLY", 2, 0, 0xFFFFFFFFu, ""}}, "a new copy 4 GiB long"},
        {{{"ZNTV2.PRP", 2, 0, 0, town.substr(1)}}, "a town a byte short"},
        {{{"ZNTV2.PLY", 1, 0, 0, record}, {"ZNTV2.MSG", 1, 75 * 9, 0, slot}},
         "a good write, then one that does not fit"},
        {{{"ZNTV2.PLY", 1, 0, 0, record}, {"ZNTV2.PLY", 7, 0, 0, record}},
         "an operation of no known kind"},
    };
    for (const auto& c : cases) {
        const std::string before =
            read_file("ZNTV2.PLY") + read_file("ZNTV2.MSG") + read_file("ZNTV2.PRP");
        write_file("ZNTV2.JNL", journal_of(c.ops));
        write_file("ZNTV2.PRP.new", town.substr(1));
        EXPECT_EQ(recover_writes(), 0) << c.why;
        EXPECT_EQ(read_file("ZNTV2.PLY") + read_file("ZNTV2.MSG") + read_file("ZNTV2.PRP"), before)
            << c.why;
        EXPECT_EQ(listing(), "ZNTV2.JNL ZNTV2.MSG ZNTV2.PLY ZNTV2.PRP ") << c.why;
        EXPECT_TRUE(no_step_left()) << c.why;
    }
    // The same journal with room to spare is finished: only the fit was wrong above.
    write_file("ZNTV2.JNL", journal_of({{"ZNTV2.PLY", 1, 105 * 2, 0, record},
                                        {"ZNTV2.PLY", 1, 105 * 3, 0, record}}));
    EXPECT_EQ(recover_writes(), 1);
    EXPECT_EQ(read_file("ZNTV2.PLY"), std::string(210, 'p') + record + record);
}

TEST_F(Journal, AJournalWithMoreThanItsOperationsIsDropped)
{
    std::string j = journal_writing("ZNTV2.PLY", std::string(105, 'R'));
    j.insert(j.size() - 4, "extra");
    const std::uint32_t crc = test_crc32(j.substr(0, j.size() - 4));
    j.replace(j.size() - 4, 4, reinterpret_cast<const char*>(&crc), 4);
    write_file("ZNTV2.JNL", j);
    EXPECT_EQ(recover_writes(), 0);
    EXPECT_EQ(read_file("ZNTV2.PLY"), std::string(210, 'p'));
}

// The kept journal is written over from its start and never cut: what lies behind the
// checksum is an older, longer journal's tail, and only the mark says a step is there.
TEST_F(Journal, AJournalEndsWhereItsOwnOperationsEnd)
{
    const std::string a(105, 'A'), b(105, 'B');
    const std::string older = journal_of({{"ZNTV2.PLY", 1, 0, 0, b},
                                          {"ZNTV2.PLY", 1, 105, 0, b},
                                          {"ZNTV2.MSG", 1, 0, 0, std::string(75, 'b')}});
    const std::string whole = journal_writing("ZNTV2.PLY", a);
    std::string       cleared = older;
    cleared.replace(0, 8, 8, '\0');
    std::string past_end = whole.substr(0, whole.size() - 4);
    past_end.replace(12 + 18, 4, "\xff\0\0\0", 4);  // its write says 255 bytes, not 105
    struct Case {
        std::string journal;
        const char* ply;  // the player file afterwards: A, B or p (as before) per record
        const char* why;
    };
    const Case cases[] = {
        {whole + older.substr(whole.size()), "Ap", "a whole journal over an older one's tail"},
        {cleared, "pp", "a cleared journal with a whole older body behind its mark"},
        {std::string(8, '\0'), "pp", "a cleared journal no longer than its mark"},
        {"ZNTV2JN", "pp", "a journal shorter than its mark"},
        {past_end + older.substr(past_end.size(), 40), "pp",
         "a journal whose write runs past the file's end"},
        {whole.substr(0, whole.size() - 2), "pp", "a journal cut inside its checksum"},
    };
    for (const auto& c : cases) {
        write_file("ZNTV2.PLY", std::string(210, 'p'));
        write_file("ZNTV2.JNL", c.journal);
        EXPECT_EQ(journal_holds_step(), c.journal.rfind("ZNTV2JNL", 0) == 0) << c.why;
        EXPECT_EQ(recover_writes(), c.ply[0] == 'A' ? 1 : 0) << c.why;
        std::string want;
        for (const char* r = c.ply; *r; ++r)
            want += *r == 'A' ? a : *r == 'B' ? b : std::string(105, 'p');
        EXPECT_EQ(read_file("ZNTV2.PLY"), want) << c.why;
        EXPECT_EQ(read_file("ZNTV2.MSG"), std::string(75, 'm')) << c.why;
        EXPECT_TRUE(no_step_left()) << c.why;
        EXPECT_EQ(read_file("ZNTV2.JNL").size(), c.journal.size()) << c.why << ": never cut";
    }
}

// Steps one after another keep one journal file: a shorter journal is written over a longer
// one, and each is finished, or not, for what it says itself.
TEST_F(Journal, AShorterStepAfterALongerOneKeepsTheJournalAndIsFinishedAlone)
{
    hold_writes();
    const std::string a(105, 'A'), b(105, 'B');
    write_held("ZNTV2.PLY", 0, a.data(), a.size());
    write_held("ZNTV2.PLY", 105, a.data(), a.size());
    EXPECT_EQ(commit(), -1);
    const std::size_t kept = read_file("ZNTV2.JNL").size();
    EXPECT_GT(kept, 2 * 105u) << "the longer step's journal";
    write_held("ZNTV2.MSG", 0, "b", 1);
    EXPECT_EQ(commit(), -1);
    EXPECT_EQ(read_file("ZNTV2.JNL").size(), kept) << "written over, never cut";
    EXPECT_TRUE(no_step_left());
    // A kill after the shorter journal was whole: only its own write is finished.
    const std::string j = journal_writing("ZNTV2.PLY", b);
    std::string       on_disk = read_file("ZNTV2.JNL");
    on_disk.replace(0, j.size(), j);
    write_file("ZNTV2.JNL", on_disk);
    EXPECT_EQ(recover_writes(), 1);
    EXPECT_EQ(read_file("ZNTV2.PLY"), b + a);
    EXPECT_EQ(read_file("ZNTV2.MSG"), "b" + std::string(74, 'm'));
    EXPECT_TRUE(no_step_left());
}

// A step's journal is emptied without a flush, so a power cut may bring its bytes back; a
// later store of the same bytes must leave none of it to be finished over its own change.
// Until it is flushed empty, the old journal's bytes are what the disk may hold, so they are
// laid back before the later store, as the cut would leave them.
TEST_F(Journal, AnOlderJournalIsNeverFinishedOverALaterStore)
{
    const std::string a(105, 'A'), b(105, 'B');
    struct Case {
        void (*store)(const std::string& record);
        const char* why;
    };
    const Case cases[] = {
        {[](const std::string& record) {  // a file of another length: a new copy, no journal
             const std::string grown =
                 read_file("ZNTV2.PLY").substr(0, 105) + record + std::string(105, 'n');
             replace_held("ZNTV2.PLY", grown.data(), grown.size());
         },
         "a new copy stored alone"},
        {[](const std::string& record) {
             write_held("ZNTV2.PLY", 105, record.data(), record.size());
             write_held("ZNTV2.MSG", 0, "b", 1);
         },
         "a step with a journal of its own"},
    };
    for (const auto& c : cases) {
        SetUp();
        hold_writes();
        write_held("ZNTV2.PLY", 105, a.data(), a.size());
        write_held("ZNTV2.MSG", 0, "a", 1);
        EXPECT_EQ(commit(), -1) << c.why;
        EXPECT_TRUE(no_step_left()) << c.why;
        write_file("ZNTV2.JNL", journal_of({{"ZNTV2.PLY", 1, 105, 0, a},
                                            {"ZNTV2.MSG", 1, 0, 0, "a" + std::string(74, 'm')}}));
        c.store(b);
        EXPECT_EQ(commit(), -1) << c.why;
        EXPECT_TRUE(no_step_left()) << c.why << ": the older journal is still there to finish";
        recover_writes();  // the next start, after the power cut
        EXPECT_EQ(read_file("ZNTV2.PLY").substr(105, 105), b) << c.why;
        TearDown();
    }
}
