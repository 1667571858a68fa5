// The street corner: its menu, its description and its key handler.
#include "door/terminal.h"
#include "game/game.h"
#include "game/market.h"
#include "game/town.h"

static void street_show_menu()
{
    list_stop = 0;
    trm_color(9);
    trm_listprintln("          Street Corner Options");
    trm_listprintln("          _____________________");
    trm_listprintln(COLOR(09) "[E] " COLOR(15) "Visit Enreekay     " COLOR(09) "[B] " COLOR(15) "Visit Big Mo");
    trm_listprintln(COLOR(09) "[P] " COLOR(15) "Visit Stiff Pete   " COLOR(09) "[N] " COLOR(15) "Enter Property");
    trm_listprintln(COLOR(09) "[Y] " COLOR(15) "Your Statistics    " COLOR(09) "[X] " COLOR(15) "Examine Player");
    trm_listprintln(COLOR(09) "[S] " COLOR(15) "Summary of Assets  " COLOR(09) "[M] " COLOR(15) "Move Street");
    trm_listprintln(COLOR(09) "[W] " COLOR(15) "Write Message      " COLOR(09) "[L] " COLOR(15) "List Properties");
    trm_listprintln(COLOR(09) "[G] " COLOR(15) "Give to Player     " COLOR(09) "[R] " COLOR(15) "Rest");
    trm_listprintln(COLOR(09) "[C] " COLOR(15) "Champion of Game   " COLOR(09) "[T] " COLOR(15) "Top Ten List");
    trm_color(9);
    trm_listprintln("          _____________________");
    trm_listprintln(COLOR(09) "[I] " COLOR(15) "Information        " COLOR(09) "[O] " COLOR(15) "Online Documentation");
    trm_listprintln(COLOR(09) "[*] " COLOR(15) "Credits            " COLOR(09) "[A] " COLOR(15) "ANSI Toggle");
    trm_listprintln(COLOR(09) "[?] " COLOR(15) "Help               " COLOR(09) "[Q] " COLOR(15) "Quit");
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
