// The street corner: its menu, its description and its key handler.
#include "door/terminal.h"
#include "game/actions.h"
#include "game/game.h"
#include "game/town.h"

static void street_show_menu()
{
    list_stop = 0;
    trm_color(9);
    trm_listprintln("          Street Corner Options");
    trm_listprintln("          _____________________");
    trm_listprintln(CC(09) "[E] " CC(15) "Visit Enreekay     " CC(09) "[B] " CC(15) "Visit Big Mo");
    trm_listprintln(CC(09) "[P] " CC(15) "Visit Stiff Pete   " CC(09) "[N] " CC(15) "Enter Property");
    trm_listprintln(CC(09) "[Y] " CC(15) "Your Statistics    " CC(09) "[X] " CC(15) "Examine Player");
    trm_listprintln(CC(09) "[S] " CC(15) "Summary of Assets  " CC(09) "[M] " CC(15) "Move Street");
    trm_listprintln(CC(09) "[W] " CC(15) "Write Message      " CC(09) "[L] " CC(15) "List Properties");
    trm_listprintln(CC(09) "[G] " CC(15) "Give to Player     " CC(09) "[R] " CC(15) "Rest");
    trm_listprintln(CC(09) "[C] " CC(15) "Champion of Game   " CC(09) "[T] " CC(15) "Top Ten List");
    trm_color(9);
    trm_listprintln("          _____________________");
    trm_listprintln(CC(09) "[I] " CC(15) "Information        " CC(09) "[O] " CC(15) "Online Documentation");
    trm_listprintln(CC(09) "[*] " CC(15) "Credits            " CC(09) "[A] " CC(15) "ANSI Toggle");
    trm_listprintln(CC(09) "[?] " CC(15) "Help               " CC(09) "[Q] " CC(15) "Quit");
    list_stop = 0;
}

static void street_describe()
{
    char street[32];
    trm_color(15);
    trm_println("You are currently on the street corner of %s. There are a total",
                street_title(current_place, street, sizeof street));
    trm_println("of %d streets that intersect QOR Street.", STREETS);
}

// The visits change location at once; every other action gets a blank line after its label.
static void street_label(const char* label, bool blank_line = true)
{
    trm_println("%s", label);
    if (blank_line)
        trm_newline();
}

void street_menu()
{
    switch (trm_hotkey("EBPNYXSMWLGRCTIO*A?Q")) {
    case 'E': street_label("Visit Enreekay", false); go_to_location(LOCATION_ENREEKAY); break;
    case 'B': street_label("Visit Big Mo", false); go_to_location(LOCATION_BIGMO); break;
    case 'P': street_label("Visit Stiff Pete", false); go_to_location(LOCATION_PETE); break;
    case 'N': street_label("Enter Property"); enter_property(); break;
    case 'Y': street_label("Your Statistics"); show_player_statistics(&player); break;
    case 'X': street_label("Examine Player"); examine_player(); break;
    case 'S': street_label("Summary of Assets"); summary_of_assets(); break;
    case 'M': street_label("Move Street"); move_street(); break;
    case 'W': street_label("Write Message"); write_message(); break;
    case 'L': street_label("List Properties"); list_properties(); break;
    case 'G': street_label("Give to Player"); give_to_player(); break;
    case 'R': street_label("Rest"); rest(); break;
    case 'C': street_label("Champion of Game"); champion_of_game(); break;
    case 'T': street_label("Top Ten List"); top_ten_list(); break;
    case 'I': street_label("Information"); street_describe(); break;
    case 'O': street_label("Online Documentation"); show_data_page(2); break;
    case '*': street_label("Credits"); show_credits(); break;
    case 'A': street_label("ANSI Toggle"); toggle_ansi(); break;
    case '?': street_label("Help!"); street_show_menu(); break;
    case 'Q': street_label("Quit"); confirm_quit(); break;
    }
}
