// Big Mo's: buying and selling property, the price table, loans.
#include "game/bigmo.h"
#include <cstdio>
#include <cstring>
#include "door/terminal.h"
#include "game/actions.h"
#include "game/entry.h"
#include "game/files.h"
#include "game/location.h"
#include "game/menu.h"
#include "game/pickers.h"
#include "game/places.h"
#include "game/state.h"
#include "game/stats.h"
#include "game/town.h"
#include "game/valuation.h"
#include "game/visit.h"
#include "util/util.h"

// Runs the desk where the player buys and sells property, looks up prices and borrows money.
// bigmo_menu hands BIGMO_ACTIONS to run_menu, and the actions work on the shared player record and
// the property table. Ownership is kept in two places, the player's list and the owner number in
// the property record, so player_add_property and player_remove_property change both together.
// Buying, selling and borrowing make their tests first, then ask for consent, and only then touch
// cash, minutes or ownership.
const char* street_title(int place, char* out, std::size_t size)
{
    // The name is copied first, so the change of case works on the caller's buffer and not on the
    // text street_name returned.
    std::snprintf(out, size, "%s", street_name(place));
    return utl_namecase(out);
}

// MAX_PROPERTIES can stand for "gave up" because a valid index is always below it. Callers must
// test for it before they index player.properties.
int pick_own_index()
{
    // The record is packed, so the picker gets an aligned copy of the list.
    std::int16_t places[MAX_PROPERTIES];
    std::memcpy(places, player.properties, sizeof places);
    int count = player.property_count < MAX_PROPERTIES ? player.property_count : MAX_PROPERTIES;
    int index = pick_property(count, places);
    // A slot with a bad place code counts as giving up too, so callers may pass the chosen place
    // to property_at without a test of their own.
    if (index < 0 || index >= count || !valid_place(places[index])) return MAX_PROPERTIES;
    return index;
}

// The number must be that of the player in rec, since it becomes the owner mark. A full list or a
// bad place is ignored without any sign to the caller, and nothing is saved to file here.
void player_add_property(PlayerRecord* rec, int number, int place)
{
    if (rec->property_count >= MAX_PROPERTIES || !valid_place(place)) return;
    // The old count is the first free slot: with 3 properties the place goes into slot 3 and the
    // count becomes 4.
    rec->properties[rec->property_count++] = static_cast<std::int16_t>(place);
    property_at(place).owner = static_cast<std::int16_t>(number);
}

// Closes the gap so that the list stays dense and in order: removing index 0 from 12, 40, 7 leaves
// 40, 7, 0 and a count of 2.
void player_remove_property(PlayerRecord* rec, int index)
{
    // A count larger than the array is cut down first, which keeps the shift below inside the
    // list.
    int count = rec->property_count;
    if (count > MAX_PROPERTIES) count = MAX_PROPERTIES;
    if (index < 0 || index >= count) return;
    // A bad code has no table entry to release, but it is still taken off the list.
    if (valid_place(rec->properties[index])) property_at(rec->properties[index]).owner = 0;
    for (int i = index; i + 1 < count; ++i)
        rec->properties[i] = rec->properties[i + 1];
    // Without this the last place would stand in the list twice, once in its old slot.
    rec->properties[count - 1] = 0;
    rec->property_count = static_cast<std::uint8_t>(count - 1);
}

// Asks for a name no other property bears; the answer is stored in name case.
static void name_new_property(PropertyRecord& p)
{
    // The same size as the field, because the whole buffer is copied into the record at the end.
    char name[sizeof p.name] = "";
    trm_newline();
    // There is no way to give up here: an empty answer, a forbidden word and a name in use all
    // lead back to the prompt.
    while (!name[0]) {
        trm_print(CC(12) "Enter name for property: ");
        trm_getline(name, sizeof name, 14, LINE_NAME);
        check_name_words(name);
        // check_name_words empties a refused name. The test for empty text must come first, since
        // an empty text would match any property that has no name yet.
        if (name[0] && property_name_in_use(name)) {
            trm_println("\n" CC(15) "Name in use, please select another.\n");
            name[0] = 0;
        }
    }
    // The case changes only now because check_name_words looks for its words in capitals.
    utl_namecase(name);
    std::memcpy(p.name, name, sizeof p.name);
}

