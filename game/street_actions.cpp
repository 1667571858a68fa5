// What a player does on the street corner besides visiting the shops.
#include "game/street_actions.h"
#include <cstdio>
#include "door/terminal.h"
#include "game/actions.h"
#include "game/files.h"
#include "game/location.h"
#include "game/pickers.h"
#include "game/places.h"
#include "game/state.h"
#include "game/stats.h"
#include "game/town.h"
#include "game/valuation.h"
#include "platform/dos.h"
#include "util/program.h"

// Carries out the street corner's actions on the shared state: current_place, player, config and
// the property table. A place number holds both street and corner, as street * CORNERS + corner,
// and the moves and the property choice rest on that. Actions that cost time charge it only once
// they are sure to go ahead, so an early return is free. top_ten_rank works apart from the screen:
// it builds the ranking from the player file, and top_ten_list prints it.
constexpr int           CORNERS = 4;
constexpr int           HEALTH_PER_HOUR = 10;
constexpr int           MINUTES_PER_HOUR = 60;
constexpr unsigned char CHECK_MARK = 251;  // code page 437 square root, the PC's tick

void enter_property()
{
    // The division drops the corner: place 14 gives street 3, whose corners are places 12 to 15.
    const int    street = current_place / CORNERS;
    std::int16_t named[CORNERS];
    int          count = 0;
    for (int corner = 0; corner < CORNERS; ++corner) {
        const int place = street * CORNERS + corner;
        // The range test comes first, so property_at is not asked for a number outside the town.
        // An empty name keeps the corner off the list.
        if (valid_place(place) && property_at(place).name[0])
            named[count++] = static_cast<std::int16_t>(place);
    }
    if (count == 0) {
        trm_println(CC(15) "There are no properties at this intersection.");
        return;
    }
    trm_println(CC(15) "Select property at this intersection to enter.");
    trm_newline();
    const int chosen = pick_property(count, named);
    // The answer is an index into named, not a place number; anything outside the list leaves the
    // player where they were.
    if (chosen < 0 || chosen >= count) return;
    current_place = named[chosen];
    go_to_location(LOCATION_PROPERTY);
}

void examine_player()
{
    // A separate record, so looking at someone else leaves the caller's own player untouched.
    PlayerRecord other{};
    if (!pick_player(&other)) return;
    trm_newline();
    spend_minutes(20, 10);
    show_player_statistics(&other);
}

void champion_of_game()
{
    trm_color(15);
    // record_win fills these names and reroll_adventure does not clear them, so the last winner is
    // still shown during the next adventure.
    if (!config.winner_name[0])
        trm_println("This is the first game of %s on " TXT "%s.", GAME_NAME, config.bbs_name);
    else
        trm_println("The last adventure of %s was won by " TXT "%s (" TXT "%s).", GAME_NAME,
                    config.winner_name, config.winner_bbs_name);
}

void list_properties()
{
    int named = 0;
    // Counted beforehand, so that an empty town gets a message instead of bare headings and costs
    // no time.
    for (const PropertyRecord& p : property_table)
        named += p.name[0] != 0;
    if (named == 0) {
        trm_println(CC(15) "There are no owned properties in this game.");
        return;
    }
    trm_color(9);
    const ListingScope listing;
    trm_listprintln("  Street and Corner       Property Name");
    trm_listprintln("_____________________  ___________________");
    int lines = 0;
    for (int place = FIRST_PLACE; place <= LAST_PLACE && !list_stop; ++place) {
        const PropertyRecord& p = property_at(place);
        if (!p.name[0]) continue;
        char street[32];
        trm_listprintln(CC(12) "%10s %s  " CC(14) TXT "%s",
                        street_title(place, street, sizeof street), corner_name(place), p.name);
        // Unnamed places were skipped above, so a page is counted in printed rows, not in places.
        if (++lines % LIST_PAGE == 0) trm_pause();
    }
    // Reached also when list_stop cut the listing short: the time is charged either way.
    spend_minutes(15, 5);
}

void move_street()
{
    const int street =
        trm_asknumber(STREETS, 2, CC(12) "Enter street to move to [1-%d]: " CC(14), STREETS);
    if (street == 0) return;
    spend_minutes(5, 2);
    // Arrives at the street's first corner: street 5 becomes place 20.
    current_place = static_cast<std::int16_t>(street * CORNERS);
}

// The most hours a rest may take: what health needs or the day allows, but one at least.
static int rest_limit()
{
    // Hours are rounded up. With 25 health missing, 2 full hours and a remainder make 3; with 130
    // minutes left only 2 fit, so the limit is 2.
    const int missing = MAX_HEALTH - player.health;
    const int needed = missing / HEALTH_PER_HOUR + (missing % HEALTH_PER_HOUR != 0);
    const int available = player.minutes_left / MINUTES_PER_HOUR;
    const int limit = needed < available ? needed : available;
    // With under an hour left one hour is still offered. Resting it from 40 minutes leaves -20,
    // and run_day stops at zero or below.
    return limit < 1 ? 1 : limit;
}

