// A step's writes put on disk whole: taken back when one of them fails, a journal cut short
// forgotten at the next start.
#include <cstring>
#include <filesystem>
#include <string>
#include "game/files.h"
#include "game/journal.h"
#include "tests/unit/gamefolder_fixture.h"

namespace {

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
    static int commit()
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
    EXPECT_EQ(listing(), "ZNTV2.MSG ZNTV2.PLY ZNTV2.PRP ") << "no journal or new copy stays";
}

TEST_F(Journal, AFailedWriteTakesBackTheStepsEarlierWrites)
{
    struct Case {
        const char* in_the_way;  // made a folder after the first write is held
        const char* want;
    };
    const Case cases[] = {
        {"ZNTV2.PLY", "ZNTV2 Error: ZNTV2.MSG could not be saved (ZNTV2.PLY: Is a directory)."},
        {"ZNTV2.PRP.new",
         "ZNTV2 Error: ZNTV2.PRP could not be saved (ZNTV2.PRP.new: Is a directory)."},
        {"ZNTV2.JNL", "ZNTV2 Error: ZNTV2.MSG could not be saved (ZNTV2.JNL: Is a directory)."},
    };
    for (const auto& c : cases) {
        SetUp();
        hold_writes();
        const std::string grow(75, 'g');
        write_held("ZNTV2.MSG", 0, "changed", 7);
        write_held("ZNTV2.MSG", 75, grow.data(), grow.size());  // the file grows by a slot
        const std::string ply = read_file("ZNTV2.PLY");
        const std::string prp(18720, 'T');
        if (std::string(c.in_the_way) == "ZNTV2.PRP.new")
            replace_held("ZNTV2.PRP", prp.data(), prp.size());
        else
            write_held("ZNTV2.PLY", 105, ply.data(), 105);
        if (std::string(c.in_the_way) == "ZNTV2.PLY") std::filesystem::remove(c.in_the_way);
        std::filesystem::create_directory(c.in_the_way);
        testcon_take();

        EXPECT_EQ(commit(), 5) << c.want;
        const std::string screen = testcon_take();
        EXPECT_NE(screen.find("Sorry, the game could not be saved."), std::string::npos) << screen;
        EXPECT_NE(screen.find(c.want), std::string::npos) << screen;
        EXPECT_EQ(read_file("ZNTV2.MSG"), std::string(75, 'm')) << c.want << ": not taken back";
        EXPECT_EQ(read_file("ZNTV2.PRP"), std::string(18720, 't')) << c.want;
        EXPECT_EQ(held_length("ZNTV2.MSG"), 75) << c.want << ": the failed step is dropped";
        std::filesystem::remove_all(c.in_the_way);
        EXPECT_FALSE(exists("ZNTV2.JNL")) << c.want;
        EXPECT_FALSE(exists("ZNTV2.PRP.new")) << c.want;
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
        EXPECT_EQ(listing(), "ZNTV2.MSG ZNTV2.PLY ZNTV2.PRP ") << c.why;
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

// A whole journal of one in-place write of data at offset 0 of name.
std::string journal_writing(const std::string& name, const std::string& data)
{
    std::string         j = "ZNTV2JNL";
    const std::uint32_t ops = 1, offset = 0, size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t crc = test_crc32(data);
    j.append(reinterpret_cast<const char*>(&ops), 4);
    j.push_back(1);  // an in-place write
    std::string field = name;
    field.resize(13, '\0');
    j += field;
    j.append(reinterpret_cast<const char*>(&offset), 4);
    j.append(reinterpret_cast<const char*>(&size), 4);
    j.append(reinterpret_cast<const char*>(&crc), 4);
    j += data;
    const std::uint32_t whole = test_crc32(j);
    j.append(reinterpret_cast<const char*>(&whole), 4);
    return j;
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
        write_file("ZNTV2.JNL", journal_writing(c.name, "XYZ"));
        EXPECT_EQ(recover_writes(), c.changed ? 1 : 0) << c.why;
        EXPECT_FALSE(exists("ZNTV2.JNL")) << c.why;
        EXPECT_EQ(read_file("sub/Z.PLY"), "kept") << c.why;
        EXPECT_EQ(read_file("ZNTV2.LOG"), "kept") << c.why;
        EXPECT_FALSE(exists("/tmp/x") && read_file("/tmp/x") == "XYZ") << c.why;
        if (c.changed)
            EXPECT_EQ(read_file("ZNTV2.PLY").substr(0, 3), "XYZ") << c.why;
        else
            EXPECT_EQ(read_file("ZNTV2.PLY"), ply) << c.why;
    }
}
