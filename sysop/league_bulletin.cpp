// The league's standings as a bulletin (text, ANSI, JSON) and any bulletin as one web page.
#include <cstdio>
#include <string>
#include "game/places.h"
#include "platform/cp437.h"
#include "sysop/league.h"
#include "sysop/sysop.h"
#include "util/program.h"

namespace {

// Unsigned, because 0xC4 in a plain char may be negative: rule() casts it to char to store it, and
// is_rule() casts each char back to unsigned before comparing.
constexpr unsigned char LINE_CHAR = 0xC4;  // code page 437 single horizontal line

// Swaps characters one for one, so the rule keeps the width of its pattern and stays under the
// headings: "___ __" gives "--- --" without ansi. is_rule() knows the 0xC4 form but not the
// dashes, so only lines built with ansi become drawn lines in bulletin_html().
std::string rule(const char* underscores, bool ansi)
{
    std::string r = underscores;
    for (char& c : r)
        if (c == '_') c = ansi ? static_cast<char>(LINE_CHAR) : '-';
    return r;
}

// An address that matches no board of the packet gives "?". The pointer goes into the board's own
// string, so it must not outlive the packet or a change to it. The name is still raw; callers pass
// it through shown().
const char* board_name(const LeaguePacket& p, const FtnAddress& a)
{
    const LeagueBoard* b = league_board(p, a);
    return b ? b->name.c_str() : "?";
}

// A name from another board's packet, shown as the bulletin shows the game's own stored names.
std::string shown(const std::string& name) { return bulletin_field(name.data(), name.size()); }

// Both failures are reported here, so callers just return. The packet is to be used only after
// true.
bool read_standings(LeaguePacket* p)
{
    std::string bytes, why;
    if (!league_read_file(STANDINGS_FILE, LEAGUE_STANDINGS_MAX, &bytes)) {
        sysop_fail("no league standings here yet (%s)", STANDINGS_FILE);
        return false;
    }
    if (league_packet_read(bytes, p, &why)) return true;
    sysop_fail("%s can not be read: %s", STANDINGS_FILE, why.c_str());
    return false;
}

std::string utf8(const std::string& cp437) { return cp437_text(cp437.data(), cp437.size()); }

// A bulletin line's text for the page: code page 437 as Unicode, and the few characters HTML
// gives a meaning to written as entities.
std::string html_text(const std::string& cp437)
{
    std::string out;
    for (const char c : cp437) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: {
            // The cast keeps bytes above 127 from turning negative. The bytes in u are appended by
            // count, so no terminating zero is needed: 0xC4 becomes the three bytes E2 94 80.
            char      u[4];
            const int n = cp437_to_utf8(static_cast<unsigned char>(c), u);
            out.append(u, static_cast<std::size_t>(n));
        }
        }
    }
    return out;
}

// The PC's sixteen text colours as a VGA shows them.
constexpr const char* PC_COLOURS[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// Spaces may stand between the rule characters, as between two columns, but at least one rule
// character is needed: an empty or blank line stays a paragraph.
bool is_rule(const std::string& text)
{
    bool any = false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) == LINE_CHAR || c == '_')
            any = true;
        else if (c != ' ')
            return false;
    }
    return any;
}

}  // namespace

// Appends to out without clearing it, and adds nothing when the standings can't be read. The ansi
// flag changes only the rules; the colours are set either way.
bool league_bulletin_lines(bool ansi, std::vector<BulletinLine>* out)
{
    LeaguePacket p;
    if (!read_standings(&p)) return false;
    char line[200];
    // snprintf cuts what doesn't fit in the buffer. The strings shown() returns live until the end
    // of the statement, so their c_str() may be passed here but not kept.
    std::snprintf(line, sizeof line, "%s Standings, %s", shown(p.league).c_str(),
                  date_text(&p.date));
    out->push_back({13, line});
    out->push_back({9, ""});
    out->push_back({9, "  # Player Name          Board                  Net Worth"});
    out->push_back({9, rule("___ ___________________  ____________________  ___________", ansi)});
    int rank = 0;
    // The rank is the place in the packet's own order: nothing is sorted here, and equal worths
    // still get different numbers.
    for (const LeagueTopEntry& t : p.top) {
        // "%-20.20s" both pads and cuts the board name to 20, so the worth column stays in place.
        // A worth of 1500 prints as "$" and six spaces before the digits.
        std::snprintf(line, sizeof line, "%3d %-19s  %-20.20s  $%10ld", ++rank,
                      shown(t.name).c_str(), shown(board_name(p, t.board)).c_str(),
                      static_cast<long>(t.worth));
        out->push_back({12, line});
    }
    if (p.top.empty()) out->push_back({12, "(no players yet)"});
    out->push_back({9, ""});
    out->push_back({9, "Board                           Adventure  Champion"});
    out->push_back(
        {9, rule("______________________________  _________  ___________________", ansi)});
    for (const LeagueBoard& b : p.boards) {
        std::snprintf(line, sizeof line, "%-30.30s  %9lu  %s", shown(b.name).c_str(),
                      static_cast<unsigned long>(b.adventure),
                      b.champion.empty() ? "-" : shown(b.champion).c_str());
        out->push_back({11, line});
    }
    if (!p.news.empty()) {
        out->push_back({9, ""});
        out->push_back({9, "League News"});
    }
    for (const LeagueNews& n : p.news) {
        // Any kind other than NEWS_WIN is told as a new adventure, and league_bulletin_json()
        // likewise writes it as "reroll"; a further kind would need a branch in both.
        if (n.kind == NEWS_WIN)
            std::snprintf(line, sizeof line, "- %s: %s won on %.30s.", date_text(&n.date),
                          shown(n.name).c_str(), shown(board_name(p, n.board)).c_str());
        else
            std::snprintf(line, sizeof line, "- %s: a new adventure began on %.30s.",
                          date_text(&n.date), shown(board_name(p, n.board)).c_str());
        out->push_back({15, line});
    }
    return true;
}

