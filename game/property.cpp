// Inside a property: the owner's and the visitor's options.
#include <cstring>
#include "door/terminal.h"
#include "game/actions.h"
#include "game/entry.h"
#include "game/ladies.h"
#include "game/location.h"
#include "game/menu.h"
#include "game/places.h"
#include "game/state.h"
#include "game/stats.h"
#include "util/util.h"

// Runs the menu of the property the player stands in. property_menu checks current_place and hands
// PROPERTY_ACTIONS to run_menu; the actions then fetch the record through here(), which relies on
// that check. The owner's rows carry owned_here as their condition, and property_show_menu prints
// them under the same test, so a change to an owner's option has to be made in both the table and
// the screen.
static bool owned_with_building(const PropertyRecord& p)
{
    return p.owner == player_number && p.size != 0;
}

static void describe_property(const PropertyRecord& p)
{
    char street[32];
    trm_color(15);
    trm_println("You are currently at " TXT "%s on the %s corner of", p.name,
                corner_name(current_place));
    // street_title writes into the buffer passed to it, so the array has to live until the print
    // is done.
    trm_print("%s. ", street_title(current_place, street, sizeof street));
    if (p.size == 0) trm_print("Construction of the building here has not yet begun.");
    trm_newline();
}

static void change_property_name(PropertyRecord& p)
{
    // A refusal leaves before the name is touched or time is spent.
    if (!trm_ask("Are you sure you want to change the property name?")) return;
    trm_newline();
    // The buffer has exactly the size of the record's field, which lets the copy below take it
    // whole, terminator included.
    char name[sizeof p.name] = "";
    // The test runs after the word check and the recasing, so a name that is empty by then is
    // asked for again. Once the caller has agreed, the loop ends only with a name.
    while (!name[0]) {
        trm_print(CC(12) "Enter new name for property: ");
        trm_getline(name, sizeof name, 14, LINE_NAME);
        check_name_words(name);
        utl_namecase(name);
    }
    std::memcpy(p.name, name, sizeof p.name);
    // Time is charged only when the new name has been stored.
    spend_minutes(15, 5);
}

static void show_lady_statistics(const PropertyRecord& p)
{
    if (p.lady_count == 0) {
        trm_println(CC(15) "No ladies work at this establishment.");
        return;
    }
    trm_color(9);
    trm_println("   Lady Name        Rate         Time       Protection   Loyalty");
    trm_println("_______________  ___________  ____________  ___________  _______");
    // Both limits are needed: lady_count is a stored byte and could exceed the ten entries of the
    // array.
    for (int i = 0; i < p.lady_count && i < MAX_LADIES; ++i) {
        const LadyEntry& lady = p.ladies[i];
        // The field widths follow the underlines of the heading: the dollar sign, five digits and
        // "/hour" fill the eleven columns under Rate. Five digits are enough for the largest
        // 16-bit rate, 65535.
        trm_println(CC(02) TXT "%-15s  " CC(11) "$%5d/hour  " CC(12) "%2d hours/day  " CC(
                        13) "%3d Condoms    " CC(14) "%3d%%",
                    lady_name(lady), lady.rate, lady.hours, lady.condoms, lady.loyalty);
    }
}

// The property the player stands in; property_menu has made sure there is one.
static PropertyRecord& here() { return property_at(current_place); }

// Land without a building does not count, so its owner gets none of the owner's actions.
static bool owned_here() { return owned_with_building(here()); }
// Only the owner is compared, so a property of Big Mo, owner 0, counts as visited too.
static bool visiting_here() { return here().owner != player_number; }

// The menu screen; its rows and actions follow in PROPERTY_ACTIONS.
static void property_show_menu(const PropertyRecord& p)
{
    trm_color(12);
    const ListingScope listing;
    trm_listprintln("              Property Options");
    trm_listprintln("              ________________");
    trm_listprintln(
        CC(12) "[R] " CC(15) "Return to Streets   " CC(12) "[S] " CC(15) "Property Statistics");
    if (owned_with_building(p)) {
        trm_listprintln(
            CC(12) "[C] " CC(15) "Change Name         " CC(12) "[L] " CC(15) "Lady Statistics ");
        trm_listprintln(
            CC(12) "[T] " CC(15) "Talk to Ladies      " CC(12) "[F] " CC(15) "Fire Lady");
        trm_listprintln(CC(12) "[G] " CC(15) "Give Condoms");
    }
    // On the player's own land with no building, neither this row nor the owner's rows are shown.
    if (p.size != 0 && p.owner != player_number) trm_listprintln(CC(12) "[H] " CC(15) "Hire Agent");
    trm_listprintln(CC(12) "              ________________");
    trm_listprintln(
        CC(12) "[I] " CC(15) "Information         " CC(12) "[O] " CC(15) "Online Documentation");
    trm_listprintln(CC(12) "[*] " CC(15) "Credits             " CC(12) "[A] " CC(15) "ANSI Toggle");
    trm_listprintln(CC(12) "[?] " CC(15) "Help                " CC(12) "[Q] " CC(15) "Quit");
}

// Return changes location at once; every other action gets a blank line after its label.
constexpr MenuAction PROPERTY_ACTIONS[] = {
    {'R', "Return to Streets", false, [] { move_to(LOCATION_STREET); }, WALK},
    {'S', "Property Statistics", true, [] { show_property_statistics(current_place); }},
    {'C', "Change Name", true, [] { change_property_name(here()); }, FREE, owned_here},
    {'L', "Lady Statistics", true, [] { show_lady_statistics(here()); }, FREE, owned_here},
    {'T', "Talk to Ladies", true, talk_to_ladies, FREE, owned_here},
    {'F', "Fire Lady", true, fire_lady, FREE, owned_here},
    {'G', "Give Condoms", true, give_condoms, FREE, owned_here},
    {'H', "Hire Agent", true, hire_agent, FREE, visiting_here},
    {'I', "Information", true, [] { describe_property(here()); }},
    {'O', "Online Documentation", true, [] { show_data_page(2); }},
    {'*', "Credits", true, show_credits},
    {'A', "ANSI Toggle", true, toggle_ansi},
    {'?', "Help!", true, [] { property_show_menu(here()); }},
    {'Q', "Quit", true, confirm_quit},
};

void property_menu()
{
    // This must come before run_menu, because property_at subtracts FIRST_PLACE without a range
    // check: place 0 would index entry -4 of the table.
    if (!valid_place(current_place)) {
        // A stored place outside the town: the player stands on the street instead.
        current_location = LOCATION_STREET;
        return;
    }
    run_menu(PROPERTY_ACTIONS);
}
