// The street corner: its menu, its description and its key handler.
#include "door/terminal.h"
#include "game/actions.h"
#include "game/gifts.h"
#include "game/league.h"
#include "game/location.h"
#include "game/menu.h"
#include "game/state.h"
#include "game/stats.h"
#include "game/street_actions.h"
#include "game/town.h"

// Runs the street corner. street_menu hands STREET_ACTIONS to run_menu, and each row there joins a
// key and its label to the function that does the work. The shop visits change the location
// through move_to, while the other rows call functions from here or from the included headers.
// street_show_menu, itself the action of the ? key, prints the same choices from its own text, so
// a key added, moved or dropped must be changed in both places.
static void street_describe()
{
    char street[32];
    trm_color(15);
    trm_println("You are currently on the street corner of %s. There are a total",
                street_title(current_place, street, sizeof street));
    trm_println("of %d streets that intersect QOR Street.", STREETS);
}

// The menu screen; its rows and actions follow in STREET_ACTIONS.
static void street_show_menu()
{
    // Lives until the function returns, so every row below, the conditional one included, is
    // printed while it exists.
    const ListingScope listing;
    trm_color(9);
    trm_listprintln("          Street Corner Options");
    trm_listprintln("          _____________________");
    // Two choices share each row, and the left label is padded with spaces to keep the right
    // column straight; a longer label needs its padding cut by as much.
    trm_listprintln(CC(09) "[E] " CC(15) "Visit Enreekay     " CC(09) "[B] " CC(15) "Visit Big Mo");
    trm_listprintln(
        CC(09) "[P] " CC(15) "Visit Stiff Pete   " CC(09) "[N] " CC(15) "Enter Property");
    trm_listprintln(
        CC(09) "[Y] " CC(15) "Your Statistics    " CC(09) "[X] " CC(15) "Examine Player");
    trm_listprintln(CC(09) "[S] " CC(15) "Summary of Assets  " CC(09) "[M] " CC(15) "Move Street");
    trm_listprintln(
        CC(09) "[W] " CC(15) "Write Message      " CC(09) "[L] " CC(15) "List Properties");
    trm_listprintln(CC(09) "[G] " CC(15) "Give to Player     " CC(09) "[R] " CC(15) "Rest");
    trm_listprintln(CC(09) "[C] " CC(15) "Champion of Game   " CC(09) "[T] " CC(15) "Top Ten List");
    // The V row of STREET_ACTIONS names the same function, so the printed line and the key depend
    // on one condition. Changing the test here alone would let them disagree.
    if (league_key_offered()) trm_listprintln(CC(09) "[V] " CC(15) "League Standings");
    trm_color(9);
    trm_listprintln("          _____________________");
    trm_listprintln(
        CC(09) "[I] " CC(15) "Information        " CC(09) "[O] " CC(15) "Online Documentation");
    trm_listprintln(CC(09) "[*] " CC(15) "Credits            " CC(09) "[A] " CC(15) "ANSI Toggle");
    trm_listprintln(CC(09) "[?] " CC(15) "Help               " CC(09) "[Q] " CC(15) "Quit");
}

// The visits change location at once; every other action gets a blank line after its label.
constexpr MenuAction STREET_ACTIONS[] = {
    {'E', "Visit Enreekay", false, [] { move_to(LOCATION_ENREEKAY); }, WALK},
    {'B', "Visit Big Mo", false, [] { move_to(LOCATION_BIGMO); }, WALK},
    {'P', "Visit Stiff Pete", false, [] { move_to(LOCATION_PETE); }, WALK},
    {'N', "Enter Property", true, enter_property},
    {'Y', "Your Statistics", true, [] { show_player_statistics(&player); }},
    {'X', "Examine Player", true, examine_player},
    {'S', "Summary of Assets", true, summary_of_assets},
    {'M', "Move Street", true, move_street},
    {'W', "Write Message", true, write_message},
    {'L', "List Properties", true, list_properties},
    {'G', "Give to Player", true, give_to_player},
    {'R', "Rest", true, rest},
    {'C', "Champion of Game", true, champion_of_game},
    {'T', "Top Ten List", true, top_ten_list},
    {'V', "League Standings", true, league_standings, FREE, league_key_offered},
    {'I', "Information", true, street_describe},
    {'O', "Online Documentation", true, [] { show_data_page(2); }},
    {'*', "Credits", true, show_credits},
    {'A', "ANSI Toggle", true, toggle_ansi},
    {'?', "Help!", true, street_show_menu},
    {'Q', "Quit", true, confirm_quit},
};

// The table goes in as a whole array with no separate count, so a new row in it needs no change
// here.
void street_menu() { run_menu(STREET_ACTIONS); }