// Returns an empty string when the standings can't be read, which read_standings() has already
// reported; a successful result is never empty. Names go through utf8() here, not shown(), and
// boards are referred to by address.
std::string league_bulletin_json()
{
    LeaguePacket p;
    if (!read_standings(&p)) return "";
    std::string boards, ranking, news;
    // The separator goes before each item, and the still empty string marks the first one, so no
    // comma is left at the end.
    for (const LeagueBoard& b : p.boards)
        boards +=
            std::string(boards.empty() ? "\n    " : ",\n    ") +
            "{\"address\": " + json_string(ftn_text(b.address)) +
            ", \"name\": " + json_string(utf8(b.name)) +
            ", \"adventure\": " + std::to_string(b.adventure) + ", \"date\": " + json_date(b.date) +
            ", \"champion\": " + (b.champion.empty() ? "null" : json_string(utf8(b.champion))) +
            "}";
    int rank = 0;
    for (const LeagueTopEntry& t : p.top)
        ranking += std::string(ranking.empty() ? "\n    " : ",\n    ") +
                   "{\"rank\": " + std::to_string(++rank) +
                   ", \"name\": " + json_string(utf8(t.name)) +
                   ", \"board\": " + json_string(ftn_text(t.board)) +
                   ", \"net_worth\": " + std::to_string(t.worth) + "}";
    // The winner is null when the name is empty, whatever the kind says.
    for (const LeagueNews& n : p.news)
        news += std::string(news.empty() ? "\n    " : ",\n    ") +
                "{\"date\": " + json_date(n.date) +
                ", \"board\": " + json_string(ftn_text(n.board)) +
                ", \"kind\": " + (n.kind == NEWS_WIN ? "\"win\"" : "\"reroll\"") +
                ", \"adventure\": " + std::to_string(n.adventure) +
                ", \"winner\": " + (n.name.empty() ? "null" : json_string(utf8(n.name))) + "}";
    // The items bring their own leading line breaks, so a filled list needs only its closing
    // bracket on a new line; an empty one is a plain "[]".
    const auto list = [](const std::string& items) {
        return items.empty() ? std::string("[]") : "[" + items + "\n  ]";
    };
    return "{\n  \"game\": " + json_string(GAME_NAME) +
           ",\n  \"league\": " + json_string(utf8(p.league)) +
           ",\n  \"date\": " + json_date(p.date) +
           ",\n  \"standings\": " + std::to_string(p.serial) + ",\n  \"boards\": " + list(boards) +
           ",\n  \"ranking\": " + list(ranking) + ",\n  \"news\": " + list(news) + "\n}\n";
}

// Takes title and texts in code page 437 and escapes them itself through html_text(), so callers
// must not pass entities or UTF-8.
std::string bulletin_html(const std::string& title, const std::vector<BulletinLine>& lines)
{
    std::string css;
    // Makes one class per PC colour, such as ".c9{color:#5555ff}", which the lines below pick by
    // number.
    for (int i = 0; i < 16; ++i)
        css += ".c" + std::to_string(i) + "{color:" + PC_COLOURS[i] + "}";
    // A line too long for a narrow screen goes on below itself, indented, instead of making
    // the page scroll sideways; the rules are drawn as lines, not as rows of characters.
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        html_text(title) +
        "</title>\n<style>\n"
        "html{background:#000}\n"
        "body{margin:0;padding:8px;background:#000;color:#aaa;"
        "font:16px/1.35 \"DejaVu Sans Mono\",\"Liberation Mono\",monospace}\n"
        "main{max-width:80ch;margin:0 auto}\n"
        ".l{margin:0;min-height:1.35em;white-space:pre-wrap;overflow-wrap:anywhere;"
        "padding-left:4ch;text-indent:-4ch}\n"
        "hr{border:0;border-top:2px solid currentColor;margin:.6em 0}\n" +
        css + "\n</style>\n</head>\n<body>\n<main>\n";
    for (const BulletinLine& l : lines) {
        // The mask keeps the number within the sixteen classes: 31 becomes c15.
        const std::string colour = "c" + std::to_string(l.color & 15);
        // Tested on the raw text, since html_text() would turn 0xC4 into several bytes. The hr
        // takes its line colour from the class through currentColor, and an empty text still fills
        // a row by the min-height of ".l".
        if (is_rule(l.text))
            page += "<hr class=\"" + colour + "\">\n";
        else
            page += "<p class=\"l " + colour + "\">" + html_text(l.text) + "</p>\n";
    }
    return page + "</main>\n</body>\n</html>\n";
}
