// A league of boards: each keeps its own game and swaps scores through a hub, carried as
// files by the boards' own mailer. The packets and the league's files in the game folder.
// A folder without ZNTV2.LGC is in no league, and nothing here touches its game.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "util/date.h"
#include "util/program.h"

#define LEAGUE_FILE PROGRAM_NAME ".LGC"     // the board's place in a league; absent: no league
#define STANDINGS_FILE PROGRAM_NAME ".LGS"  // the league's standings as last taken
#define LEAGUE_JOURNAL PROGRAM_NAME ".LJN"  // a send or toss on its way to disk

constexpr std::size_t LEAGUE_SCORES_MAX = 4096;       // one board's daily packet
constexpr std::size_t LEAGUE_STANDINGS_MAX = 524288;  // every board's, with room for 500 boards
constexpr int         LEAGUE_MAX_BOARDS = 500;
constexpr int         LEAGUE_TOP = 10;         // a board's Top Ten, as the game ranks it
constexpr int         LEAGUE_BOARD_NEWS = 5;   // a board repeats its latest news this often
constexpr int         LEAGUE_NEWS_KEPT = 20;   // the standings carry the league's latest news
constexpr std::size_t LEAGUE_NAME_MAX = 40;    // a league's or board's name
constexpr std::size_t LEAGUE_PLAYER_MAX = 19;  // a player's name, as the Top Ten holds it
constexpr int         LEAGUE_FORMAT = 1;       // the packets' version

// A FidoNet-style address, zone:net/node. Points are not boards and have none.
struct FtnAddress {
    std::uint16_t zone = 0, net = 0, node = 0;
};
inline bool operator==(const FtnAddress& a, const FtnAddress& b)
{
    return a.zone == b.zone && a.net == b.net && a.node == b.node;
}
bool        ftn_parse(const std::string& text, FtnAddress* out);  // "2:280/5555"
std::string ftn_text(const FtnAddress& a);

enum LeagueKind { LEAGUE_SCORES = 1, LEAGUE_STANDINGS = 2 };
enum LeagueNewsKind { NEWS_WIN = 1, NEWS_REROLL = 2 };

struct LeagueBoard {
    FtnAddress    address;
    std::uint32_t serial = 0;     // of the board's own packet these figures came in
    std::uint32_t adventure = 0;  // changes at each reroll of the board's game
    Date          date{};         // the day the board's packet was made
    std::string   name;
    std::string   champion;  // the last adventure's winner; "" when none yet
};
struct LeagueTopEntry {
    FtnAddress   board;
    std::int32_t worth = 0;
    std::string  name;
};
struct LeagueNews {
    FtnAddress    board;
    Date          date{};
    int           kind = NEWS_WIN;
    std::uint32_t adventure = 0;  // the adventure won, or the one the reroll began
    std::string   name;           // the winner; "" for a reroll
};
// One packet: a board's scores (one board, its Top Ten) or the hub's standings (every board,
// the Top Tens as one ranking, the league's latest news first).
struct LeaguePacket {
    int                         kind = LEAGUE_SCORES;
    std::string                 league;
    FtnAddress                  from, to;
    Date                        date{};
    std::uint32_t               serial = 0;  // grows with every packet its sender makes
    std::vector<LeagueBoard>    boards;
    std::vector<LeagueTopEntry> top;
    std::vector<LeagueNews>     news;
};

std::string league_packet_bytes(const LeaguePacket& p);
// Parses and checks one packet as it came in; false with the reason in why (one phrase).
bool league_packet_read(const std::string& bytes, LeaguePacket* out, std::string* why);
// The overall order: worth first, then the boards' order, then each board's own order.
void league_rank(std::vector<LeagueTopEntry>* top, const std::vector<LeagueBoard>& boards);
const LeagueBoard* league_board(const LeaguePacket& p, const FtnAddress& a);

// ZNTV2.LGC: text, one "key value" line each, written by the sysop's tool only.
struct LeagueMember {
    FtnAddress  address;
    std::string name;
};
struct LeagueConfig {
    std::string               board;
    FtnAddress                address, hub;
    std::string               league;
    std::string               outbound;          // BinkleyTerm-style; "" with a plain outbox
    std::uint16_t             default_zone = 0;  // the outbound folder's own zone
    std::string               outbox;            // a plain folder the packets are put in
    std::string               inbound;           // where the mailer puts what comes in
    std::vector<LeagueMember> members;           // the hub's list; only these count
    std::uint32_t             sent = 0;          // serial of this board's latest packet
    std::uint32_t             adventure = 1;
    // What the game's configuration showed when last looked at, to notice a win or a reroll.
    bool                    seen_over = false;
    std::string             seen_winner;
    std::vector<LeagueNews> news;  // this board's own, latest first
    bool                    is_hub() const { return address == hub; }
};
std::string league_config_bytes(const LeagueConfig& c);
bool        league_config_read(const std::string& bytes, LeagueConfig* out, std::string* why);
bool        league_joined();  // ZNTV2.LGC is in the folder

// A file read whole, at most limit bytes (one more tells it is too long); false when absent.
bool league_read_file(const char* name, std::size_t limit, std::string* out);

// In the game: the street corner's league key, and whether it is offered.
void league_standings();
bool league_key_offered();