void rest()
{
    // Lowered first, so that the equality test below catches it and rest_limit never sees a
    // negative shortage.
    if (player.health > MAX_HEALTH) player.health = MAX_HEALTH;
    trm_color(15);
    if (player.health == MAX_HEALTH) {
        trm_println("You have perfect health. There is no need to rest.");
        return;
    }
    const int limit = rest_limit();
    const int hours = trm_asknumber(
        limit, 2, CC(12) "Enter number of hours to rest " CC(09) "[%d MAX]" CC(12) ": " CC(14),
        limit);
    if (hours == 0) return;
    trm_println("\n" CC(15) "After that rest you feel very refreshed.");
    player.minutes_left = static_cast<std::int16_t>(player.minutes_left - MINUTES_PER_HOUR * hours);
    heal_player(HEALTH_PER_HOUR * hours);
}

void summary_of_assets()
{
    if (player.property_count == 0) {
        trm_println(CC(15) "You do not own any assets at this time.");
        return;
    }
    trm_color(9);
    trm_println("   Property Name      Size  Ladies  Bar  Lnge Game Slot Stag Rest OTB  Hotl ");
    trm_println("____________________  ____  ______  ____ ____ ____ ____ ____ ____ ____ ____ ");
    // The same cap as in player_net_worth: a larger count in the record must not lead past the
    // property list.
    const int count =
        player.property_count < MAX_PROPERTIES ? player.property_count : MAX_PROPERTIES;
    for (int i = 0; i < count; ++i) {
        const int place = player.properties[i];
        if (!valid_place(place)) continue;  // a stray code in the record names no property to show
        const PropertyRecord& p = property_at(place);
        // Five characters for each attraction and one terminator: 8 * 5 + 1 = 41.
        char                  cells[ATTRACTION_COUNT * 5 + 1];
        // Bit a stands for row a of AttractionTable, so the headings above must keep that order.
        // Each write ends with a terminator that the next cell overwrites; the last one closes the
        // string.
        for (int a = 0; a < ATTRACTION_COUNT; ++a)
            std::snprintf(cells + a * 5, 6, " %c   ",
                          (p.attractions & (1u << a)) ? static_cast<char>(CHECK_MARK) : ' ');
        trm_println(CC(14) TXT "%-20s  " CC(12) "%4d    " CC(13) "%2d    " CC(11) "%s", p.name,
                    p.size, p.lady_count, cells);
    }
}

// Later players go above earlier ones of equal worth; a full table drops its last entry.
static void top_ten_insert(TopEntry* table, int* filled, const PlayerRecord& rec, int number)
{
    const std::int32_t worth = player_net_worth(&rec);
    int                at = 0;
    // Unused entries hold worth 0 and a net worth is never negative, so the search stops at the
    // first unused entry at the latest and the table fills without gaps. Against 900, 500, 300, a
    // worth of 500 stops at index 1.
    while (at < TOP_PLACES && table[at].worth > worth)
        ++at;
    if (at == TOP_PLACES) return;
    // Works from the bottom up, so each entry is copied down before it is overwritten.
    for (int i = TOP_PLACES - 1; i > at; --i)
        table[i] = table[i - 1];
    // The precision stops reading after 19 characters, so a longer name is cut to fit.
    std::snprintf(table[at].name, sizeof table[at].name, "%.*s", TOP_NAME_SIZE - 1, rec.name);
    table[at].worth = worth;
    table[at].number = number;
    if (*filled < TOP_PLACES) ++*filled;
}

// Worths are computed from the properties in memory, so load_properties must have run before this.
int top_ten_rank(TopEntry* table)
{
    for (int i = 0; i < TOP_PLACES; ++i)
        table[i] = TopEntry{};
    int filled = 0;
    if (std::FILE* f = dos_fopen(PLAYER_FILE, "rb")) {
        PlayerRecord rec;
        int          number = 0;
        // Record 0 is the placeholder; a short tail is no record.
        if (std::fread(&rec, sizeof rec, 1, f) == 1)
            while (std::fread(&rec, sizeof rec, 1, f) == 1)
                top_ten_insert(table, &filled, rec, ++number);
        std::fclose(f);
    }
    // Zero when the file cannot be opened or has no record after the placeholder; entries beyond
    // the count stay blank.
    return filled;
}

void top_ten_list()
{
    TopEntry  table[TOP_PLACES];
    const int filled = top_ten_rank(table);
    trm_color(9);
    const ListingScope listing;
    trm_listprintln("    Player Name         Net Worth");
    trm_listprintln("____________________   ___________");
    for (int i = 0; i < filled; ++i)
        trm_listprintln(CC(12) TXT "%-20s   " CC(14) "$%10ld", table[i].name,
                        static_cast<long>(table[i].worth));
    spend_minutes(20, 8);
}
