// The shared choosing prompts: attractions, street corners, ladies, players, properties.
#include "game/pickers.h"
#include <cstdlib>
#include <cstring>
#include "door/terminal.h"
#include "game/actions.h"
#include "game/files.h"
#include "game/places.h"
#include "game/state.h"
#include "game/town.h"
#include "game/valuation.h"
#include "util/util.h"

namespace {

// Lets the caller choose an attraction, lady, property, player or street corner by typing at a
// prompt. The first three gather an array of names and share pick_from_list, whose zero-based
// index they pass on, turning PICK_NOTHING into their own first value past the end. Players have a
// loop of their own, because their list numbers are record numbers in the player file and names
// are looked up there. Corners are asked as two numbers and joined into one place code.
constexpr int PICK_NOTHING = -1;
constexpr int MAX_NUMBER_CHARS = 4;  // a longer run of digits is taken as a name
constexpr int ROSTER_PAGE = 38;      // players shown between pauses of the roster
constexpr int MAX_ENTRIES = 10;

struct Picker {
    const char* prompt;
    int         size;  // input buffer, terminator included
    const char* hint;
    const char* heading;
    const char* underline;
};

constexpr Picker ATTRACTION_PICKER = {
    CC(06) "[" CC(02) "ATTRACTION LIST" CC(06) "]" CC(14) ": " CC(11), 40,
    "\n" CC(15) "Enter attraction name or number. '*' will list all attractions.\n",
    "Attraction List", "_______________"};
constexpr Picker LADY_PICKER = {
    CC(06) "[" CC(02) "LADY LIST" CC(06) "]" CC(14) ": " CC(11), 15,
    "\n" CC(15) "Enter lady name or number. '*' will list all ladies.\n", "Lady List", "_________"};
constexpr Picker PLAYER_PICKER = {
    CC(06) "[" CC(02) "PLAYER ROSTER" CC(06) "]" CC(14) ": " CC(11), 20,
    "\n" CC(15) "Enter player name or number. '*' will list all names.\n", "Player Roster",
    "_____________"};
constexpr Picker PROPERTY_PICKER = {
    CC(06) "[" CC(02) "PROPERTY LIST" CC(06) "]" CC(14) ": " CC(11), 20,
    "\n" CC(15) "Enter property name or number. '*' will list all assets.\n", "Property List",
    "_____________"};

constexpr const char* REFUSAL = "\n" CC(15) "Invalid name or number. Please try again.\n";
constexpr int         LINE_SIZE = 40;  // the largest input size of the pickers

// Names are compared with the letters a to z folded to capitals and nothing else changed.
bool same_name(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (utl_capital(*a) != utl_capital(*b)) return false;
    // At least one name has ended here, so they are equal only if both have: ANN against ANNA
    // compares a terminator with A and fails.
    return *a == *b;
}

bool is_list_number(const char* line)
{
    // Four characters hold at most 9999, so atoi cannot overflow on a line that passes.
    return utl_isnumber(line) && std::strlen(line) <= MAX_NUMBER_CHARS;
}

void show_list(const Picker& p, const char* const* names, int count)
{
    {
        // The inner braces end the listing before the closing blank line is printed.
        const ListingScope listing;
        trm_listnewline();
        trm_color(9);
        trm_listprintln("%s", p.heading);
        trm_listprintln("%s", p.underline);
        // Entries are shown counted from 1; pick_from_list takes the 1 off again.
        for (int i = 0; i < count; ++i)
            trm_listprintln(CC(12) "[%2d] " CC(14) TXT "%-25s ", i + 1, names[i]);
    }
    trm_newline();
}

// The common loop over a short list of names: an index, or PICK_NOTHING.
int pick_from_list(const Picker& p, const char* const* names, int count)
{
    char line[LINE_SIZE];
    for (;;) {
        trm_print("%s", p.prompt);
        // The limit passed is the picker's own size, not that of the buffer, so a picker larger
        // than LINE_SIZE needs LINE_SIZE raised with it.
        if (!trm_getline(line, p.size, 11, LINE_UPPER)) return PICK_NOTHING;
        if (std::strcmp(line, "?") == 0) {
            trm_println("%s", p.hint);
            continue;
        }
        if (std::strcmp(line, "*") == 0) {
            show_list(p, names, count);
            continue;
        }
        // A short number is never tried as a name. With 8 entries, 8 gives index 7, 0 gives up,
        // and 9 falls through to the refusal and a new prompt.
        if (is_list_number(line)) {
            const int n = std::atoi(line);
            if (n == 0) return PICK_NOTHING;
            if (n <= count) return n - 1;
        } else {
            // The whole name must match, and of two equal names the first in the list wins.
            for (int i = 0; i < count; ++i)
                if (same_name(names[i], line)) return i;
        }
        trm_println("%s", REFUSAL);
    }
}

void show_roster()
{
    // The count includes the placeholder record 0, so the players are 1 to records - 1.
    const int records = player_file_records();
    int       last = 0;  // the player shown last, or being shown when the space bar came
    bool      stopped = false;
    {
        const ListingScope listing;
        trm_listnewline();
        trm_color(9);
        trm_listprintln("%s", PLAYER_PICKER.heading);
        trm_listprintln("%s", PLAYER_PICKER.underline);
        for (int n = 1; n < records; ++n) {
            PlayerRecord rec{};
            read_player(&rec, n, 0, nullptr);
            last = n;
            // Two columns: odd numbers start a row and even numbers end it.
            if (n % 2)
                trm_listprint(CC(12) "[%2d] " CC(14) TXT "%-25s  ", n, rec.name);
            else
                trm_listprintln(CC(12) "[%2d] " CC(14) TXT "%s", n, rec.name);
            if (list_stop) {
                stopped = true;
                break;
            }
            // The page size is even, so a pause comes after a complete row and never between the
            // two columns.
            if (n % ROSTER_PAGE == 0) trm_pause();
        }
    }
    trm_newline();
    // A half-filled row needs one newline to end it and another for the blank line. After a full
    // run that is an odd last player, such as 5. After a stop the parity is read the other way
    // round, counting the entry under way as not shown: a stop at 6 leaves 5 alone on its row.
    if (stopped ? last % 2 == 0 : last % 2 == 1) trm_newline();
}

// A player number for the roster line, or 0 when it names nobody the caller may choose.
int roster_choice(const char* line, PlayerRecord* found)
{
    int number;
    if (is_list_number(line)) {
        number = std::atoi(line);
        // Zero must not go on to read_player, where the name branch below uses it to ask for a
        // search by name.
        if (number == 0) return 0;
        number = read_player(found, number, 0, nullptr);
    } else {
        number = read_player(found, 0, 0, line);
    }
    // The caller's own number is turned down only after the read, so found may be filled although
    // the result is 0.
    return number == player_number ? 0 : number;
}

}  // namespace

