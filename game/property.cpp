// Inside a property: the owner's and the visitor's options.
#include <cstring>
#include "door/terminal.h"
#include "game/actions.h"
#include "game/game.h"
#include "util/util.h"

static bool owned_with_building(const PropertyRecord& p)
{
    return p.owner == player_number && p.size != 0;
}

static void property_show_menu(const PropertyRecord& p)
{
    trm_color(12);
    list_stop = 0;
    trm_listprintln("              Property Options");
    trm_listprintln("              ________________");
    trm_listprintln(CC(12) "[R] " CC(15) "Return to Streets   " CC(12) "[S] " CC(15) "Property Statistics");
    if (owned_with_building(p)) {
        trm_listprintln(CC(12) "[C] " CC(15) "Change Name         " CC(12) "[L] " CC(15) "Lady Statistics ");
        trm_listprintln(CC(12) "[T] " CC(15) "Talk to Ladies      " CC(12) "[F] " CC(15) "Fire Lady");
        trm_listprintln(CC(12) "[G] " CC(15) "Give Condoms");
    }
    if (p.size != 0 && p.owner != player_number)
        trm_listprintln(CC(12) "[H] " CC(15) "Hire Agent");
    trm_listprintln(CC(12) "              ________________");
    trm_listprintln(CC(12) "[I] " CC(15) "Information         " CC(12) "[O] " CC(15) "Online Documentation");
    trm_listprintln(CC(12) "[*] " CC(15) "Credits             " CC(12) "[A] " CC(15) "ANSI Toggle");
    trm_listprintln(CC(12) "[?] " CC(15) "Help                " CC(12) "[Q] " CC(15) "Quit");
    list_stop = 0;
}

static void describe_property(const PropertyRecord& p)
{
    char street[32];
    trm_color(15);
    trm_println("You are currently at %s on the %s corner of", p.name, corner_name(current_place));
    trm_print("%s. ", street_title(current_place, street, sizeof street));
    if (p.size == 0)
        trm_print("Construction of the building here has not yet begun.");
    trm_newline();
}

static void change_property_name(PropertyRecord& p)
{
    if (!trm_ask("Are you sure you want to change the property name?"))
        return;
    trm_newline();
    char name[sizeof p.name] = "";
    while (!name[0]) {
        trm_print(CC(12) "Enter new name for property: ");
        trm_getline(name, sizeof name, 14, LINE_NAME);
        check_name_words(name);
        utl_namecase(name);
    }
    std::memcpy(p.name, name, sizeof p.name);
    properties_changed = 1;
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
    for (int i = 0; i < p.lady_count && i < MAX_LADIES; ++i) {
        const LadyEntry& lady = p.ladies[i];
        trm_println(CC(02) "%-15s  " CC(11) "$%5d/hour  " CC(12) "%2d hours/day  " CC(13)
                    "%3d Condoms    " CC(14) "%3d%%",
                    lady_name(lady), lady.rate, lady.hours, lady.condoms, lady.loyalty);
    }
}

void property_menu()
{
    if (!valid_place(current_place)) {
        // A stored place outside the town: the player stands on the street instead.
        current_location = LOCATION_STREET;
        return;
    }
    PropertyRecord& p = property_at(current_place);
    char keys[16] = "RSIO*A?Q";
    if (owned_with_building(p))
        std::strcat(keys, "CLTFG");
    else if (p.owner != player_number)
        std::strcat(keys, "H");

    switch (trm_hotkey(keys)) {
    case 'R': trm_println("Return to Streets"); go_to_location(LOCATION_STREET); break;
    case 'S': trm_println("Property Statistics"); trm_newline(); show_property_statistics(current_place); break;
    case 'C': trm_println("Change Name"); trm_newline(); change_property_name(p); break;
    case 'L': trm_println("Lady Statistics"); trm_newline(); show_lady_statistics(p); break;
    case 'T': trm_println("Talk to Ladies"); trm_newline(); talk_to_ladies(); break;
    case 'F': trm_println("Fire Lady"); trm_newline(); fire_lady(); break;
    case 'G': trm_println("Give Condoms"); trm_newline(); give_condoms(); break;
    case 'H': trm_println("Hire Agent"); trm_newline(); hire_agent(); break;
    case 'I': trm_println("Information"); trm_newline(); describe_property(p); break;
    case 'O': trm_println("Online Documentation"); trm_newline(); show_data_page(2); break;
    case '*': trm_println("Credits"); trm_newline(); show_credits(); break;
    case 'A': trm_println("ANSI Toggle"); trm_newline(); toggle_ansi(); break;
    case '?': trm_println("Help!"); trm_newline(); property_show_menu(p); break;
    case 'Q': trm_println("Quit"); trm_newline(); confirm_quit(); break;
    }
}