// The price is worked out once, so the sum shown, tested and charged is the same. A property that
// was sold keeps its name, and its next buyer is not asked for one.
static void buy_property()
{
    trm_color(15);
    // This must be tested before any money moves: player_add_property does nothing on a full list,
    // and the price would be paid for nothing.
    if (player.property_count >= MAX_PROPERTIES) {
        trm_println("You can only own %d properties.", MAX_PROPERTIES);
        return;
    }
    trm_println(CC(15) "Select street and corner of property to purchase.\n");
    int place = pick_corner();
    if (!valid_place(place)) return;
    trm_newline();
    PropertyRecord& p = property_at(place);
    std::int32_t    price = property_value(place);
    if (p.owner != 0) {
        trm_println("Sorry that property is already owned.");
        return;
    }
    if (price > player.cash) {
        trm_println("You don't have enough cash to purchase that property.");
        return;
    }
    if (p.name[0]) {
        show_property_statistics(place);
        trm_newline();
    } else {
        char street[32];
        trm_println(CC(15) "The price of the property on the %s corner of %s is $%ld.\n",
                    corner_name(place), street_title(place, street, sizeof street), (long)price);
    }
    if (!trm_ask("Do you wish to purchase?")) return;
    // Naming comes before payment, so cash and ownership are untouched until a name has been
    // accepted.
    if (!p.name[0]) name_new_property(p);
    player.cash -= price;
    player_add_property(&player, player_number, place);
    spend_minutes(50, 10);
    confirm_step("\n" CC(15) "You now own the property.");
}

// Works with the list index throughout, because player_remove_property needs the slot and not the
// place. The offer is fetched once and paid as quoted.
static void sell_property()
{
    trm_color(15);
    if (player.property_count == 0) {
        trm_println("You do not have any properties to sell.");
        return;
    }
    int index = pick_own_index();
    if (index == MAX_PROPERTIES) return;
    trm_newline();
    int          place = player.properties[index];
    std::int32_t offer = sale_offer(place);
    trm_println(CC(15) "Big Mo offers you $%ld for the property.\n", (long)offer);
    if (!trm_ask("Do you wish to sell " TXT "%s?", property_at(place).name)) return;
    spend_minutes(50, 10);
    add_cash(player, offer);
    player_remove_property(&player, index);
}

static void show_price_row(int street)
{
    char name[32];
    trm_listprint(CC(02) "%10s   ", street_title(street * 4, name, sizeof name));
    for (int corner = 0; corner < 4; ++corner) {
        // A place code is the street times 4 plus the corner, so street 5 covers places 20 to 23.
        int  place = street * 4 + corner;
        bool owned = property_at(place).owner != 0;
        // Owned corners are all colour 7, while free ones take 11 to 14 by column.
        trm_color(owned ? 7 : 11 + corner);
        trm_listprint("$%8ld", (long)property_value(place));
        trm_listprint(owned ? "*  " : "   ");
    }
    // trm_newline is not one of the listing calls, so the stop is tested here by hand.
    if (!list_stop) trm_newline();
}

static void show_property_prices()
{
    const ListingScope listing;
    trm_color(9);
    trm_listprintln("  Street     North West  North East  South West  South East");
    trm_listprintln("___________  __________  __________  __________  __________");
    for (int street = 1; street <= STREETS; ++street) {
        show_price_row(street);
        // Twenty rows fit a 25-line screen with the heading.
        if (street % 20 == 0) trm_pause();
    }
}

// Allows one loan at a time, with the interest put into the debt at once: $1,200 at 10 percent is
// 12 hundreds times 110, so $1,320 falls due while $1,200 is paid out.
static void get_loan()
{
    trm_color(15);
    if (player.loan_due != 0) {
        trm_println("You already have a loan.");
        return;
    }
    // The rate doubles as the credit mark: 0 means no loan at all, not a loan free of interest.
    if (player.loan_rate == 0) {
        trm_println("Big Mo considers you a credit risk and will not give you a loan.");
        return;
    }
    std::int32_t limit = loan_limit(&player);
    if (limit <= 0) {
        trm_println("You are worth nothing, so Big Mo will not give you a loan.");
        return;
    }
    trm_println("Big Mo says, \"I will loan you up to $%ld at %d%%. I expect full", (long)limit,
                player.loan_rate);
    trm_println("repayment in %d days.\"\n", LOAN_DAYS);
    const std::int32_t amount = trm_asknumber(
        limit, 8, CC(12) "Enter amount for loan " CC(09) "[$%ld MAX]" CC(12) ": " CC(14),
        (long)limit);
    if (amount <= 0) return;
    // Only whole hundreds are repaid, each with its interest.
    std::int32_t due = amount / 100 * (100 + player.loan_rate);
    // Under $100 nothing would be repaid: such an amount is giving up, not free money.
    if (due == 0) return;
    // The date is needed before the question because it is part of the terms; the player record
    // changes only after a yes.
    Date due_date{};
    utl_adddays(&today, &due_date, LOAN_DAYS);
    trm_println("\n" CC(15) "Big Mo will expect $%ld on %s.\n", (long)due, date_text(&due_date));
    if (!trm_ask("Do you agree to these terms?")) return;
    add_cash(player, amount);
    // A debt other than 0 is also what marks a loan as open, both for the refusal above and for
    // show_loan_statistics.
    player.loan_due = due;
    player.loan_due_date = due_date;
    spend_minutes(30, 10);
    confirm_step(CC(15) "\nBig Mo smiles and says, \"I expect prompt repayment.\"");
}