int pick_attraction()
{
    const char* names[ATTRACTION_COUNT];
    for (int i = 0; i < ATTRACTION_COUNT; ++i)
        names[i] = AttractionTable[i].name;
    const int i = pick_from_list(ATTRACTION_PICKER, names, ATTRACTION_COUNT);
    return i == PICK_NOTHING ? ATTRACTION_COUNT : i;
}

int pick_lady(int place)
{
    if (!valid_place(place)) return MAX_LADIES;
    const PropertyRecord& p = property_at(place);
    // The count comes from a stored record, so it is held to the size of the names array.
    const int             count = p.lady_count < MAX_LADIES ? p.lady_count : MAX_LADIES;
    // With no ladies the result is the same as giving up, and no prompt appears.
    if (count == 0) return MAX_LADIES;
    const char* names[MAX_LADIES];
    for (int i = 0; i < count; ++i)
        names[i] = lady_name(p.ladies[i]);
    const int i = pick_from_list(LADY_PICKER, names, count);
    return i == PICK_NOTHING ? MAX_LADIES : i;
}

int pick_property(int count, const std::int16_t* places)
{
    // Entries past the tenth are dropped, as names has no room for them.
    if (count > MAX_ENTRIES) count = MAX_ENTRIES;
    if (count <= 0 || !places) return MAX_ENTRIES;
    const char* names[MAX_ENTRIES];
    for (int i = 0; i < count; ++i) {
        std::int16_t place;  // the list may sit unaligned inside a packed player record
        std::memcpy(&place, reinterpret_cast<const char*>(places) + i * sizeof place, sizeof place);
        // A code outside the town gets an empty name instead of being skipped, so that the index
        // returned still matches the position in places.
        names[i] = valid_place(place) ? property_at(place).name : "";
    }
    const int i = pick_from_list(PROPERTY_PICKER, names, count);
    return i == PICK_NOTHING ? MAX_ENTRIES : i;
}

int pick_player(PlayerRecord* dest)
{
    // Three records are the placeholder, the caller and one other player, the fewest that leave
    // somebody to choose.
    if (player_file_records() < 3) {
        trm_println(CC(15) "You are currently the only player in the game.");
        return 0;
    }
    char line[LINE_SIZE];
    for (;;) {
        trm_print("%s", PLAYER_PICKER.prompt);
        if (!trm_getline(line, PLAYER_PICKER.size, 11, LINE_UPPER)) return 0;
        if (std::strcmp(line, "?") == 0) {
            trm_println("%s", PLAYER_PICKER.hint);
            continue;
        }
        if (std::strcmp(line, "*") == 0) {
            show_roster();
            continue;
        }
        PlayerRecord found{};
        const int    number = roster_choice(line, &found);
        if (number) {
            // dest is written only for an accepted choice and may be null when just the number is
            // wanted.
            if (dest) *dest = found;
            return number;
        }
        trm_println("%s", REFUSAL);
    }
}

int pick_corner()
{
    const int street = trm_asknumber(STREETS, 2, CC(12) "Enter street [1-%d]: " CC(14), STREETS);
    if (street == 0) return 0;
    trm_newline();
    trm_color(9);
    trm_println("Corner List");
    trm_println("___________");
    // corner_name looks at the low two bits alone, so 0 to 3 serve as place codes here.
    for (int corner = 0; corner < 4; ++corner)
        trm_println(CC(12) "[%d] " CC(14) "%s", corner + 1, corner_name(corner));
    trm_newline();
    const int corner = trm_asknumber(4, 1, CC(12) "Enter corner [1-4]: " CC(14));
    if (corner == 0) return 0;
    // Street 1, corner 1 gives 4, the first place code; street 40, corner 4 gives 163, the last.
    return street * 4 + corner - 1;
}
