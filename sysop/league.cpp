// zntv2-sysop league: joining, the hub's member list, the daily packet and the toss. Packets
// are files in the mailer's outbound and inbound; every packet that comes in is foreign input,
// checked whole before any of it is used.
#include "sysop/league.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include "game/files.h"
#include "game/install.h"
#include "game/state.h"
#include "game/street_actions.h"
#include "sysop/sysop.h"
#include "util/log.h"
#include "util/program.h"
#include "util/util.h"

namespace {

// Runs the league subcommands: league_args_valid checks the command line against SUBS, then
// cmd_league finds the same entry and calls its function. Scores travel from league_send on a
// member to hub_toss, which merges them into the standings and sends those out, and member_toss
// stores the newest standings that arrive. Send, toss and the member commands work on copies in
// memory and hand league_commit an ordered list of operations, so an early return leaves the
// stored settings and standings as they were. What an interrupted commit left is finished by
// league_recover before a later subcommand works on the files.
struct Sub {
    const char* words;  // the subcommand and its own words
    int         count;  // positional words, the subcommand's included
    int (*run)(const CommandArgs&);
};

// Declared ahead because SUBS takes the addresses of these functions before their definitions.
int league_join(const CommandArgs& a);
int league_status(const CommandArgs& a);
int league_leave(const CommandArgs& a);
int league_member_add(const CommandArgs& a);
int league_member_remove(const CommandArgs& a);
int league_send(const CommandArgs& a);
int league_toss(const CommandArgs& a);

constexpr Sub SUBS[] = {
    {"join", 1, league_join},
    {"status", 1, league_status},
    {"leave", 1, league_leave},
    {"member add", 4, league_member_add},
    {"member remove", 3, league_member_remove},
    {"send", 1, league_send},
    {"toss", 1, league_toss},
};

const Sub* find_sub(const std::vector<std::string>& p)
{
    for (const Sub& s : SUBS) {
        const std::string words = s.words;
        // An entry of two words is split at its blank and matched against two positional words:
        // "member add" needs p[0] "member" and p[1] "add". For a single word find gives npos, and
        // substr then returns the whole word.
        const std::size_t blank = words.find(' ');
        if (p.empty() || p[0] != words.substr(0, blank)) continue;
        // "member" alone, or with an unknown second word, matches neither member entry, so the
        // search ends in nullptr.
        if (blank != std::string::npos && (p.size() < 2 || p[1] != words.substr(blank + 1)))
            continue;
        return &s;
    }
    return nullptr;
}

Date today_date()
{
    Date d{};
    (void)utl_getdate(&d);  // a local date is always filled
    return d;
}

std::string field(const char* text, std::size_t size)
{
    std::string s;
    // Stops at the first zero byte or at the field's size, so a fixed field filled to its last
    // byte is not read past its end.
    for (std::size_t i = 0; i < size && text[i]; ++i)
        s += text[i];
    return s;
}

// A name the sysop typed, as the files store it; its command line was checked already.
std::string typed(const std::string& given)
{
    std::string stored, why;
    cp437_from_locale(given, &stored, &why);
    return stored;
}

std::string shown(const std::string& cp437) { return cp437_text(cp437.data(), cp437.size()); }

bool load_league(LeagueConfig* c)
{
    std::string bytes, why;
    if (!league_read_file(LEAGUE_FILE, LEAGUE_STANDINGS_MAX, &bytes)) {
        sysop_fail("this game is in no league (no %s); see league join", LEAGUE_FILE);
        return false;
    }
    if (!league_config_read(bytes, c, &why)) {
        sysop_fail("%s can not be read: %s", LEAGUE_FILE, why.c_str());
        return false;
    }
    return true;
}

// The standings held, or none yet; false when the file is there but unreadable.
bool load_standings(LeaguePacket* p, bool* present)
{
    std::string bytes, why;
    *present = league_read_file(STANDINGS_FILE, LEAGUE_STANDINGS_MAX, &bytes);
    // No file is a success with *present false and *p left as it was. Callers must look at present
    // before they trust what p holds.
    if (!*present) return true;
    if (league_packet_read(bytes, p, &why)) return true;
    sysop_fail("%s can not be read: %s", STANDINGS_FILE, why.c_str());
    return false;
}

// What the game's own configuration shows now against what was seen last: a win, a reroll.
void observe_game(LeagueConfig* c, const Date& today)
{
    // Works on the global config, so load_config must have run. What was seen is updated at the
    // end, which makes a second look at an unchanged game add no news.
    const bool        over = config.adventure_over != 0;
    // Cut to the league's length before it is compared, because seen_winner is kept in the cut
    // form. A long name compared uncut would look like a new winner on each run.
    const std::string winner =
        field(config.winner_name, sizeof config.winner_name).substr(0, LEAGUE_PLAYER_MAX);
    // News goes in at the front, newest first, so cutting the list at LEAGUE_BOARD_NEWS drops the
    // oldest.
    const auto add = [c](const LeagueNews& n) {
        c->news.insert(c->news.begin(), n);
        if (c->news.size() > std::size_t(LEAGUE_BOARD_NEWS)) c->news.resize(LEAGUE_BOARD_NEWS);
    };
    // An empty name is no winner, so a cleared field alone does not count as a win.
    const bool new_winner = !winner.empty() && winner != c->seen_winner;
    if (over && (!c->seen_over || new_winner))
        add({c->address, today, NEWS_WIN, c->adventure, winner});
    if (!over && (c->seen_over || new_winner)) {
        // Won and rerolled since the last look: the win is told with the reroll.
        if (!c->seen_over) add({c->address, today, NEWS_WIN, c->adventure, winner});
        // Raised between the two items, so the win belongs to the old adventure and the reroll to
        // the new one. With adventure at 3 and a win not yet seen, the news gains a win for 3 and
        // then a reroll for 4.
        ++c->adventure;
        add({c->address, today, NEWS_REROLL, c->adventure, ""});
    }
    c->seen_over = over;
    c->seen_winner = winner;
}

// This board as its packet tells it: the game's own Top Ten, champion and news.
LeaguePacket own_scores(const LeagueConfig& c, const Date& today)
{
    // Both callers load the configuration and properties and run observe_game first, so that the
    // adventure, winner and news copied here are current.
    LeaguePacket p;
    p.kind = LEAGUE_SCORES;
    p.league = c.league;
    p.from = c.address;
    p.to = c.hub;
    p.date = today;
    // league_send raises c.sent before it calls this, so the packet carries its own new number.
    // hub_toss calls it with the old number and stamps its board later.
    p.serial = c.sent;
    LeagueBoard board{c.address, c.sent, c.adventure, today, c.board, c.seen_winner};
    p.boards.push_back(board);
    TopEntry  table[TOP_PLACES];
    // Only the first filled places of the table hold ranked players; the loop does not touch the
    // rest.
    const int filled = top_ten_rank(table);
    for (int i = 0; i < filled; ++i) {
        std::string name = field(table[i].name, sizeof table[i].name);
        bool        printable = !name.empty();
        for (char ch : name)
            printable = printable && static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F;
        if (!printable) name = "?";  // a damaged record still counts, under a name that travels
        p.top.push_back({c.address, table[i].worth, name});
    }
    p.news = c.news;
    return p;
}

void refuse(const std::string& file, const std::string& why)
{
    const std::string name = std::filesystem::path(file).filename().string();
    // The log takes the name as it is, while the screen gets it through shown, converted from code
    // page 437.
    utl_log("League: refused %s: %s", name.c_str(), why.c_str());
    sysop_fail("refused %s: %s", shown(name).c_str(), why.c_str());
    // Set aside under a name no toss takes again, for the sysop to look at.
    std::error_code error;
    // A failed rename is ignored: the refusal has been told, and the file stays under its old
    // name, where a later toss may meet it again.
    std::filesystem::rename(file, file + ".bad", error);
}

// One packet from the inbound, read and checked against the league's settings.
bool take_packet(const std::string& file, const LeagueConfig& c, int kind, LeaguePacket* p,
                 std::string* bytes)
{
    // The tests run from the outside in: readable, well formed, right kind, right league, right
    // addressee, known sender. The fields compared later exist only once league_packet_read has
    // succeeded. On failure p and bytes may be partly filled, and the caller must drop them.
    std::string why;
    if (!league_read_file(file.c_str(), LEAGUE_STANDINGS_MAX, bytes)) {
        refuse(file, "it can not be read");
        return false;
    }
    if (!league_packet_read(*bytes, p, &why)) {
        refuse(file, why);
        return false;
    }
    if (p->kind != kind) {
        refuse(file, "not the kind of packet this board takes");
        return false;
    }
    if (p->league != c.league) {
        refuse(file, "for another league (" + shown(p->league) + ")");
        return false;
    }
    // A board's scores are addressed to the hub, the standings to the hub that made them.
    if (!(p->to == (kind == LEAGUE_SCORES ? c.address : c.hub))) {
        refuse(file, "addressed to " + ftn_text(p->to) + ", not to this board");
        return false;
    }
    // Who may send depends on the kind: standings must come from the hub, scores from a listed
    // member. For standings the loop below changes nothing, so a member can not pass for the hub.
    bool known = kind == LEAGUE_STANDINGS && p->from == c.hub;
    for (const LeagueMember& m : c.members)
        known = known || (kind == LEAGUE_SCORES && m.address == p->from);
    if (!known) {
        refuse(file, "from " + ftn_text(p->from) + ", which is not in the league");
        return false;
    }
    return true;
}

// Newer than what is held for the sender, else why not.
const char* not_newer(const Date& held_date, std::uint32_t held_serial, const LeaguePacket& p)
{
    // The day decides first, then the number, and both must hold. With number 7 held, number 8 of
    // the same day is taken, while number 7 is refused even under a later date.
    if (utl_datecmp(&p.date, &held_date) < 0) return "older than what is held";
    if (p.serial <= held_serial) return "a replay of a packet already taken";
    return nullptr;
}

void print_settings(const LeagueConfig& c)
{
    std::printf("League:    %s\n", shown(c.league).c_str());
    std::printf("Board:     %s, %s%s\n", shown(c.board).c_str(), ftn_text(c.address).c_str(),
                c.is_hub() ? " (the hub)" : "");
    std::printf("Hub:       %s\n", ftn_text(c.hub).c_str());
    // Outbound and outbox exclude each other: league_join fills one and leaves the other empty,
    // and the empty one tells which style is in use.
    if (!c.outbound.empty())
        std::printf("Outbound:  %s (BinkleyTerm style, default zone %u)\n", c.outbound.c_str(),
                    unsigned(c.default_zone));
    else
        std::printf("Outbox:    %s (plain folder)\n", c.outbox.c_str());
    std::printf("Inbound:   %s\n", c.inbound.c_str());
    std::printf("Adventure: %lu; packets sent: %lu\n", static_cast<unsigned long>(c.adventure),
                static_cast<unsigned long>(c.sent));
}

std::string absolute(const char* typed)
{
    // The path is stored in the league settings and used by later runs, so it must not depend on
    // the folder this run was started from.
    std::error_code error;
    std::string     p =
        std::filesystem::absolute(caller_path(typed), error).lexically_normal().string();
    // Normalising keeps a closing slash, so "/mail/in/" becomes "/mail/in" here. The size test
    // leaves the root "/" alone.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

bool folder_there(const char* option, const std::string& path)
{
    std::error_code error;
    // With the error_code form a path that is missing or can not be examined gives false instead
    // of an exception.
    if (std::filesystem::is_directory(path, error)) return true;
    sysop_fail("join: %s %s is not a folder", option, path.c_str());
    return false;
}

// --- the subcommands -----------------------------------------------------------------

int league_join(const CommandArgs& a)
{
    if (!game_installed(a.command)) return SYSOP_PROBLEM;
    // If the old settings can not be read, load_league has already said why. Either way the join
    // is refused and the existing file is kept.
    if (league_joined()) {
        LeagueConfig c;
        if (load_league(&c))
            sysop_fail("join: this game is already in the league %s; league leave first",
                       shown(c.league).c_str());
        return SYSOP_PROBLEM;
    }
    LeagueConfig c;
    // The results of the conversions and of ftn_parse go unchecked from here on because
    // league_args_valid has run the same conversions on these values.
    c.board = typed(a.value("--board"));
    c.league = typed(a.value("--league"));
    ftn_parse(a.value("--address"), &c.address);
    ftn_parse(a.value("--hub"), &c.hub);
    c.inbound = absolute(a.value("--inbound"));
    if (a.value("--outbound")) {
        c.outbound = absolute(a.value("--outbound"));
        c.default_zone = static_cast<std::uint16_t>(std::atoi(a.value("--default-zone")));
    } else {
        c.outbox = absolute(a.value("--outbox"));
    }
    // Both folders are tested before anything is written, so a mistyped path leaves the game
    // outside the league.
    if (!folder_there("--inbound", c.inbound) ||
        !folder_there(c.outbound.empty() ? "--outbox" : "--outbound",
                      c.outbound.empty() ? c.outbox : c.outbound))
        return SYSOP_PROBLEM;
    load_config();
    // Run for the seen_over and seen_winner it leaves behind. The news it makes is cleared below,
    // so the first packet does not announce an old win, while the next observe_game has a state to
    // compare with.
    observe_game(&c, today_date());  // what is already over is no news
    c.news.clear();
    const std::string bytes = league_config_bytes(c);
    if (dos_replacefile(LEAGUE_FILE, bytes.data(), bytes.size()) != 0) {
        sysop_fail("join: %s could not be written", LEAGUE_FILE);
        return SYSOP_PROBLEM;
    }
    utl_log("League: joined %s as %s", c.league.c_str(), ftn_text(c.address).c_str());
    std::printf("%s joined the league %s as %s%s.\n", shown(c.board).c_str(),
                shown(c.league).c_str(), ftn_text(c.address).c_str(),
                c.is_hub() ? ", its hub" : "");
    return SYSOP_DONE;
}

int league_status(const CommandArgs&)
{
    if (!league_joined()) {
        std::printf("This game is in no league.\n");
        return SYSOP_DONE;
    }
    LeagueConfig c;
    if (!load_league(&c)) return SYSOP_PROBLEM;
    print_settings(c);
    if (c.is_hub()) {
        std::printf("Members:   %zu\n", c.members.size());
        for (const LeagueMember& m : c.members)
            std::printf("  %-16s %s\n", ftn_text(m.address).c_str(), shown(m.name).c_str());
    }
    LeaguePacket s;
    bool         present = false;
    if (!load_standings(&s, &present)) return SYSOP_PROBLEM;
    if (!present)
        std::printf("Standings: none yet\n");
    else
        std::printf("Standings: %s, number %lu, %zu boards, %zu players\n",
                    date_iso(s.date).c_str(), static_cast<unsigned long>(s.serial), s.boards.size(),
                    s.top.size());
    return SYSOP_DONE;
}

int league_leave(const CommandArgs&)
{
    LeagueConfig c;
    // Loaded before the removals because the messages at the end still need the board's and the
    // league's names once the file is gone.
    if (!load_league(&c)) return SYSOP_PROBLEM;
    // The settings go last: until they are gone the game still counts as in the league.
    dos_remove(LEAGUE_JOURNAL);
    dos_remove(STANDINGS_FILE);
    if (dos_remove(LEAGUE_FILE) != 0) {
        sysop_fail("leave: %s could not be removed", LEAGUE_FILE);
        return SYSOP_PROBLEM;
    }
    utl_log("League: left %s", c.league.c_str());
    std::printf("%s left the league %s.\n", shown(c.board).c_str(), shown(c.league).c_str());
    return SYSOP_DONE;
}

bool hub_only(const LeagueConfig& c, const char* what)
{
    if (c.is_hub()) return true;
    sysop_fail("%s: only the hub (%s) keeps the members", what, ftn_text(c.hub).c_str());
    return false;
}

bool save_settings(const LeagueConfig& c)
{
    // One PUT through league_commit, the same route by which send and toss store the settings.
    const std::string bytes = league_config_bytes(c);
    return league_commit(c, {{LeagueOp::PUT, LEAGUE_FILE, bytes, ""}});
}

int league_member_add(const CommandArgs& a)
{
    LeagueConfig c;
    FtnAddress   address;
    if (!load_league(&c) || !hub_only(c, "member add")) return SYSOP_PROBLEM;
    // Positional words 0 and 1 are "member" and "add", so the address is word 2 and the name word
    // 3. Both passed league_args_valid.
    ftn_parse(a.positional[2], &address);
    const std::string name = typed(a.positional[3]);
    // settle_standings puts the hub first and the members after it. A hub listed as its own member
    // would appear twice in the standings.
    if (address == c.address) {
        sysop_fail("member add: %s is the hub itself", ftn_text(address).c_str());
        return SYSOP_PROBLEM;
    }
    // An address already listed gets the new name in place. A second entry for it would make
    // settle_standings copy that board twice.
    for (LeagueMember& m : c.members)
        if (m.address == address) {
            m.name = name;  // a board renamed keeps its place
            if (!save_settings(c)) return SYSOP_PROBLEM;
            std::printf("Member %s is now named %s.\n", ftn_text(address).c_str(),
                        shown(name).c_str());
            return SYSOP_DONE;
        }
    // The extra 1 counts the hub, which is not in the list. If the limit were 10, nine members and
    // the hub would fill it, and the next add would be refused because 9 + 1 >= 10.
    if (c.members.size() + 1 >= std::size_t(LEAGUE_MAX_BOARDS)) {
        sysop_fail("member add: a league has at most %d boards", LEAGUE_MAX_BOARDS);
        return SYSOP_PROBLEM;
    }
    c.members.push_back({address, name});
    if (!save_settings(c)) return SYSOP_PROBLEM;
    utl_log("League: member %s added", ftn_text(address).c_str());
    std::printf("Member %s (%s) added.\n", ftn_text(address).c_str(), shown(name).c_str());
    return SYSOP_DONE;
}

int league_member_remove(const CommandArgs& a)
{
    LeagueConfig c;
    FtnAddress   address;
    if (!load_league(&c) || !hub_only(c, "member remove")) return SYSOP_PROBLEM;
    ftn_parse(a.positional[2], &address);
    // remove_if moves the members that stay to the front and returns where they end. If that is
    // still the end of the list, the address was not found and nothing is saved.
    const auto gone = std::remove_if(c.members.begin(), c.members.end(),
                                     [&](const LeagueMember& m) { return m.address == address; });
    if (gone == c.members.end()) {
        sysop_fail("member remove: %s is not a member", ftn_text(address).c_str());
        return SYSOP_PROBLEM;
    }
    c.members.erase(gone, c.members.end());
    if (!save_settings(c)) return SYSOP_PROBLEM;
    utl_log("League: member %s removed", ftn_text(address).c_str());
    std::printf("Member %s removed; its scores leave the standings at the next toss.\n",
                ftn_text(address).c_str());
    return SYSOP_DONE;
}

LeagueOp send_to(const LeagueConfig& c, const FtnAddress& to, int kind, const std::string& bytes)
{
    // The last field names the flow file, which belongs to the outbound style. A plain outbox gets
    // an empty one.
    return {LeagueOp::SEND, league_packet_path(c, to, kind), bytes,
            c.outbound.empty() ? "" : league_flow_file(c, to)};
}

int league_send(const CommandArgs&)
{
    LeagueConfig c;
    if (!load_league(&c)) return SYSOP_PROBLEM;
    if (c.is_hub()) {
        std::printf(
            "This board is the hub: its own scores go into the standings at league "
            "toss.\n");
        return SYSOP_DONE;
    }
    // The order counts: observe_game reads the loaded configuration, and its news and adventure
    // number must be in c before own_scores copies them.
    load_config();
    load_properties();
    const Date today = today_date();
    observe_game(&c, today);
    // Raised before the packet is built, so the packet and the saved settings agree on the number.
    // Until the commit this is a change in memory alone, and a failed send leaves the old number
    // on disk.
    ++c.sent;
    const std::string packet = league_packet_bytes(own_scores(c, today));
    if (packet.size() > LEAGUE_SCORES_MAX) {
        sysop_fail("send: the packet came to %zu bytes, more than %zu", packet.size(),
                   LEAGUE_SCORES_MAX);
        return SYSOP_PROBLEM;
    }
    const LeagueOp out = send_to(c, c.hub, LEAGUE_SCORES, packet);
    // Packet and settings go in one commit. If the packet went out and the number were not saved,
    // the next one would carry the same number and the hub would refuse it as a replay.
    if (!league_commit(c, {out, {LeagueOp::PUT, LEAGUE_FILE, league_config_bytes(c), ""}}))
        return SYSOP_PROBLEM;
    utl_log("League: scores %lu for %s, %zu bytes", static_cast<unsigned long>(c.sent),
            ftn_text(c.hub).c_str(), packet.size());
    std::printf("Scores number %lu for the hub %s: %s (%zu bytes).\n",
                static_cast<unsigned long>(c.sent), ftn_text(c.hub).c_str(), out.path.c_str(),
                packet.size());
    return SYSOP_DONE;
}

// The hub puts a board's packet in the place of what it held for that board.
void replace_board(LeaguePacket* s, const LeaguePacket& p)
{
    // Clears the sender's players, news and board first, so that a player who has dropped off its
    // table does not linger. The new entries are appended unsorted, and settle_standings must
    // follow before the result is sent.
    const FtnAddress& a = p.from;
    s->top.erase(std::remove_if(s->top.begin(), s->top.end(),
                                [&](const LeagueTopEntry& t) { return t.board == a; }),
                 s->top.end());
    s->news.erase(std::remove_if(s->news.begin(), s->news.end(),
                                 [&](const LeagueNews& n) { return n.board == a; }),
                  s->news.end());
    s->boards.erase(std::remove_if(s->boards.begin(), s->boards.end(),
                                   [&](const LeagueBoard& b) { return b.address == a; }),
                    s->boards.end());
    // A scores packet tells of one board, its sender's; own_scores puts exactly one entry in this
    // list.
    s->boards.push_back(p.boards[0]);
    s->top.insert(s->top.end(), p.top.begin(), p.top.end());
    s->news.insert(s->news.end(), p.news.begin(), p.news.end());
}

// The boards in the hub's order (itself, then its members), only those listed; the players
// ranked; the latest news first.
void settle_standings(LeaguePacket* s, const LeagueConfig& c)
{
    // Walking this order, and not the boards as held, both sorts them and leaves out a board whose
    // member was removed.
    std::vector<FtnAddress> order{c.address};
    for (const LeagueMember& m : c.members)
        order.push_back(m.address);
    std::vector<LeagueBoard> boards;
    for (const FtnAddress& a : order)
        for (const LeagueBoard& b : s->boards)
            if (b.address == a) boards.push_back(b);
    // Must be replaced before the erasing below, because listed looks addresses up in s->boards.
    // With the old list, players and news of a removed member would stay.
    s->boards = boards;
    const auto listed = [&](const FtnAddress& a) { return league_board(*s, a) != nullptr; };
    s->top.erase(std::remove_if(s->top.begin(), s->top.end(),
                                [&](const LeagueTopEntry& t) { return !listed(t.board); }),
                 s->top.end());
    s->news.erase(std::remove_if(s->news.begin(), s->news.end(),
                                 [&](const LeagueNews& n) { return !listed(n.board); }),
                  s->news.end());
    // Ranked after the erasing, so players of boards no longer listed take up no places.
    league_rank(&s->top, s->boards);
    // Later dates come first. The sort is stable, so items of one day keep the order they had,
    // including the newest-first order within a board's own news.
    std::stable_sort(s->news.begin(), s->news.end(), [](const LeagueNews& x, const LeagueNews& y) {
        return utl_datecmp(&x.date, &y.date) > 0;
    });
    // Cut after the sort, so what falls off the end is the oldest news.
    if (s->news.size() > std::size_t(LEAGUE_NEWS_KEPT)) s->news.resize(LEAGUE_NEWS_KEPT);
}

struct Taken {
    std::string  file;
    // The bytes as read are kept beside the parsed packet: the DROP operations take their mark
    // from them, and a member stores the standings from them unchanged.
    std::string  bytes;
    LeaguePacket packet;
};

std::vector<Taken> inbound_packets(const LeagueConfig& c, int kind, bool* refused)
{
    std::vector<Taken> taken;
    for (const std::string& file : league_inbound_files(c, kind)) {
        Taken t{file, {}, {}};
        // A packet that fails has already been reported and set aside by take_packet. The flag is
        // only ever set here, so the caller must start it at false.
        if (take_packet(file, c, kind, &t.packet, &t.bytes))
            taken.push_back(std::move(t));
        else
            *refused = true;
    }
    // Oldest first, so several days' packets of one board come in their own order.
    std::stable_sort(taken.begin(), taken.end(), [](const Taken& x, const Taken& y) {
        // not_newer measures each packet against the one accepted before it. If a later packet
        // came first, the earlier ones would be refused as old.
        const int d = utl_datecmp(&x.packet.date, &y.packet.date);
        return d != 0 ? d < 0 : x.packet.serial < y.packet.serial;
    });
    return taken;
}

int hub_toss(LeagueConfig& c, LeaguePacket& s, bool present)
{
    const Date            today = today_date();
    bool                  refused = false;
    std::vector<Taken>    taken = inbound_packets(c, LEAGUE_SCORES, &refused);
    std::size_t           boards_taken = 0;
    std::vector<LeagueOp> ops;
    for (const Taken& t : taken) {
        // Looked up again for each packet, because replace_board changes the boards this points
        // into. With number 5 held and 6 and 7 waiting, 6 is taken, then 7 is compared with 6 and
        // taken too.
        const LeagueBoard* held = league_board(s, t.packet.from);
        // A board with nothing held is taken whatever its number and day, as with a member's first
        // packet.
        const char*        why = held ? not_newer(held->date, held->serial, t.packet) : nullptr;
        if (why) {
            refuse(t.file, why);
            refused = true;
            continue;
        }
        replace_board(&s, t.packet);
        ++boards_taken;
        // Queued, not done: the file stays in the inbound until the commit reaches it, so a toss
        // that stops earlier can take it again.
        ops.push_back({LeagueOp::DROP, t.file, league_file_mark(t.bytes), ""});
    }
    load_config();
    load_properties();
    observe_game(&c, today);
    // The hub's own board counts as of its figures: its packet's serial and day change only
    // when something it tells has changed.
    LeaguePacket       own = own_scores(c, today);
    const LeagueBoard* held_own = league_board(s, c.address);
    if (held_own) {
        // The held number and day are copied in so that the comparison below sees real differences
        // and not the stamp of this run.
        own.boards[0].serial = held_own->serial;
        own.boards[0].date = held_own->date;
    }
    // Copied before the hub's own board goes in. The comparison below then notices new figures of
    // the hub, and also a member removed since the last toss, even when no packet came.
    const LeaguePacket before = s;
    replace_board(&s, own);
    settle_standings(&s, c);
    s.kind = LEAGUE_STANDINGS;
    s.league = c.league;
    s.from = s.to = c.address;
    // The standings' own number and day are not touched until after this test; raised earlier,
    // they would make each toss look like a change.
    if (present && boards_taken == 0 && league_packet_bytes(s) == league_packet_bytes(before)) {
        std::printf("No new scores came in; the standings stand.\n");
        return refused ? SYSOP_PROBLEM : SYSOP_DONE;
    }
    ++c.sent;
    for (LeagueBoard& b : s.boards)
        if (b.address == c.address) {
            b.serial = c.sent;
            b.date = today;
        }
    s.date = today;
    // Raised by one for each new issue, because members refuse standings whose number is not above
    // the one they hold.
    ++s.serial;
    // One packet for every member and for the hub itself: the standings are the league's, so
    // they are addressed to the hub that holds them, and the journal keeps them once.
    const std::string     held = league_packet_bytes(s);
    std::vector<LeagueOp> out;
    for (const LeagueMember& m : c.members)
        out.push_back(send_to(c, m.address, LEAGUE_STANDINGS, held));
    // Tested before the commit: standings too large to be read back are neither stored nor sent,
    // and the accepted packets stay in the inbound.
    if (held.size() > LEAGUE_STANDINGS_MAX) {
        sysop_fail("toss: the standings came to %zu bytes, more than %zu", held.size(),
                   LEAGUE_STANDINGS_MAX);
        return SYSOP_PROBLEM;
    }
    // The packets first, the standings and settings after them, the inbound's packets last:
    // whatever a kill leaves undone, the journal does next time in the same order.
    out.push_back({LeagueOp::PUT, STANDINGS_FILE, held, ""});
    out.push_back({LeagueOp::PUT, LEAGUE_FILE, league_config_bytes(c), ""});
    out.insert(out.end(), ops.begin(), ops.end());
    if (!league_commit(c, out)) return SYSOP_PROBLEM;
    utl_log("League: standings %lu, %zu packets taken, sent to %zu members",
            static_cast<unsigned long>(s.serial), boards_taken, c.members.size());
    std::printf(
        "Standings number %lu: %zu boards, %zu players; %zu packets taken; sent to %zu "
        "members (%zu bytes each).\n",
        static_cast<unsigned long>(s.serial), s.boards.size(), s.top.size(), boards_taken,
        c.members.size(), held.size());
    // One refused packet makes the exit code a problem although the good ones were taken, so that
    // a scheduled run shows it.
    return refused ? SYSOP_PROBLEM : SYSOP_DONE;
}

int member_toss(LeagueConfig& c, LeaguePacket& s, bool present)
{
    bool                  refused = false;
    std::vector<Taken>    taken = inbound_packets(c, LEAGUE_STANDINGS, &refused);
    std::vector<LeagueOp> ops;
    // Points into taken, which must not change after the loop. The list is sorted, so the last
    // packet accepted is the newest.
    const Taken*          newest = nullptr;
    // With nothing held the comparison starts from an empty date and number 0, so the first
    // standings need a number of at least 1.
    Date                  held_date = present ? s.date : Date{};
    std::uint32_t         held_serial = present ? s.serial : 0;
    for (const Taken& t : taken) {
        if (const char* why = not_newer(held_date, held_serial, t.packet)) {
            refuse(t.file, why);
            refused = true;
            continue;
        }
        newest = &t;
        held_date = t.packet.date;
        held_serial = t.packet.serial;
        // Standings overtaken in the same run are dropped as well. With 3 held and 4 and 5
        // waiting, both files are queued for removal and only 5 is stored.
        ops.push_back({LeagueOp::DROP, t.file, league_file_mark(t.bytes), ""});
    }
    if (!newest) {
        std::printf("No new standings came in.\n");
        return refused ? SYSOP_PROBLEM : SYSOP_DONE;
    }
    // Put ahead of the drops, so the new standings are in place before the files they came from
    // are removed.
    ops.insert(ops.begin(), LeagueOp{LeagueOp::PUT, STANDINGS_FILE, newest->bytes, ""});
    if (!league_commit(c, ops)) return SYSOP_PROBLEM;
    utl_log("League: standings %lu taken from %s", static_cast<unsigned long>(held_serial),
            ftn_text(c.hub).c_str());
    std::printf("Standings number %lu of %s taken: %zu boards, %zu players.\n",
                static_cast<unsigned long>(held_serial), date_iso(held_date).c_str(),
                newest->packet.boards.size(), newest->packet.top.size());
    return refused ? SYSOP_PROBLEM : SYSOP_DONE;
}

int league_toss(const CommandArgs&)
{
    LeagueConfig c;
    LeaguePacket s;
    bool         present = false;
    if (!load_league(&c) || !load_standings(&s, &present)) return SYSOP_PROBLEM;
    // hub_toss writes its own address as the sender. Standings from another board are not merged
    // into, because their numbers belong to a different series.
    if (c.is_hub() && present && !(s.from == c.address && s.kind == LEAGUE_STANDINGS)) {
        sysop_fail("toss: %s is not this hub's standings", STANDINGS_FILE);
        return SYSOP_PROBLEM;
    }
    return c.is_hub() ? hub_toss(c, s, present) : member_toss(c, s, present);
}

bool text_ok(const char* option, const char* value, std::size_t max)
{
    std::string t, why;
    // A null value skips the conversion and leaves t empty, so a missing option gets the same
    // message as an empty one.
    if (value && !cp437_from_locale(value, &t, &why)) {
        usage_error("league", "%s: %s", option, why.c_str());
        return false;
    }
    // The length is that of the converted text. Code page 437 uses one byte for each character, so
    // an accented letter counts once however many bytes the terminal sent.
    bool ok = !t.empty() && t.size() <= max;
    for (const char ch : t)
        ok = ok && static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F;
    if (!ok) usage_error("league", "%s takes 1 to %zu printable characters", option, max);
    return ok;
}

bool address_ok(const char* what, const char* value)
{
    FtnAddress a;
    // A missing value fails like a malformed one and is shown as empty text.
    if (value && ftn_parse(value, &a)) return true;
    usage_error("league", "%s takes an address zone:net/node (such as 1:234/5), not '%s'", what,
                value ? value : "");
    return false;
}

}  // namespace

bool league_args_valid(const CommandArgs& a)
{
    const Sub* s = find_sub(a.positional);
    if (!s) {
        usage_error("league",
                    a.positional.empty() ? "which league command?" : "no league command '%s'",
                    a.positional.empty() ? "" : a.positional[0].c_str());
        return false;
    }
    // The count includes the subcommand's own words. Passing this test is what allows
    // positional[2] and positional[3] to be read further down and in the member functions.
    if (a.positional.size() != static_cast<std::size_t>(s->count)) {
        // The subcommand's own words are taken off for the message: "member add" gives 4 - 2 = 2
        // words, "member remove" 3 - 2 = 1 word, "join" 1 - 1 = 0 words.
        usage_error("league", "league %s takes %d word%s after it", s->words,
                    s->count - (std::strchr(s->words, ' ') ? 2 : 1),
                    s->count - (std::strchr(s->words, ' ') ? 2 : 1) == 1 ? "" : "s");
        return false;
    }
    const bool join = std::strcmp(s->words, "join") == 0;
    // Options of join given to another subcommand are refused, so a sysop does not believe that
    // they changed a setting.
    for (const char* option : {"--board", "--address", "--league", "--hub", "--outbound",
                               "--default-zone", "--outbox", "--inbound"})
        if (!join && a.value(option)) {
            usage_error("league", "%s belongs to league join", option);
            return false;
        }
    if (std::strncmp(s->words, "member", 6) == 0) {
        if (!address_ok("the member", a.positional[2].c_str())) return false;
        // Of the two member subcommands, add has four words and brings a name; remove has three
        // and needs just the address.
        if (s->count == 4 &&
            !text_ok("the member's name", a.positional[3].c_str(), LEAGUE_NAME_MAX))
            return false;
    }
    if (!join) return true;
    if (!text_ok("--board", a.value("--board"), LEAGUE_NAME_MAX) ||
        !text_ok("--league", a.value("--league"), LEAGUE_NAME_MAX) ||
        !address_ok("--address", a.value("--address")) || !address_ok("--hub", a.value("--hub")))
        return false;
    if (!a.value("--inbound")) {
        usage_error("league", "join needs --inbound, the folder the mailer puts files in");
        return false;
    }
    // The ! turns each pointer into true or false. They are equal when both options are given or
    // neither is, and both cases are refused.
    if (!a.value("--outbound") == !a.value("--outbox")) {
        usage_error("league", "join needs one of --outbound (with --default-zone) or --outbox");
        return false;
    }
    const char* zone = a.value("--default-zone");
    // atoi reads "12x" as 12, so strspn also demands digits throughout: it counts 2 of the 3
    // characters and the value is refused.
    if (a.value("--outbound") && (!zone || std::atoi(zone) < 1 || std::atoi(zone) > 32767 ||
                                  std::strspn(zone, "0123456789") != std::strlen(zone))) {
        usage_error("league", "--outbound needs --default-zone, the mailer's own zone (1-32767)");
        return false;
    }
    if (a.value("--outbox") && zone) {
        usage_error("league", "--default-zone belongs to --outbound");
        return false;
    }
    return true;
}

int cmd_league(const CommandArgs& a)
{
    // Not null here, provided that league_args_valid has accepted the same arguments.
    const Sub* s = find_sub(a.positional);
    utl_logopen(LOG_FILE, DATA_FILE, MIN_FREE_BYTES);
    // Unfinished operations must be completed before the settings are loaded, or the subcommand
    // would work from old files. Join is left out, and status recovers only when the game is in a
    // league, so that it can still answer when it is in none.
    if (s->run != league_join && s->run != league_status && !league_recover()) return SYSOP_PROBLEM;
    if (s->run == league_status && league_joined() && !league_recover()) return SYSOP_PROBLEM;
    return s->run(a);
}
