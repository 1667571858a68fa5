// Stiff Pete's: the wardrobe, condoms, and the arson report.
#include "game/pete.h"
#include <cstdint>
#include "door/terminal.h"
#include "game/actions.h"
#include "game/files.h"
#include "game/location.h"
#include "game/menu.h"
#include "game/pickers.h"
#include "game/state.h"
#include "game/visit.h"

// Runs the menu of one location: pete_menu hands the table of keys and actions to run_menu, and
// the chosen action works on the shared player record. Purchases make all their checks before they
// touch cash or stock, and change the record in memory only; the beating of an accused player
// writes that other record itself. The order of these names matters: clothing_count is both how
// many pieces a player owns and the index of the next one, so moving a name changes what players
// already own.
const char* const WARDROBE_NAMES[WARDROBE_PIECES] = {
    "Pink Button Shirt",     "Black Pants", "Silver Tie",
    "White Tassel Shoes",    "Gold Ring",   "Cigar",
    "Panama Jack Hat",       "Gold Chain",  "Pink Pinstriped Sportscoat",
    "Pimpvision Sunglasses",
};

constexpr std::int32_t WARDROBE_BASE_PRICE = 5000;  // piece n costs this times n squared
constexpr std::int32_t CONDOM_PRICE = 10;
constexpr int          MAX_CONDOMS = 1000;  // a purchase never takes the stock above this
constexpr int WARDROBE_HEALTH = 5;          // each new piece makes the player feel this much better
constexpr int ARSON_PROTECTION = 30;        // an accused escapes draws up to this, plus per piece:
constexpr int PROTECTION_PER_PIECE = 5;
constexpr int LEAST_HEALTH_AFTER_BEATING = 5;

// Piece numbers start at 1: the first costs 5,000, the third 45,000 and the tenth 500,000, well
// within 32 bits.
std::int32_t wardrobe_price(int piece) { return WARDROBE_BASE_PRICE * piece * piece; }

static void prices_of_clothes()
{
    // Named so that it lives until the routine returns; an unnamed temporary would be gone before
    // the first row.
    const ListingScope listing;
    trm_color(9);
    trm_println("            Name               Price");
    trm_println("___________________________  ___________");
    for (int piece = 1; piece <= WARDROBE_PIECES; ++piece)
        trm_listprintln(CC(12) "%-27s   " CC(14) "$%8ld", WARDROBE_NAMES[piece - 1],
                        static_cast<long>(wardrobe_price(piece)));
}

static void new_wardrobe_piece()
{
    trm_color(15);
    // Has to come before the lookup below: with all ten pieces owned, the next index would lie
    // past the end of the table.
    if (player.clothing_count >= WARDROBE_PIECES) {
        trm_println("You already own everything Stiff Pete has too offer.");
        return;
    }
    // A player with 3 pieces is offered piece 4, the White Tassel Shoes at index 3, for $80,000.
    // Cash equal to the price is enough.
    const int          piece = player.clothing_count + 1;
    const char*        name = WARDROBE_NAMES[piece - 1];
    const std::int32_t price = wardrobe_price(piece);
    if (price > player.cash) {
        trm_println("You can not afford anything that Stiff Pete has to offer.");
        return;
    }
    trm_println("Stiff Pete offers you a %s. It costs $%ld.\n", name, static_cast<long>(price));
    if (!trm_ask("Do you wish to purchase it?")) return;
    player.cash -= price;
    player.clothing_count = static_cast<std::uint8_t>(piece);
    spend_minutes(40, 10);
    heal_player(WARDROBE_HEALTH);
    confirm_step("\n" CC(15) "You feel better and much safer now that you own the %s.", name);
}

// The most condoms the player may buy now: room left in the stock, then what the cash pays.
static long condom_limit()
{
    // With 950 in stock and $300, the room of 50 would cost $500, so the cash decides and the
    // limit is 30. purchase_condoms has by then turned away a full stock and less than the price
    // of one, which keeps the result at 1 or more.
    long limit = MAX_CONDOMS - player.condoms;
    if (limit * CONDOM_PRICE > player.cash) limit = player.cash / CONDOM_PRICE;
    return limit;
}

static void purchase_condoms()
{
    trm_color(15);
    if (player.cash < CONDOM_PRICE) {
        trm_println("You can not afford any condoms.");
        return;
    }
    if (player.condoms >= MAX_CONDOMS) {
        trm_println("You have plenty of condoms already.");
        return;
    }
    trm_println("Each condom costs $%ld.\n", static_cast<long>(CONDOM_PRICE));
    const long         limit = condom_limit();
    // The answer is taken to lie between 0 and limit; the stock and cash lines below do not test
    // it again.
    const std::int32_t count = trm_asknumber(
        limit, 4,
        CC(12) "Enter number of condoms to purchase " CC(09) "[%ld MAX]" CC(12) ": " CC(14), limit);
    // Buying none costs no time either.
    if (count == 0) return;
    player.condoms = static_cast<std::uint16_t>(player.condoms + count);
    player.cash -= count * CONDOM_PRICE;
    spend_minutes(15, 6);
}