static void show_loan_statistics()
{
    if (player.loan_due == 0) {
        trm_println(CC(15) "You do not currently have a loan.");
        return;
    }
    trm_color(9);
    const ListingScope listing;
    trm_listprintln("Loan Statistics");
    trm_listprintln("_______________");
    trm_listprintln(CC(12) "Amount Due: " CC(14) "$%ld", (long)player.loan_due);
    trm_listprintln(CC(12) "  Date Due: " CC(14) "%s", date_text(&player.loan_due_date));
    // This is the player's rate as it stands now; get_loan stores no separate rate with the loan.
    trm_listprintln(CC(12) "      Rate: " CC(14) "%d%%", player.loan_rate);
}

// The menu screen; its rows and actions follow in BIGMO_ACTIONS.
static void bigmo_show_menu()
{
    // This text is not built from BIGMO_ACTIONS, so a key added or changed there must be changed
    // here as well.
    trm_color(14);
    const ListingScope listing;
    trm_listprintln("              Big Mo's Options");
    trm_listprintln("              ________________");
    trm_listprintln(
        CC(14) "[E] " CC(15) "Visit Enreekay      " CC(14) "[R] " CC(15) "Return to Streets");
    trm_listprintln(
        CC(14) "[P] " CC(15) "Visit Stiff Pete    " CC(14) "[T] " CC(15) "Talk with Big Mo");
    trm_listprintln(
        CC(14) "[B] " CC(15) "Buy Property        " CC(14) "[S] " CC(15) "Sell Property");
    trm_listprintln(CC(14) "[$] " CC(15) "Property Prices     " CC(14) "[G] " CC(15) "Get Loan");
    trm_listprintln(CC(14) "[L] " CC(15) "Loan Statistics");
    trm_color(14);
    trm_listprintln("              ________________");
    trm_listprintln(
        CC(14) "[I] " CC(15) "Information         " CC(14) "[O] " CC(15) "Online Documentation");
    trm_listprintln(CC(14) "[*] " CC(15) "Credits             " CC(14) "[A] " CC(15) "ANSI Toggle");
    trm_listprintln(CC(14) "[?] " CC(15) "Help                " CC(14) "[Q] " CC(15) "Quit");
}

// The walks change location at once; every other action gets a blank line after its label.
constexpr MenuAction BIGMO_ACTIONS[] = {
    {'E', "Visit Enreekay", false, [] { move_to(LOCATION_ENREEKAY); }, WALK},
    {'R', "Return to Streets", false, [] { move_to(LOCATION_STREET); }, WALK},
    {'P', "Visit Stiff Pete", false, [] { move_to(LOCATION_PETE); }, WALK},
    {'T', "Talk with Big Mo", true, [] { show_data_page(6); }},  // the page charges its talk
    {'B', "Buy Property", true, buy_property},
    {'S', "Sell Property", true, sell_property},
    {'$', "Property Prices", true, show_property_prices, {15, 2}},
    {'G', "Get Loan", true, get_loan},
    {'L', "Loan Statistics", true, show_loan_statistics},
    {'I', "Information", true, [] { show_data_page(3); }},
    {'O', "Online Documentation", true, [] { show_data_page(2); }},
    {'*', "Credits", true, show_credits},
    {'A', "ANSI Toggle", true, toggle_ansi},
    {'?', "Help!", true, bigmo_show_menu},
    {'Q', "Quit", true, confirm_quit},
};

void bigmo_menu() { run_menu(BIGMO_ACTIONS); }
