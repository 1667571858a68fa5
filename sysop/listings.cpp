// players, player, properties and messages: the records as a sysop reads them, or as JSON.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "game/actions.h"
#include "game/files.h"
#include "game/pete.h"
#include "game/places.h"
#include "game/state.h"
#include "game/valuation.h"
#include "platform/dos.h"
#include "sysop/sysop.h"
#include "util/util.h"

namespace {

// Prints the game's records for four listing commands, as aligned text or, with --json, as JSON on
// standard output. Each command first refuses where no game is installed, then has
// listing_files_sound vet the files it needs, and then fills a Game with load_game, which does not
// look at the results of its own reads. The town is not part of Game: it stays in the game code's
// shared state, reached through property_at and the valuation calls, so load_game must run before
// anything that names or values a property. Names and texts stored in the records go through
// cp437_text before they are padded, printed or quoted.
const char* const kLocationNames[] = {"none",     "street",     "property",
                                      "Big Mo's", "Enreekay's", "Stiff Pete's"};

// The location number is the index into the table, so the table must keep the order of the
// location constants; one added after LOCATION_PETE needs both a name there and a new upper bound
// here. A number outside the range gives "unknown" instead of a read past the table.
const char* location_name(int kind)
{
    return kind >= 0 && kind <= LOCATION_PETE ? kLocationNames[kind] : "unknown";
}

// Display width of UTF-8 text: one column per code point.
std::size_t columns(const std::string& s)
{
    std::size_t n = 0;
    // UTF-8 continuation bytes have 10 as their top two bits and are skipped. An é is C3 A9: C3 &
    // C0 is C0 and counts, A9 & C0 is 80 and does not, so two bytes make one column.
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Fills by columns because printf's own %-20s counts bytes and would leave a name with accents
// short of its column. Text as wide as the field or wider comes back whole, so a long name pushes
// the rest of its row to the right.
std::string pad(const std::string& s, std::size_t width)
{
    const std::size_t n = columns(s);
    return n >= width ? s : s + std::string(width - n, ' ');
}

std::string place_words(int place)
{
    // A code that is no place on the map is shown as its bare number; street_name and corner_name
    // are asked about valid places alone.
    if (!valid_place(place)) return "place " + std::to_string(place);
    // utl_namecase is given this local copy, so the text street_name returned keeps its own letter
    // case. The copy holds 31 characters at most.
    char street[32];
    std::snprintf(street, sizeof street, "%s", street_name(place));
    return std::string(utl_namecase(street)) + " " + corner_name(place);
}

// Takes the field as an array, so its length comes from the record's own declaration and follows
// any change there. A plain pointer does not compile here, which keeps a wrong length from
// slipping in.
template <std::size_t N> std::string text_of(const char (&field)[N])
{
    return cp437_text(field, N);
}

struct Game {
    std::vector<PlayerRecord> players;        // index = player number; 0 the placeholder
    bool                      names = false;  // the ladies' names could be loaded

    std::string player_name(int number) const
    {
        // Number 0 stands for Big Mo and must be caught before the lookup, since players[0] is
        // just the placeholder. Owners, recipients and senders come straight from the records, so
        // a number past the list is answered with words rather than used as an index.
        if (number == 0) return "Big Mo";
        if (number < 0 || number >= static_cast<int>(players.size())) return "(no such player)";
        return text_of(players[number].name);
    }
};

// What the door itself loads: the configuration, the town and the players.
Game load_game()
{
    Game g;
    load_config();
    load_properties();
    const int records = player_file_records();
    // The size counts the placeholder: 4 records give players 1 to 3. With no records, or a
    // negative count, one element remains, so the callers' loops from 1 do nothing.
    g.players.resize(records > 0 ? records : 1);
    for (int k = 1; k < records; ++k)
        read_player(&g.players[k], k, 0, nullptr);
    // The names are only a nicety here: a data file without them must not stop a listing.
    if (std::FILE* f = open_data_section(1)) {
        // Looks at the first line of the section before load_lady_names is called. An empty line
        // counts as content unless the file ends there, and a line starting with %% means the
        // section holds no names. In either of the empty cases names stays false and lady_name
        // falls back to numbers.
        char line[16];
        utl_readline(line, sizeof line, f);
        const bool some = !utl_textend(f) || line[0] != '\0';
        std::fclose(f);
        if (some && std::strncmp(line, "%%", 2) != 0) {
            load_lady_names();
            g.names = true;
        }
    }
    return g;
}

std::string lady_name(const Game& g, int index)
{
    // Without loaded names, or for an index outside them, the index itself is shown, such as "#7".
    if (!g.names || index < 0 || index >= lady_name_count) return "#" + std::to_string(index);
    return cp437_text(lady_names[index], LADY_NAME_SIZE);
}

// Bounds the loops over p.properties, whose stored count may be larger than the array. The
// listings still print the stored count itself, so a wrong one stays visible to the sysop.
int listed_count(const PlayerRecord& p)
{
    return p.property_count < MAX_PROPERTIES ? p.property_count : MAX_PROPERTIES;
}

// Builds one object without a line end, as it serves both as an item of print_json_list and as the
// whole output of the player command. An invalid place keeps its number but gets an empty name,
// because property_at is not asked about it.
std::string player_json(const Game& g, int k)
{
    const PlayerRecord& p = g.players[k];
    std::string         props;
    for (int i = 0; i < listed_count(p); ++i) {
        const int place = p.properties[i];
        props += (i ? ", " : "");
        props += "{\"place\": " + std::to_string(place) +
                 ", \"where\": " + json_string(place_words(place)) + ", \"name\": " +
                 json_string(valid_place(place) ? text_of(property_at(place).name) : "") + "}";
    }
    // Holds just the fields of bounded length; names are joined as strings below, outside this
    // limit. snprintf would cut a longer text silently and leave broken JSON, so a field added
    // here must still fit.
    char numbers[512];
    std::snprintf(numbers, sizeof numbers,
                  "\"position\": %d, \"location\": %s, \"minutes_left\": %d, \"cash\": %ld, "
                  "\"health\": %d, \"condoms\": %u, \"loan_due\": %ld, \"loan_due_date\": %s, "
                  "\"loan_rate\": %u, \"clothing_count\": %u, \"net_worth\": %ld",
                  p.position, json_string(location_name(p.location)).c_str(), p.minutes_left,
                  long(p.cash), p.health, unsigned(p.condoms), long(p.loan_due),
                  json_date(p.loan_due_date).c_str(), unsigned(p.loan_rate),
                  unsigned(p.clothing_count), long(player_net_worth(&p)));
    return "{\"number\": " + std::to_string(k) + ", \"name\": " + json_string(text_of(p.name)) +
           ", \"bbs_name\": " + json_string(text_of(p.bbs_name)) +
           ", \"last_played\": " + json_date(p.last_played) + ", " + numbers +
           ", \"property_count\": " + std::to_string(p.property_count) + ", \"properties\": [" +
           props + "]}";
}

// Puts the comma before every item but the first, so none trails the last. An empty list prints as
// [] on one line, which keeps the output valid JSON when there is nothing to list.
void print_json_list(const std::vector<std::string>& items)
{
    std::printf("[");
    for (std::size_t i = 0; i < items.size(); ++i)
        std::printf("%s\n  %s", i ? "," : "", items[i].c_str());
    std::printf("%s]\n", items.empty() ? "" : "\n");
}

void print_player(const Game& g, int k)
{
    const PlayerRecord& p = g.players[k];
    std::printf("Player %d: %s (BBS name %s)\n", k, text_of(p.name).c_str(),
                text_of(p.bbs_name).c_str());
    // date_iso gives an empty text for a date that is not set, which is shown as a player who
    // never visited.
    std::printf("  Last visit     %s\n",
                date_iso(p.last_played).empty() ? "never" : date_iso(p.last_played).c_str());
    std::printf("  Stands at      %s (place %d), %s\n", place_words(p.position).c_str(), p.position,
                location_name(p.location));
    std::printf("  Minutes left   %d\n", p.minutes_left);
    std::printf("  Cash           $%ld\n", long(p.cash));
    std::printf("  Net worth      $%ld\n", long(player_net_worth(&p)));
    std::printf("  Health         %d%%\n", p.health);
    std::printf("  Condoms        %u\n", unsigned(p.condoms));
    if (p.loan_due)
        std::printf("  Loan           $%ld due %s at %u%%\n", long(p.loan_due),
                    date_iso(p.loan_due_date).c_str(), unsigned(p.loan_rate));
    else
        std::printf("  Loan           none (rate %u%%)\n", unsigned(p.loan_rate));
    std::printf("  Wardrobe       %u of %d pieces\n", unsigned(p.clothing_count), WARDROBE_PIECES);
    std::printf("  Properties     %d\n", p.property_count);
    for (int i = 0; i < listed_count(p); ++i) {
        const int place = p.properties[i];
        std::printf("    place %3d  %-24s %s\n", place, place_words(place).c_str(),
                    valid_place(place) ? text_of(property_at(place).name).c_str() : "");
    }
}

// A number, or a name matched as the door matches it: the in-game name, then the BBS name.
int find_player(const Game& g, const std::string& key)
{
    // Nine characters at most keep the value within a 32-bit long; a longer row of digits is
    // looked up as a name. A key taken as a number is not tried as a name afterwards, and 0 is
    // refused because it is the placeholder.
    if (!key.empty() && key.size() < 10 && utl_isnumber(key.c_str())) {
        const long n = std::strtol(key.c_str(), nullptr, 10);
        return n >= 1 && n < static_cast<long>(g.players.size()) ? static_cast<int>(n) : 0;
    }
    // A BBS may have handed the door its caller's name in other bytes: those match as given.
    std::string stored, why;
    if (!cp437_from_locale(key, &stored, &why)) stored = key;
    // With no record to fill, read_player searches by name and returns the player's number, 0 for
    // no match. Its third argument picks the name compared: 0 the in-game one, 1 the BBS one. The
    // in-game name goes first, so it wins when two players share a name across the two fields.
    if (const int k = read_player(nullptr, 0, 0, stored.c_str())) return k;
    if (const int k = read_player(nullptr, 0, 1, stored.c_str())) return k;
    // The key's own bytes are worth another search only if the conversion changed them; otherwise
    // it would repeat the one just made.
    return stored == key ? 0 : read_player(nullptr, 0, 1, key.c_str());
}

// Bit i stands for AttractionTable[i], so bits of 5 list entries 0 and 2. Bits past
// ATTRACTION_COUNT are ignored. For JSON the names are quoted but the brackets are left to the
// caller.
std::string attraction_list(std::uint16_t bits, bool json)
{
    std::string out;
    for (int i = 0; i < ATTRACTION_COUNT; ++i) {
        if (!(bits & (1u << i))) continue;
        if (!out.empty()) out += ", ";
        out += json ? json_string(AttractionTable[i].name) : AttractionTable[i].name;
    }
    return out;
}

// Owner 0 alone does not list a place, as that is also what an untouched record holds; it then
// needs a name or a size.
bool listed_property(const PropertyRecord& r)
{
    return r.name[0] != '\0' || r.owner != 0 || r.size != 0;
}

// Callback for check_record_files; ctx must be the vector of strings that listing_files_sound
// passes along.
void say_file_problem(const char* problem, void* ctx)
{
    static_cast<std::vector<std::string>*>(ctx)->push_back(problem);
}

// Keeps just the problems that make a record unreadable, so lesser faults do not stop a listing.
// The full stop is added because the caller takes one off the end, as it does with the file
// problems.
void say_wrecked_record(const std::string& problem, const std::string&, void* ctx)
{
    if (problem.find(TOO_DAMAGED) != std::string::npos)
        static_cast<std::vector<std::string>*>(ctx)->push_back(problem + ".");
}

}  // namespace

// Works in two passes, and the second runs only when every wanted file passed the first. Problems
// in files the command does not use are ignored. The lines go to standard error, so they never mix
// with JSON on standard output.
bool listing_files_sound(const char* command, std::initializer_list<const char*> files)
{
    // The door's own rule for each file's size and kind, and a missing file is no listing.
    std::vector<std::string> found;
    check_record_files(say_file_problem, &found);
    bool sound = true;
    for (const char* file : files) {
        // A problem belongs to a file when it starts with the file's name and a space; the space
        // keeps a longer name with the same beginning from matching. If several match, the last
        // one is reported.
        std::string problem;
        for (const std::string& p : found)
            if (p.compare(0, std::strlen(file), file) == 0 && p[std::strlen(file)] == ' ')
                problem = p;
        if (problem.empty() && !utl_fileexists(file)) problem = std::string(file) + " is missing.";
        if (problem.empty()) continue;
        problem.pop_back();  // the full stop: the line goes on
        std::fprintf(stderr, "zntv2-sysop %s: %s; zntv2-sysop check tells more\n", command,
                     problem.c_str());
        sound = false;
    }
    if (!sound) return false;
    // A record whose bytes are not the game's would be listed as garbage: check's own verdict.
    RawGame game = read_raw_game();
    found.clear();
    examine_game(&game, false, say_wrecked_record, &found);
    for (std::string& problem : found) {
        // The first word of a problem names its file, which decides whether this command depends
        // on it.
        const std::string file = problem.substr(0, problem.find(' '));
        bool              behind = false;
        for (const char* f : files)
            behind = behind || file == f;
        if (!behind) continue;
        problem.pop_back();
        std::fprintf(stderr, "zntv2-sysop %s: %s; zntv2-sysop check tells more\n", command,
                     problem.c_str());
        sound = false;
    }
    return sound;
}

int cmd_players(const CommandArgs& a)
{
    if (!game_installed(a.command)) return SYSOP_PROBLEM;
    if (!listing_files_sound(a.command, {CONFIG_FILE, PLAYER_FILE, PROPERTY_FILE}))
        return SYSOP_PROBLEM;
    const Game g = load_game();
    const int  count = static_cast<int>(g.players.size());
    // Comes before the test for no players, so a script gets an empty list rather than a sentence.
    if (a.has("--json")) {
        std::vector<std::string> items;
        for (int k = 1; k < count; ++k)
            items.push_back(player_json(g, k));
        print_json_list(items);
        return SYSOP_DONE;
    }
    if (count <= 1) {
        std::printf("No players yet.\n");
        return SYSOP_DONE;
    }
    std::printf(
        "  No  Name                 BBS name                        Cash    Net worth  "
        "Props  Last visit\n");
    for (int k = 1; k < count; ++k) {
        const PlayerRecord& p = g.players[k];
        std::printf("%4d  %s %s %11ld  %11ld  %5d  %s\n", k, pad(text_of(p.name), 20).c_str(),
                    pad(text_of(p.bbs_name), 25).c_str(), long(p.cash), long(player_net_worth(&p)),
                    p.property_count,
                    date_iso(p.last_played).empty() ? "never" : date_iso(p.last_played).c_str());
    }
    return SYSOP_DONE;
}

int cmd_player(const CommandArgs& a)
{
    if (!game_installed(a.command)) return SYSOP_PROBLEM;
    if (!listing_files_sound(a.command, {CONFIG_FILE, PLAYER_FILE, PROPERTY_FILE}))
        return SYSOP_PROBLEM;
    const Game g = load_game();
    // positional[0] is there because the command table asks for exactly one word and read_args
    // refuses any other count before the command runs.
    const int  k = find_player(g, a.positional[0]);
    if (k == 0) {
        sysop_fail("no player '%s'", a.positional[0].c_str());
        return SYSOP_PROBLEM;
    }
    if (a.has("--json"))
        std::printf("%s\n", player_json(g, k).c_str());
    else
        print_player(g, k);
    return SYSOP_DONE;
}

int cmd_properties(const CommandArgs& a)
{
    if (!game_installed(a.command)) return SYSOP_PROBLEM;
    if (!listing_files_sound(a.command, {CONFIG_FILE, PLAYER_FILE, PROPERTY_FILE}))
        return SYSOP_PROBLEM;
    const Game               g = load_game();
    const bool               json = a.has("--json");
    std::vector<std::string> items;
    if (!json)
        std::printf(
            "Place  Street and corner         Name                 Owner                "
            "Size  Ladies       Value  Attractions\n");
    for (int place = FIRST_PLACE; place <= LAST_PLACE; ++place) {
        const PropertyRecord& r = property_at(place);
        if (!listed_property(r)) continue;
        // Bounds the loop over r.ladies, while both forms of output show the stored lady_count.
        const int ladies = r.lady_count < MAX_LADIES ? r.lady_count : MAX_LADIES;
        if (!json) {
            std::printf("%5d  %s %s %s %5d  %6d  %10ld  %s\n", place,
                        pad(place_words(place), 25).c_str(), pad(text_of(r.name), 20).c_str(),
                        pad(g.player_name(r.owner), 20).c_str(), r.size, r.lady_count,
                        long(property_value(place)), attraction_list(r.attractions, false).c_str());
            // Text rows are printed as they are found; the rest of the loop body builds the JSON
            // object, which waits in items until the end.
            continue;
        }
        std::string list;
        for (int i = 0; i < ladies; ++i) {
            const LadyEntry& l = r.ladies[i];
            char             one[256];
            std::snprintf(one, sizeof one,
                          "{\"name\": %s, \"loyalty\": %u, \"hours\": %u, \"condoms\": %u, "
                          "\"rate\": %u}",
                          json_string(lady_name(g, l.name_index)).c_str(), unsigned(l.loyalty),
                          unsigned(l.hours), unsigned(l.condoms), unsigned(l.rate));
            // The comma goes before every entry but the first, so the list fits between the
            // brackets added below.
            list += (i ? ", " : "") + std::string(one);
        }
        char numbers[256];
        std::snprintf(numbers, sizeof numbers,
                      "\"owner\": %d, \"size\": %d, \"land_price\": %ld, \"value\": %ld, "
                      "\"min_profit\": %ld, \"lady_count\": %u",
                      r.owner, r.size, long(r.land_price), long(property_value(place)),
                      long(property_min_profit(place)), unsigned(r.lady_count));
        items.push_back("{\"place\": " + std::to_string(place) +
                        ", \"where\": " + json_string(place_words(place)) +
                        ", \"name\": " + json_string(text_of(r.name)) +
                        ", \"owner_name\": " + json_string(g.player_name(r.owner)) + ", " +
                        numbers + ", \"attractions\": [" + attraction_list(r.attractions, true) +
                        "], \"ladies\": [" + list + "]}");
    }
    if (json) print_json_list(items);
    return SYSOP_DONE;
}

int cmd_messages(const CommandArgs& a)
{
    if (!game_installed(a.command)) return SYSOP_PROBLEM;
    if (!listing_files_sound(a.command, {CONFIG_FILE, PLAYER_FILE, PROPERTY_FILE, MESSAGE_FILE}))
        return SYSOP_PROBLEM;
    const Game               g = load_game();
    const bool               json = a.has("--json");
    std::vector<std::string> items;
    std::FILE*               f = dos_fopen(MESSAGE_FILE, "rb");
    MessageRecord            m;
    int                      used = 0;
    // The slot is the record's position in the file, so it also advances over free records: with
    // slot 0 free, the first message shown has slot 1. A file that did not open skips the loop and
    // lists as empty, and a partial record at the end stops it.
    for (int slot = 0; f && std::fread(&m, sizeof m, 1, f) == 1; ++slot) {
        if (m.kind == MSG_FREE) continue;
        ++used;
        // A kind that is neither news nor a message is still listed, so the sysop can see that the
        // slot is taken.
        const char*       kind = m.kind == MSG_NEWS      ? "news"
                                 : m.kind == MSG_MESSAGE ? "message"
                                                         : "unknown";
        const std::string text = text_of(m.text);
        if (json) {
            items.push_back("{\"slot\": " + std::to_string(slot) + ", \"kind\": " +
                            json_string(kind) + ", \"recipient\": " + std::to_string(m.recipient) +
                            ", \"recipient_name\": " + json_string(g.player_name(m.recipient)) +
                            ", \"sender\": " + std::to_string(m.sender) +
                            ", \"text\": " + json_string(text) + "}");
        } else {
            // The sender is named for messages alone; the JSON form gives the sender's number
            // whatever the kind.
            std::printf("%4d  %-7s to %s%s: %s\n", slot, kind,
                        pad(g.player_name(m.recipient), 20).c_str(),
                        m.kind == MSG_MESSAGE ? (" from " + g.player_name(m.sender)).c_str() : "",
                        text.c_str());
        }
    }
    if (f) std::fclose(f);
    if (json)
        print_json_list(items);
    else if (used == 0)
        std::printf("No news or messages waiting.\n");
    return SYSOP_DONE;
}
