// The score bulletin: the game's Top Ten and its champion, for a BBS menu and for the web.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "game/files.h"
#include "game/state.h"
#include "game/street_actions.h"
#include "platform/dos.h"
#include "sysop/league.h"
#include "sysop/sysop.h"
#include "util/program.h"
#include "util/util.h"

namespace {

constexpr unsigned char LINE_CHAR = 0xC4;  // code page 437 single horizontal line

// One line of the bulletin in code page 437, with the PC colour it is shown in.
using Line = BulletinLine;

// The PC's colour as an ANSI sequence: the low three bits in the PC's order, bit 3 bright.
std::string ansi_color(int color)
{
    // Swaps bits 0 and 2, since the PC counts blue as 1 and red as 4 while ANSI does the reverse.
    // Colour 12 is 8 + 4: bright, and kAnsi[4] is '1', so the sequence is ESC[0;1;31m, bright red.
    static const char kAnsi[] = "04261537";
    char              sgr[16];
    // The leading 0 resets the attributes first; without it a bright line would leave the next
    // dark one bright.
    std::snprintf(sgr, sizeof sgr, "\x1b[0;%s3%cm", (color & 8) ? "1;" : "", kAnsi[color & 7]);
    return sgr;
}

// The rule is underscores in the game's text; the door draws them as line characters in
// ANSI and as '-' in plain text, and so does the bulletin.
std::vector<Line> bulletin_lines(const TopEntry* table, int filled, bool ansi)
{
    std::vector<Line> lines;
    const std::string bbs = bulletin_field(config.bbs_name, sizeof config.bbs_name);
    lines.push_back({13, std::string(GAME_NAME) + " on " + bbs + ": Top Ten List"});
    lines.push_back({9, ""});
    lines.push_back({9, "    Player Name         Net Worth"});
    std::string rule = "____________________   ___________";
    for (char& c : rule)
        if (c == '_') c = ansi ? static_cast<char>(LINE_CHAR) : '-';
    lines.push_back({9, rule});
    for (int i = 0; i < filled; ++i) {
        char row[64];
        // The columns match the rule above: 20 for the name, three spaces, then "$" and 10 digits
        // under the 11 underscores. A longer name is not cut but pushes the worth to the right.
        std::snprintf(row, sizeof row, "%-20s   $%10ld",
                      bulletin_field(table[i].name, sizeof table[i].name).c_str(),
                      long(table[i].worth));
        lines.push_back({12, row});
    }
    if (filled == 0) lines.push_back({12, "(no players yet)"});
    lines.push_back({15, ""});
    char champion[160];
    // An empty winner's name means no adventure has been won yet; as_json makes the same test and
    // writes null.
    if (config.winner_name[0] == '\0')
        std::snprintf(champion, sizeof champion, "This is the first game of %s on %s.", GAME_NAME,
                      bbs.c_str());
    else
        std::snprintf(
            champion, sizeof champion, "The last adventure of %s was won by %s (%s).", GAME_NAME,
            bulletin_field(config.winner_name, sizeof config.winner_name).c_str(),
            bulletin_field(config.winner_bbs_name, sizeof config.winner_bbs_name).c_str());
    lines.push_back({15, champion});
    return lines;
}

// Joins the lines with CR LF, leaving the text in code page 437. The ansi flag must be the one the
// lines were built with, or the rule's characters will not suit the file. The ANSI form clears the
// screen, homes the cursor and ends with a reset, so the last colour does not spill into what
// follows.
std::string as_file(const std::vector<Line>& lines, bool ansi)
{
    std::string out = ansi ? "\x1b[2J\x1b[H" : "";
    for (const Line& l : lines)
        out += (ansi ? ansi_color(l.color) : "") + l.text + "\r\n";
    return ansi ? out + "\x1b[0m" : out;
}

// Names go through cp437_text and json_string, not bulletin_field, so no byte is swapped for '?'
// here. With no players top stays empty and the list closes as [] on one line.
std::string as_json(const TopEntry* table, int filled)
{
    std::string top;
    for (int i = 0; i < filled; ++i) {
        top += (i ? ",\n    " : "\n    ");
        top += "{\"rank\": " + std::to_string(i + 1) +
               ", \"player\": " + std::to_string(table[i].number) +
               ", \"name\": " + json_string(cp437_text(table[i].name, sizeof table[i].name)) +
               ", \"net_worth\": " + std::to_string(table[i].worth) + "}";
    }
    const std::string champion =
        config.winner_name[0] == '\0'
            ? "null"
            : "{\"name\": " +
                  json_string(cp437_text(config.winner_name, sizeof config.winner_name)) +
                  ", \"bbs_name\": " +
                  json_string(cp437_text(config.winner_bbs_name, sizeof config.winner_bbs_name)) +
                  "}";
    Date today_date{};
    (void)utl_getdate(&today_date);  // a local date is always filled
    return "{\n  \"game\": " + json_string(GAME_NAME) + ",\n  \"bbs_name\": " +
           json_string(cp437_text(config.bbs_name, sizeof config.bbs_name)) +
           ",\n  \"date\": " + json_date(today_date) +
           ",\n  \"adventure_over\": " + (config.adventure_over ? "true" : "false") +
           ",\n  \"reroll_date\": " + json_date(config.reroll_date) + ",\n  \"top_ten\": [" + top +
           (filled ? "\n  ]" : "]") + ",\n  \"champion\": " + champion + "\n}\n";
}

// "-" is standard output, which then holds that file alone: the other files are told on
// standard error.
bool write_out(const char* option, const std::string& path, const std::string& bytes,
               bool to_stdout_used)
{
    // The flush brings out an error that buffering would hide until after the result is returned.
    // The test sees the path after caller_path, so "-" must come through that call unchanged.
    if (path == "-")
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
               std::fflush(stdout) == 0;
    if (dos_replacefile(path.c_str(), bytes.data(), bytes.size()) == 0) {
        std::fprintf(to_stdout_used ? stderr : stdout, "%s %s written.\n", option, path.c_str());
        return true;
    }
    sysop_fail("%s could not be written: %s", path.c_str(), std::strerror(errno));
    return false;
}

}  // namespace

