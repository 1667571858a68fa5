// The street corner's league key: the standings the tool last took, in the game's colours,
// paged as the game's listings are. Every name in them came from another board: shown as text. Only
// read here; the sysop's tool writes the files, and looking costs no minutes, as the Champion of
// Game does not.
#include "door/terminal.h"
#include "game/actions.h"
#include "game/league.h"
#include "game/nodes.h"
#include "game/places.h"

namespace {

// A listing line counted for the page pause, as List Properties counts them.
struct Pager {
    int  lines = 0;
    void line()
    {
        if (++lines % LIST_PAGE == 0) trm_pause();
    }
};

const char* board_name(const LeaguePacket& p, const FtnAddress& a)
{
    const LeagueBoard* b = league_board(p, a);
    return b ? b->name.c_str() : "?";
}

void show_ranking(const LeaguePacket& p, Pager& page)
{
    trm_color(9);
    trm_listprintln("  # Player Name          Board                  Net Worth");
    trm_listprintln("___ ___________________  ____________________  ___________");
    int rank = 0;
    for (const LeagueTopEntry& t : p.top) {
        if (list_stop) return;
        trm_listprintln(CC(12) "%3d " CC(14) TXT "%-19s  " CC(11) TXT "%-20.20s  " CC(14) "$%10ld",
                        ++rank, t.name.c_str(), board_name(p, t.board), static_cast<long>(t.worth));
        page.line();
    }
    if (p.top.empty()) trm_listprintln(CC(12) "(no players yet)");
}

void show_boards(const LeaguePacket& p, Pager& page)
{
    trm_listnewline();
    trm_color(9);
    trm_listprintln("Board                           Adventure  Champion");
    trm_listprintln("______________________________  _________  ___________________");
    for (const LeagueBoard& b : p.boards) {
        if (list_stop) return;
        trm_listprintln(CC(11) TXT "%-30.30s  " CC(15) "%9lu  " CC(14) TXT "%s", b.name.c_str(),
                        static_cast<unsigned long>(b.adventure),
                        b.champion.empty() ? "-" : b.champion.c_str());
        page.line();
    }
}

void show_news(const LeaguePacket& p, Pager& page)
{
    if (p.news.empty() || list_stop) return;
    trm_listnewline();
    trm_color(9);
    trm_listprintln("League News");
    for (const LeagueNews& n : p.news) {
        if (list_stop) return;
        if (n.kind == NEWS_WIN)
            trm_listprintln(CC(12) "- " CC(15) "%s: " CC(14) TXT "%s" CC(15) " won on " CC(11) TXT
                            "%.30s" CC(15) ".",
                            date_text(&n.date), n.name.c_str(), board_name(p, n.board));
        else
            trm_listprintln(CC(12) "- " CC(15) "%s: a new adventure began on " CC(11) TXT
                            "%.30s" CC(15) ".",
                            date_text(&n.date), board_name(p, n.board));
        page.line();
    }
}

}  // namespace

bool league_key_offered() { return league_joined(); }

void league_standings()
{
    std::string  bytes;
    LeaguePacket standings;
    std::string  why;
    if (!league_read_file(STANDINGS_FILE, LEAGUE_STANDINGS_MAX, &bytes)) {
        trm_println(CC(15) "No league standings have come in yet.");
        return;
    }
    if (!league_packet_read(bytes, &standings, &why)) {
        trm_println(CC(15) "The league standings can not be read.");
        return;
    }
    // Read whole and held by no one: the pages wait for the caller with the folder let go,
    // and nothing of the visit changes, so the step's end stores the record as it was.
    node_step_end();
    const ListingScope listing;
    Pager              page;
    trm_color(13);
    trm_listprintln(TXT "%s Standings, %s", standings.league.c_str(), date_text(&standings.date));
    trm_listnewline();
    show_ranking(standings, page);
    show_boards(standings, page);
    show_news(standings, page);
}
