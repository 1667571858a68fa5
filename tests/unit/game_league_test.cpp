// The league's packets as foreign bytes, its settings file, the overall ranking, and the
// street corner's league key with its paged screen (game/league_screen.cpp).
#include <functional>
#include "game/league.h"
#include "game/location.h"
#include "game/menu.h"
#include "tests/unit/street_fixture.h"
#include "util/crc.h"

using namespace street_test;

namespace {

// HUB and EAST share zone and net and differ in the node alone, while WEST differs in all three
// parts, so a comparison that ignores one part is more likely to show.
constexpr FtnAddress HUB{1, 100, 1}, EAST{1, 100, 2}, WEST{2, 280, 5555};

// The good packet the tests start from. It keeps the rules that the refusal cases later break one
// at a time: a single board that is also the sender, worths in falling order, a win with a name, a
// serial above 0. Break one here and refusals would be reported for the wrong reason.
LeaguePacket scores_of_east()
{
    LeaguePacket p;
    p.kind = LEAGUE_SCORES;
    p.league = "Night Owls";
    p.from = EAST;
    p.to = HUB;
    // The order is year, day, month: this one is written in the packet as 2026-12-24.
    p.date = Date{2026, 24, 12};
    p.serial = 7;
    p.boards.push_back({EAST, 7, 3, p.date, "East Side BBS", "Frank"});
    p.top.push_back({EAST, 5000000, "Anna Bell"});
    // The space after the escape matters: a hex escape takes in all hex digits that follow it, so
    // a name going on with a digit or a letter from a to f would need a split literal.
    p.top.push_back({EAST, 1200, "Caf\x82 Owner"});  // code page 437 e-acute
    p.news.push_back({EAST, p.date, NEWS_REROLL, 3, ""});
    p.news.push_back({EAST, Date{2026, 22, 12}, NEWS_WIN, 2, "Frank"});
    return p;
}

// A packet's lines with the END line made anew: a fault in the fields, not in the checksum.
std::string sealed(const std::string& body)
{
    // "END " is 4 characters, the checksum 8, the line end 2 and the terminator 1, so 15 of the 20
    // bytes are used.
    char end[20];
    // The checksum covers the body up to and including its last line end, but not the END line
    // itself. Eight digits with leading zeros keep the line's length fixed at 14 bytes.
    std::snprintf(end, sizeof end, "END %08x\r\n", utl_crc32(body.data(), body.size()));
    return body + end;
}

// Searches from the back, so an "END " inside an earlier line would not cut the body short. What
// remains can be changed and handed to sealed().
std::string body_of(const std::string& packet) { return packet.substr(0, packet.rfind("END ")); }

// Changes the first match alone and returns the text as it was when there is none. A misspelt
// pattern therefore does not pass unseen: the refusal tests would be given the good bytes, which
// read well, and would fail.
std::string replaced(std::string s, const std::string& from, const std::string& to)
{
    const std::size_t at = s.find(from);
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

}  // namespace

TEST(LeagueAddress, ZoneNetNode)
{
    struct Case {
        const char* text;
        bool        good;
        FtnAddress  want;
    };
    // The limits are tried from both sides: 32767 is accepted as a zone, and 65536, one more than
    // 16 bits hold, is refused as a node.
    const Case cases[] = {
        {"1:100/1", true, {1, 100, 1}},
        {"2:280/5555", true, {2, 280, 5555}},
        {"32767:0/0", true, {32767, 0, 0}},
        {"0:100/1", false, {}},    // zone 0 is no zone
        {"1:100/1.5", false, {}},  // a point is no board
        {"1:100", false, {}},
        {"1/100:1", false, {}},
        {"1:-100/1", false, {}},
        {"1:100/65536", false, {}},
        {"1: 100/1", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // Starts from a value that no case wants, so a parser that reports success without storing
        // an address fails the comparison below.
        FtnAddress got{9, 9, 9};
        EXPECT_EQ(ftn_parse(c.text, &got), c.good) << c.text;
        // After a refusal the test does not look at the address, so nothing here settles what is
        // left in it.
        if (!c.good) continue;
        EXPECT_TRUE(got == c.want) << c.text;
        EXPECT_EQ(ftn_text(got), c.text);
    }
}

// Writes, reads and writes again. Comparing the two byte strings covers all that the writer puts
// out without comparing the structures field by field; the named checks after it guard the last
// entries and the lookup by address.
TEST(LeaguePacket, ReadsBackWhatWasWritten)
{
    LeaguePacket standings = scores_of_east();
    standings.kind = LEAGUE_STANDINGS;
    standings.from = HUB;
    standings.to = EAST;
    // The hub goes in ahead of EAST, so in the standings EAST is the second board and
    // league_board() has to find it by address rather than by position. The worth of 9000000 added
    // below stands above 5000000 and keeps the falling order.
    standings.boards.insert(standings.boards.begin(), {HUB, 40, 1, standings.date, "Hub", ""});
    standings.top.insert(standings.top.begin(), {HUB, 9000000, "Zed"});
    for (const LeaguePacket& p : {scores_of_east(), standings}) {
        const std::string bytes = league_packet_bytes(p);
        LeaguePacket      got;
        std::string       why;
        ASSERT_TRUE(league_packet_read(bytes, &got, &why)) << why << "\n" << bytes;
        EXPECT_EQ(league_packet_bytes(got), bytes) << "every field came back";
        EXPECT_EQ(got.top.back().name, "Caf\x82 Owner");
        EXPECT_EQ(got.news.back().name, "Frank");
        EXPECT_EQ(league_board(got, EAST)->champion, "Frank");
    }
    EXPECT_LT(league_packet_bytes(scores_of_east()).size(), LEAGUE_SCORES_MAX);
}

// Every way a packet can be wrong is refused before any of it is used.
TEST(LeaguePacket, RefusesWhatIsNotAWholeGoodPacket)
{
    const std::string good = league_packet_bytes(scores_of_east());
    const std::string body = body_of(good);
    // The body already has two players, so ten more make twelve. Their worth of 1 is below the
    // 1200 before them, which keeps the order of worth right and leaves the number of players as
    // the fault.
    std::string       many_players = body;
    for (int i = 0; i < 10; ++i)
        many_players += "TOP 1:100/2 1 Player " + std::to_string(i) + "\r\n";
    // Grows until the size is just past the limit; sealing adds 14 bytes more. These lines also
    // make far more than ten players, yet the reason wanted is the size, so the size has to be
    // judged before the players are counted.
    std::string big = body;
    while (big.size() <= LEAGUE_SCORES_MAX)
        big += "TOP 1:100/2 0 Filler of the packet\r\n";
    struct Case {
        std::string bytes;
        const char* reason;  // a part of the reason given
    };
    // Rows through sealed() carry a right checksum, so the field itself has to be refused. Rows
    // without it test what is judged earlier: "ZNTV3" is wanted as "not a league packet" although
    // its checksum is wrong too. Cutting 20 bytes takes the 14 of the END line and 6 of the line
    // before, which leaves a line without its end.
    const Case cases[] = {
        {"", "not lines"},
        {replaced(good, "ZNTV2 LEAGUE 1", "ZNTV3 LEAGUE 1"), "not a league packet"},
        {sealed(replaced(body, "ZNTV2 LEAGUE 1", "ZNTV2 LEAGUE 2")), "format"},
        {good.substr(0, good.size() - 20), "not lines"},      // cut short
        {replaced(good, "5000000", "9000000"), "checksum"},   // changed on the way
        {replaced(good, "\r\nKIND", "\nKIND"), "not lines"},  // a bare line feed
        {sealed(replaced(body, "Anna Bell", "Anna\x1b[2JBell")), "bad TOP"},
        {sealed(replaced(body, "Anna Bell", "Anna Bell Anna Bell Anna")), "bad TOP"},  // 20 long
        {sealed(replaced(body, "5000000", "-5000000")), "bad TOP"},
        {sealed(replaced(body, "5000000", "2147483648")), "bad TOP"},
        {sealed(replaced(body, "SERIAL 7", "SERIAL 0")), "serial"},
        {sealed(replaced(body, "DATE 2026-12-24", "DATE 2026-13-24")), "bad date"},
        {sealed(replaced(body, "FROM 1:100/2", "FROM 0:100/2")), "FROM"},
        {sealed(replaced(body, "KIND SCORES", "KIND SECRETS")), "unknown kind"},
        {sealed(replaced(body, "LEAGUE Night", "LEAGUE\x01Night")), "header"},
        {sealed(body + "HELLO there\r\n"), "unknown line"},
        {sealed(body + "TOP 1:100/9 1 Nobody\r\n"), "no board"},
        {sealed(body + "NEWS 1:100/2 2026-12-24 WIN 4\r\n"), "bad NEWS"},  // a win names him
        {sealed(body + "TOP 1:100/2 1300 Richer Late\r\n"), "order of worth"},
        {sealed(body + "BOARD 1:100/2 7 3 2026-12-24 Again\r\n"), "twice"},
        {sealed(body + "BOARD 1:100/3 7 3 2026-12-24 Another\r\n"), "that board alone"},
        {sealed(many_players), "Top Ten"},
        {sealed(big), "larger"},
        {std::string(LEAGUE_STANDINGS_MAX + 1, 'x'), "larger"},
    };
    for (const Case& c : cases) {
        LeaguePacket got;
        std::string  why;
        EXPECT_FALSE(league_packet_read(c.bytes, &got, &why)) << c.reason << "\n" << c.bytes;
        // The reason is checked as well as the refusal, since a packet turned down for some other
        // fault would prove nothing about the rule in question.
        EXPECT_NE(why.find(c.reason), std::string::npos) << why << " for " << c.reason;
    }
    LeaguePacket got;
    std::string  why;
    // Without this check a reader that refused all packets could get through the part of the test
    // that only asks for a refusal.
    EXPECT_TRUE(league_packet_read(good, &got, &why)) << "the good packet itself: " << why;
}

TEST(LeagueRank, WorthThenBoardOrderThenTheBoardsOwnOrder)
{
    const std::vector<LeagueBoard> boards = {
        {HUB, 1, 1, {}, "Hub", ""}, {EAST, 1, 1, {}, "East", ""}, {WEST, 1, 1, {}, "West", ""}};
    // The entries are mixed on purpose. 900 comes first and 100 last; the four at 500 follow the
    // list of boards, hub, east, west, although h0 is last in the input. e1 and e2 tie on board as
    // well and must keep the order they came in, so the sort has to be stable.
    std::vector<LeagueTopEntry> top = {{WEST, 500, "w1"}, {EAST, 500, "e1"}, {EAST, 500, "e2"},
                                       {HUB, 100, "h1"},  {WEST, 900, "w0"}, {HUB, 500, "h0"}};
    league_rank(&top, boards);
    std::string order;
    for (const LeagueTopEntry& t : top)
        order += t.name + " ";
    EXPECT_EQ(order, "w0 h0 e1 e2 w1 h1 ");
}

// The same round trip as for packets, then one fault at a time in the written text. The outbound
// directory and the default zone are set together because a file that has lost the zone line must
// be refused.
TEST(LeagueConfig, SettingsComeBackAndAMissingOneIsRefused)
{
    LeagueConfig c;
    c.board = "East Side BBS";
    c.address = EAST;
    c.hub = HUB;
    c.league = "Night Owls";
    c.outbound = "/var/spool/ftn/outbound";
    c.default_zone = 1;
    c.inbound = "/var/spool/ftn/inbound";
    c.members = {{WEST, "West Coast"}};
    c.sent = 12;
    c.adventure = 3;
    c.seen_over = true;
    c.seen_winner = "Frank";
    c.news = scores_of_east().news;
    const std::string bytes = league_config_bytes(c);
    LeagueConfig      got;
    std::string       why;
    ASSERT_TRUE(league_config_read(bytes, &got, &why)) << why;
    EXPECT_EQ(league_config_bytes(got), bytes);
    EXPECT_FALSE(got.is_hub());
    // The last entry drops the final line feed, so a file cut off by a single byte is refused too.
    const std::string broken[] = {
        replaced(bytes, "inbound /var/spool/ftn/inbound\n", ""),
        replaced(bytes, "default-zone 1\n", ""),
        replaced(bytes, "address 1:100/2", "address 1:100"),
        replaced(bytes, "sent 12", "sent twelve"),
        bytes + "colour purple\n",
        bytes + "outbox /tmp\n",  // an outbound and a plain outbox at once
        bytes.substr(0, bytes.size() - 1),
    };
    for (const std::string& b : broken)
        EXPECT_FALSE(league_config_read(b, &got, &why)) << b;
}

namespace {

// Runs the street corner's key against files written by the test: join() puts the player's board
// in a league, and write_standings() supplies what the key shows. A test may call the first
// without the second to get a league with no standings yet.
class LeagueScreen : public StreetFixture {
protected:
    // Needs at least one board, since the first one is given the champion. Worths run from 1000
    // times players_each down to 1000 and are the same on all boards, so each worth is a tie that
    // the order of the boards must settle.
    static void write_standings(int boards, int players_each)
    {
        LeaguePacket s;
        s.kind = LEAGUE_STANDINGS;
        s.league = "Night Owls";
        s.from = HUB;
        s.to = EAST;
        s.date = Date{1995, 24, 1};
        s.serial = 2;
        for (int b = 0; b < boards; ++b) {
            // Nodes count from 1, so the first board gets 1:100/1, which is HUB. The news item
            // below is filed under HUB and is therefore shown as news of "Board 1".
            const FtnAddress a{1, 100, static_cast<std::uint16_t>(b + 1)};
            s.boards.push_back({a, 1, 1, s.date, "Board " + std::to_string(b + 1), ""});
            for (int i = 0; i < players_each; ++i)
                s.top.push_back({a, 1000 * (players_each - i),
                                 "P" + std::to_string(b + 1) + "-" + std::to_string(i + 1)});
        }
        s.boards[0].champion = "Frank";
        s.news.push_back({HUB, Date{1995, 23, 1}, NEWS_WIN, 1, "Frank"});
        // The loop adds players board by board, so worth jumps up again at each new board. Ranking
        // puts them in the falling order without which the reader refuses the packet.
        league_rank(&s.top, s.boards);
        write_file(STANDINGS_FILE, league_packet_bytes(s));
    }
    static void join()
    {
        write_file(LEAGUE_FILE, "ZNTV2 LEAGUE CONFIG 1\n");  // the key looks only at its presence
    }
};

}  // namespace

TEST_F(LeagueScreen, StreetKeyAndHelpLineOnlyInALeague)
{
    for (const bool in_league : {false, true}) {
        reset();
        if (in_league) join();
        run(street_menu, "?");
        const std::string help = screen();
        EXPECT_EQ(has(help, "[V] League Standings"), in_league) << help;
        // The second key shows what became of the first. In a league V is taken and its label
        // opens the screen; outside one V is passed over and the question mark is taken instead,
        // so the screen opens with Help.
        testcon_keys("v?");
        street_menu();
        const std::string s = screen();
        EXPECT_EQ(s.rfind("League Standings\n", 0) == 0, in_league) << s;
        if (!in_league) {
            EXPECT_EQ(s.rfind("Help!\n", 0), 0u) << "V passed over: " << s;
        }
        EXPECT_EQ(minutes_spent(), 0);
    }
}

TEST_F(LeagueScreen, RankingBoardsAndNewsPagedAsListings)
{
    join();
    // Three boards of ten players give 30 ranks. P1-1, P2-1 and P3-1 tie at 10000 and the first
    // board leads; P3-10, worth 1000, comes last.
    write_standings(3, 10);
    // A pause drops the keys waiting before it, and takes one of those after.
    testcon_keys("v" + std::string(3000, '\r'));
    street_menu();
    const std::string s = screen();
    EXPECT_TRUE(has(s, "Night Owls Standings, January 24, 1995")) << s;
    EXPECT_TRUE(has(s, "  1 P1-1                 Board 1               $     10000")) << s;
    EXPECT_TRUE(has(s, " 30 P3-10                Board 3               $      1000")) << s;
    EXPECT_TRUE(has(s, "Board 1                                 1  Frank")) << s;
    EXPECT_TRUE(has(s, "- January 23, 1995: Frank won on Board 1.")) << s;
    // 30 players, 3 boards and 1 news item: one pause, after the 18th of them.
    EXPECT_EQ(count_of(s, "[-*-]"), 1) << s;
    // Each worth fills three ranks, so the sixth players hold ranks 16 to 18 and P3-6 is the 18th
    // item. The 16 items left do not fill another page.
    EXPECT_TRUE(has(s, "P2-6 ") && s.find("[-*-]") > s.find("P3-6 ")) << s;
    EXPECT_EQ(list_stop, 0);
}

TEST_F(LeagueScreen, NoStandingsOrUnreadableOnesAreSaid)
{
    join();
    run(
        [] {
            testcon_keys("v");
            street_menu();
        },
        "");
    EXPECT_TRUE(has(screen(), "No league standings have come in yet.")) << screen();
    // The first lines are right but there is no END line, so the file is found and then refused,
    // which must give another message than a file that is missing.
    write_file(STANDINGS_FILE, "ZNTV2 LEAGUE 1\r\nKIND STANDINGS\r\n");
    run(
        [] {
            testcon_keys("v");
            street_menu();
        },
        "");
    EXPECT_TRUE(has(screen(), "The league standings can not be read.")) << screen();
}

// Every name on the screen came in another board's packet: its bytes are characters, never the
// game's colour code, line end or line character.
TEST_F(LeagueScreen, ForeignNamesShowAsTheirCharacters)
{
    struct Case {
        const char* why;
        std::string name;
    };
    // The literals are split after the escape because the digits that follow would otherwise be
    // read as part of it. "\\n" is a backslash and the letter n, two characters that a name may
    // hold, and not a line feed.
    const Case cases[] = {
        {"a colour code",
         "Ev\x96"
         "12il"},
        {"a colour code of black on black",
         "\x96"
         "00Dark"},
        {"a line end", "Two\\nLines"},
        {"a line character", "Under_Score"},
        {"all of them",
         "A\x96"
         "04\\n_"},
    };
    // Lays a name out as a column of fixed width, cutting or filling with spaces. The longest name
    // here has 13 characters with its prefix, so in these cases it only fills.
    const auto pad = [](const std::string& s, std::size_t w) {
        return s.size() >= w ? s.substr(0, w) : s + std::string(w - s.size(), ' ');
    };
    for (const Case& c : cases) {
        reset();
        join();
        LeaguePacket s;
        s.kind = LEAGUE_STANDINGS;
        // The letter before the name tells the fields apart, so a match shows that this field, and
        // not another with the same name in it, came out whole.
        s.league = "L " + c.name;
        s.from = HUB;
        s.to = HUB;
        s.date = Date{1995, 24, 1};
        s.serial = 2;
        s.boards.push_back({HUB, 1, 1, s.date, "B " + c.name, "C " + c.name});
        s.top.push_back({HUB, 1000, "P " + c.name});
        s.news.push_back({HUB, Date{1995, 23, 1}, NEWS_WIN, 1, "W " + c.name});
        // A second kind of news, so that the board's name is tested in both sentences that carry
        // it.
        s.news.push_back({HUB, Date{1995, 22, 1}, NEWS_REROLL, 1, ""});
        write_file(STANDINGS_FILE, league_packet_bytes(s));
        testcon_keys("v" + std::string(20, '\r'));
        street_menu();
        const std::string shown = screen();
        EXPECT_TRUE(has(shown, "L " + c.name + " Standings, January 24, 1995")) << c.why << shown;
        EXPECT_TRUE(has(shown, "  1 " + pad("P " + c.name, 19) + "  " + pad("B " + c.name, 20) +
                                   "  $      1000"))
            << c.why << shown;
        EXPECT_TRUE(has(shown, pad("B " + c.name, 30) + "          1  C " + c.name + "\n"))
            << c.why << shown;
        EXPECT_TRUE(has(shown, ": W " + c.name + " won on B " + c.name + ".\n")) << c.why << shown;
        EXPECT_TRUE(has(shown, ": a new adventure began on B " + c.name + ".\n")) << c.why << shown;
    }
}