// Stops at size as well as at a zero, so a field filled to its last byte is not overrun. Each
// refused byte becomes one '?', which keeps the length and so the columns.
std::string bulletin_field(const char* text, std::size_t size)
{
    std::string s;
    for (std::size_t i = 0; i < size && text[i]; ++i)
        s += utl_typedchar(static_cast<unsigned char>(text[i])) ? text[i] : '?';
    return s;
}

// Checks the installation and the files before loading anything, ranks the players once, then
// builds the lines anew for each output that needs them. The loads must come before the
// formatting, which reads the global config.
int cmd_bulletin(const CommandArgs& a)
{
    if (!game_installed(a.command)) return SYSOP_PROBLEM;
    if (!listing_files_sound(a.command, {CONFIG_FILE, PLAYER_FILE, PROPERTY_FILE}))
        return SYSOP_PROBLEM;
    load_config();
    load_properties();
    TopEntry    table[TOP_PLACES];
    const int   filled = top_ten_rank(table);
    const char* ansi = a.value("--ansi");
    const char* ascii = a.value("--ascii");
    const char* json = a.value("--json");
    const char* html = a.value("--html");
    const bool  league = a.has("--league");
    // An empty vector stands for a league bulletin that could not be made.
    const auto  lines = [&](bool in_ansi) {
        std::vector<Line> l;
        if (!league) return bulletin_lines(table, filled, in_ansi);
        return league_bulletin_lines(in_ansi, &l) ? l : std::vector<Line>{};
    };
    // A trial build, its lines thrown away, so that a league failure ends the command before any
    // file is written.
    if (league && lines(false).empty()) return SYSOP_PROBLEM;  // said why already
    if (!ansi && !ascii && !json && !html) {
        for (const Line& l : lines(false))
            std::printf("%s\n", cp437_text(l.text.data(), l.text.size()).c_str());
        return SYSOP_DONE;
    }
    // Two outputs on one stream would run together, so more than one "-" is refused before writing
    // starts. After that dashes is 0 or 1 and serves write_out as its flag.
    const int dashes = (ansi && !std::strcmp(ansi, "-")) + (ascii && !std::strcmp(ascii, "-")) +
                       (json && !std::strcmp(json, "-")) + (html && !std::strcmp(html, "-"));
    if (dashes > 1) {
        usage_error(a.command, "only one file can be standard output (-)");
        return SYSOP_USAGE;
    }
    bool ok = true;
    // write_out stands before "&& ok" on purpose: the other way round, one failed file would keep
    // the later ones from being tried.
    if (ansi) ok = write_out("--ansi", caller_path(ansi), as_file(lines(true), true), dashes) && ok;
    if (ascii)
        ok = write_out("--ascii", caller_path(ascii), as_file(lines(false), false), dashes) && ok;
    if (json)
        ok = write_out("--json", caller_path(json),
                       league ? league_bulletin_json() : as_json(table, filled), dashes) &&
             ok;
    if (html) {
        // The page is made from the ANSI lines, so its rule has line characters, not '-'.
        const std::vector<Line> shown = lines(true);
        ok = write_out("--html", caller_path(html),
                       bulletin_html(cp437_text(shown[0].text.data(), shown[0].text.size()), shown),
                       dashes) &&
             ok;
    }
    return ok ? SYSOP_DONE : SYSOP_PROBLEM;
}
