// The player and property statistics screens.
#include "game/stats.h"
#include "door/terminal.h"
#include "game/actions.h"
#include "game/files.h"
#include "game/pete.h"
#include "game/places.h"
#include "game/state.h"
#include "game/valuation.h"

// Prints the statistics screens of a player and of a property. The player screen works from
// whatever record it is given and spends no time; the property screen starts from a place code,
// looks the property up in the table, reads the owner's name from the player file and charges
// minutes at the end. The helpers for owned properties and attractions both keep a flag so that
// the label stands on the first printed line only, with later lines indented to match.
static void player_properties_lines(const PlayerRecord* rec)
{
    const int count = rec->property_count < MAX_PROPERTIES ? rec->property_count : MAX_PROPERTIES;
    bool      first = true;
    for (int i = 0; i < count; ++i) {
        const int place = rec->properties[i];
        if (!valid_place(place)) continue;  // a stray code in a record names no property to show
        char street[32];
        trm_listprint(first ? CC(12) "   Properties: " CC(14) : CC(14) "               ");
        trm_listprintln(TXT "%s (%s %s)", property_at(place).name,
                        street_title(place, street, sizeof street), corner_name(place));
        first = false;
    }
}

void show_player_statistics(const PlayerRecord* rec)
{
    trm_color(9);
    const ListingScope listing;
    trm_listprintln("Player Statistics");
    trm_listprintln("_________________");
    trm_listprintln(CC(12) "         Name: " CC(14) TXT "%s (" TXT "%s) ", rec->name,
                    rec->bbs_name);
    trm_listprintln(CC(12) "  Last Played: " CC(14) "%s", date_text(&rec->last_played));
    trm_listprintln(CC(12) "         Cash: " CC(14) "$%ld", static_cast<long>(rec->cash));
    trm_listprintln(CC(12) "         Debt: " CC(14) "$%ld", static_cast<long>(rec->loan_due));
    trm_listprintln(CC(12) "      Condoms: " CC(14) "%d", rec->condoms);
    trm_listprintln(CC(12) "       Health: " CC(14) "%d%%", rec->health);
    if (rec->clothing_count != 0) {
        // Pieces are bought in table order, so the last one bought is the best: a count of 3 shows
        // entry 2. The cap keeps a damaged count inside the table.
        const int best =
            rec->clothing_count < WARDROBE_PIECES ? rec->clothing_count : WARDROBE_PIECES;
        trm_listprintln(CC(12) "Best Clothing: " CC(14) "%s", WARDROBE_NAMES[best - 1]);
    }
    player_properties_lines(rec);
    trm_listprintln(CC(12) "    Net Worth: " CC(14) "$%ld",
                    static_cast<long>(player_net_worth(rec)));
}

static void attraction_lines(const PropertyRecord& p)
{
    bool first = true;
    for (int i = 0; i < ATTRACTION_COUNT; ++i) {
        // Bit i stands for entry i of the table, so a mask of 5 prints entries 0 and 2.
        if (!(p.attractions & (1u << i))) continue;
        trm_println(first ? CC(12) "Attractions: " CC(14) "%s" : "             " CC(14) "%s",
                    AttractionTable[i].name);
        first = false;
    }
}

void show_property_statistics(int place)
{
    // A bad place code prints nothing and costs no time.
    if (!valid_place(place)) return;
    const PropertyRecord& p = property_at(place);
    char                  street[32];
    trm_color(9);
    trm_println("Property Statistics");
    trm_println("___________________");
    trm_println(CC(12) "       Name: " CC(14) TXT "%s (%s %s)", p.name,
                street_title(place, street, sizeof street), corner_name(place));
    // Owner 0 is no player, and record 0 of the player file is only a placeholder, so it is named
    // here without a read.
    if (p.owner != 0) {
        // Zeroed first, so the name is a terminated string even if the read fills in nothing.
        PlayerRecord owner{};
        read_player(&owner, p.owner, 0, nullptr);
        trm_println(CC(12) "      Owner: " CC(14) TXT "%s", owner.name);
    } else {
        trm_println(CC(12) "      Owner: " CC(14) "Big Mo");
    }
    if (p.size != 0) {
        trm_println(CC(12) "       Size: " CC(14) "%d units", p.size);
        // Attractions are listed only where there is a building.
        attraction_lines(p);
    } else {
        trm_println(CC(12) "       Size: " CC(14) "(Building not yet constructed)");
    }
    trm_println(CC(12) "     Ladies: " CC(14) "%d", p.lady_count);
    trm_println(CC(12) " Min Profit: " CC(14) "$%ld",
                static_cast<long>(property_min_profit(place)));
    trm_println(CC(12) "Total Value: " CC(14) "$%ld", static_cast<long>(property_value(place)));
    spend_minutes(10, 2);
}
