/*
 * Tests how waiting news and messages are shown to the player and how their slots in the message
 * file are used again. The tests write the file as an array of fixed records, load keys for the
 * pauses, call show_mail() or post_news(), and compare both the text on the screen and the records
 * left in the file. Showing an item frees its slot, and posting fills freed slots before the file
 * grows, so a slot's position is part of what is checked. The keys must be loaded before the call,
 * because a listing that shows anything ends in a pause that takes one.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "door/bbs.h"
#include "door/terminal.h"
#include "game/mail.h"
#include "game/state.h"
#include "tests/unit/gamefolder_fixture.h"

namespace {

// Starts from a record of zeros, so two records with the same fields are also the same byte for
// byte, which the slot comparisons need.
MessageRecord item(std::uint8_t kind, std::int16_t to, const char* text, std::int16_t from = 0)
{
    MessageRecord m{};
    m.kind = kind;
    m.recipient = to;
    m.sender = from;
    // Copies at most one byte less than the field holds. The last byte stays zero from the start,
    // so even a text that is too long ends inside its slot.
    std::strncpy(m.text, text, sizeof m.text - 1);
    return m;
}

class Mail : public GameFolder {
protected:
    void SetUp() override
    {
        GameFolder::SetUp();
        // The player at the keyboard is number 1 throughout, so items for recipient 1 are shown
        // and freed and those for others must stay.
        player_number = 1;
    }
    void write_slots(const std::vector<MessageRecord>& slots)
    {
        std::string all;
        for (const auto& m : slots)
            all += bytes_of(m);
        write_file("ZNTV2.MSG", all);
    }
    static std::vector<MessageRecord> read_slots()
    {
        const std::string          all = read_file("ZNTV2.MSG");
        // The division drops an incomplete record at the end of the file; tests that care about
        // the number of slots compare it themselves.
        std::vector<MessageRecord> slots(all.size() / sizeof(MessageRecord));
        std::memcpy(slots.data(), all.data(), slots.size() * sizeof(MessageRecord));
        return slots;
    }
    static std::string slot_bytes(const MessageRecord& m) { return bytes_of(m); }
};

}  // namespace

TEST_F(Mail, NewsThenMessagesFreesOnlyTheirOwn)
{
    const std::vector<MessageRecord> slots = {
        item(MSG_NEWS, 1, "Rita gave you $500."),
        item(MSG_MESSAGE, 2, "for somebody else", 1),
        item(MSG_MESSAGE, 1, "Meet me on 5th.", 3),
        item(MSG_FREE, 0, ""),
        item(MSG_NEWS, 2, "not yours either"),
        item(MSG_NEWS, 1, "Big Mo collected his payment of $1100 today."),
    };
    write_slots(slots);
    // One key for the closing pause of each of the two listings below.
    testcon_keys("  ");
    show_mail(MSG_NEWS);
    const std::string news = testcon_take();
    show_mail(MSG_MESSAGE);
    const std::string messages = testcon_take();

    const auto at = [](const std::string& s, const char* t) { return s.find(t); };
    ASSERT_NE(at(news, "News"), std::string::npos) << news;
    EXPECT_LT(at(news, "- Rita gave you $500."), at(news, "- Big Mo collected"));
    EXPECT_EQ(at(news, "Messages"), std::string::npos);
    EXPECT_EQ(at(news, "not yours"), std::string::npos) << "another player's news stays unseen";
    EXPECT_EQ(count_of(news, "[-*-]"), 1);
    ASSERT_NE(at(messages, "Messages"), std::string::npos) << messages;
    EXPECT_NE(at(messages, "- Meet me on 5th."), std::string::npos);
    EXPECT_EQ(at(messages, "somebody else"), std::string::npos);
    EXPECT_EQ(at(messages, "News"), std::string::npos);

    const auto after = read_slots();
    ASSERT_EQ(after.size(), slots.size()) << "freeing never shrinks the file";
    const MessageRecord free_slot{};
    // Slots 0 and 5 are freed by the news and slot 2 by the messages; slot 3 was free from the
    // start and must still be empty. Slots 1 and 4 belong to player 2 and must keep their bytes.
    const bool          freed[] = {true, false, true, true, false, true};
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slot_bytes(after[i]), slot_bytes(freed[i] ? free_slot : slots[i]))
            << "slot " << i;
}

TEST_F(Mail, HeadingIsUnderlinedOnItsOwnLine)
{
    struct Case {
        std::uint8_t kind;
        const char*  want;
        const char*  why;
    };
    const Case cases[] = {
        {MSG_NEWS, "News\r\n----\r\n- Rita gave you $500.\r\n\r\n", "news"},
        {MSG_MESSAGE, "Messages\r\n--------\r\n- Meet me on 5th.\r\n\r\n", "messages"},
    };
    for (const auto& c : cases) {
        write_slots(
            {item(MSG_NEWS, 1, "Rita gave you $500."), item(MSG_MESSAGE, 1, "Meet me on 5th.", 3)});
        // With colour off the output is plain text, so it can be compared whole, down to the line
        // ends.
        caller.ansi = 0;
        testcon_take();
        testcon_keys(" ");
        show_mail(c.kind);
        // The pause wipes itself out once its key is taken: its mark is five characters long, so
        // backspace, space, backspace comes five times.
        const std::string pause = "[-*-]" + std::string("\b \b\b \b\b \b\b \b\b \b");
        EXPECT_EQ(testcon_take(), c.want + pause) << c.why;
        EXPECT_FALSE(trm_keyready()) << c.why << ": the closing pause takes its key";
    }
}

TEST_F(Mail, PausesEveryEighteen)
{
    struct Case {
        int         items;
        int         pauses;
        const char* why;
    };
    // A pause follows each full page of 18 and the end of the list, but the two fall together when
    // the last page is full. So 18 items pause once, 19 twice, and 37, being 18 and 18 and 1,
    // three times.
    constexpr Case cases[] = {
        {0, 0, "nothing waiting: nothing printed, no pause"},
        {1, 1, "a short list ends with a pause"},
        {17, 1, "under a page"},
        {18, 1, "exactly a page: the pause after the 18th is the last"},
        {19, 2, "one over a page"},
        {37, 3, "two pages and one"},
    };
    for (const auto& c : cases) {
        // A slot for player 9 always comes first, so in the row with no items the file is not
        // empty and the listing has to pass over what is not the player's.
        std::vector<MessageRecord> slots(1, item(MSG_NEWS, 9, "someone else's"));
        for (int i = 0; i < c.items; ++i)
            slots.push_back(item(MSG_NEWS, 1, ("item " + std::to_string(i)).c_str()));
        write_slots(slots);
        testcon_take();
        // Exactly as many keys as pauses, so a pause too many would find no key waiting.
        testcon_keys(std::string(c.pauses, ' '));
        show_mail(MSG_NEWS);
        const std::string screen = testcon_take();
        EXPECT_EQ(count_of(screen, "[-*-]"), c.pauses) << c.why << "\n" << screen;
        EXPECT_EQ(count_of(screen, "- item "), c.items) << c.why;
        if (c.items == 0) {
            EXPECT_EQ(screen, "") << c.why;
        }
    }
}

TEST_F(Mail, MoreThanTwoHundredWaitForTheNextVisit)
{
    std::vector<MessageRecord> slots;
    for (int i = 0; i < 205; ++i)
        slots.push_back(item(MSG_MESSAGE, 1, ("note " + std::to_string(i)).c_str(), 2));
    write_slots(slots);
    // 200 items make 11 full pages, 198 items, and the last two end with the closing pause: 12
    // keys.
    testcon_keys(std::string(12, ' '));  // 200 / 18 pauses, then the closing one
    show_mail(MSG_MESSAGE);
    const std::string first = testcon_take();
    EXPECT_NE(first.find("- note 199\r\n"), std::string::npos);
    EXPECT_EQ(first.find("note 200"), std::string::npos);
    const auto after = read_slots();
    // What was not shown must not be freed, or notes 200 to 204 would be lost unread.
    for (int i = 0; i < 205; ++i)
        EXPECT_EQ(after[i].kind, i < 200 ? MSG_FREE : MSG_MESSAGE) << "slot " << i;

    testcon_keys(" ");
    show_mail(MSG_MESSAGE);
    const std::string second = testcon_take();
    EXPECT_EQ(count_of(second, "- note "), 5);
    EXPECT_NE(second.find("- note 204"), std::string::npos);
    for (const auto& m : read_slots())
        EXPECT_EQ(m.kind, MSG_FREE);
}

TEST_F(Mail, PostedNewsReusesFreedSlotsBeforeGrowing)
{
    // After the listing slots 0 and 2 are free and slot 1 is held by player 2. The first two posts
    // must land in 0 and 2, and the third has to make slot 3.
    write_slots(
        {item(MSG_NEWS, 1, "old one"), item(MSG_NEWS, 2, "stays"), item(MSG_NEWS, 1, "old two")});
    testcon_keys(" ");
    show_mail(MSG_NEWS);

    post_news(3, "first after");
    post_news(4, "second after");
    post_news(5, "third grows the file");
    const auto after = read_slots();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_STREQ(after[0].text, "first after");
    EXPECT_EQ(+after[0].recipient, 3);
    EXPECT_STREQ(after[1].text, "stays");
    EXPECT_STREQ(after[2].text, "second after");
    EXPECT_STREQ(after[3].text, "third grows the file");
    EXPECT_EQ(after[3].kind, MSG_NEWS);
    EXPECT_EQ(+after[3].sender, 0) << "news has no sender";
}

TEST_F(Mail, LongTextsStayInsideTheirSlot)
{
    write_slots({item(MSG_FREE, 0, "")});
    const std::string long_text(100, 'L');
    post_news(1, long_text.c_str());
    auto slots = read_slots();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(std::string(slots[0].text), std::string(69, 'L')) << "cut to 69 and terminated";

    // A damaged slot with no terminator shows 69 characters and nothing of the next slot.
    MessageRecord damaged = item(MSG_NEWS, 1, "");
    // Fills the whole field, terminator included, which item() can not produce. The next slot
    // holds a known word, so reading past the end would show on the screen.
    std::memset(damaged.text, 'D', sizeof damaged.text);
    write_slots({damaged, item(MSG_NEWS, 2, "NEXTSLOT")});
    testcon_take();
    testcon_keys(" ");
    show_mail(MSG_NEWS);
    const std::string screen = testcon_take();
    EXPECT_NE(screen.find("- " + std::string(69, 'D') + "\r\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("NEXTSLOT"), std::string::npos);
}