// Pete beats the accused unless the wardrobe protects him; the accused is not told.
static void punish_accused(PlayerRecord& accused, int number)
{
    // Runs from 30 without clothes to 80 with all ten pieces. At 4 pieces it is 50: a draw of 50
    // still escapes, 51 does not.
    const int protection = ARSON_PROTECTION + PROTECTION_PER_PIECE * accused.clothing_count;
    if (rnd(100) <= protection) return;
    // Worked out as int and raised to the floor before it is narrowed to 8 bits: from 8, even the
    // smallest loss of 6 gives 2, which is stored as 5.
    int health = accused.health - (6 + rnd(4));
    if (health < LEAST_HEALTH_AFTER_BEATING) health = LEAST_HEALTH_AFTER_BEATING;
    accused.health = static_cast<std::int8_t>(health);
    write_player(&accused, number);
}

static void hire_stiff_pete()
{
    trm_color(15);
    trm_println("You walk up to Stiff Pete and tell him that " CC(12) "Flaming Sheinen's" CC(
        15) " was destroyed");
    trm_println("by arson instead of an accident with a Flame Burger. He axiously awaits to");
    trm_println("hear who you say caused the fire.");
    PlayerRecord accused{};
    const int    number = pick_player(&accused);
    // Naming nobody ends the visit to Pete without spending time.
    if (!number) return;
    punish_accused(accused, number);
    spend_minutes(60, 10);
    // Shown whether or not the accused escaped, so the player does not learn the outcome.
    confirm_step(CC(15) "\nStiff Pete says, \"I will make sure that he pays for this!\"");
}

// The menu screen; its rows and actions follow in PETE_ACTIONS.
static void pete_show_menu()
{
    trm_color(13);
    const ListingScope listing;
    trm_listprintln("          Stiff Pete's Options");
    trm_listprintln("          ____________________");
    trm_listprintln(
        CC(13) "[E] " CC(15) "Visit Enreekay      " CC(13) "[B] " CC(15) "Visit Big Mo");
    trm_listprintln(
        CC(13) "[R] " CC(15) "Return to Streets   " CC(13) "[T] " CC(15) "Talk with Stiff Pete");
    trm_listprintln(
        CC(13) "[P] " CC(15) "Purchase Condoms    " CC(13) "[N] " CC(15) "New Wardrobe Piece");
    trm_listprintln(
        CC(13) "[$] " CC(15) "Prices of Clothes   " CC(13) "[H] " CC(15) "Hire Stiff Pete");
    // The row above ends in color 15, and the underline carries no color code of its own.
    trm_color(13);
    trm_listprintln("          ____________________");
    trm_listprintln(
        CC(13) "[I] " CC(15) "Information         " CC(13) "[O] " CC(15) "Online Documentation");
    trm_listprintln(CC(13) "[*] " CC(15) "Credits             " CC(13) "[A] " CC(15) "ANSI Toggle");
    trm_listprintln(CC(13) "[?] " CC(15) "Help                " CC(13) "[Q] " CC(15) "Quit");
}

// The walks change location at once; every other action gets a blank line after its label.
constexpr MenuAction PETE_ACTIONS[] = {
    {'E', "Visit Enreekay", false, [] { move_to(LOCATION_ENREEKAY); }, WALK},
    {'B', "Visit Big Mo", false, [] { move_to(LOCATION_BIGMO); }, WALK},
    {'R', "Return to Streets", false, [] { move_to(LOCATION_STREET); }, WALK},
    {'T', "Talk to Stiff Pete", true, [] { show_data_page(8); }},  // the page charges its talk
    {'P', "Purchase Condoms", true, purchase_condoms},
    {'N', "New Wardrobe Piece", true, new_wardrobe_piece},
    {'$', "Prices of Clothes", true, prices_of_clothes, {10, 5}},
    {'H', "Hire Stiff Pete", true, hire_stiff_pete},
    {'I', "Information", true, [] { show_data_page(5); }},
    {'O', "Online Documentation", true, [] { show_data_page(2); }},
    {'*', "Credits", true, show_credits},
    {'A', "ANSI Toggle", true, toggle_ansi},
    {'?', "Help!", true, pete_show_menu},
    {'Q', "Quit", true, confirm_quit},
};

// A new option needs both an entry in PETE_ACTIONS and a line in pete_show_menu; nothing ties the
// two together.
void pete_menu() { run_menu(PETE_ACTIONS); }
