// Enreekay's: construction, expansion and attractions, and what attractions do to a street.
#include "game/enreekay.h"
#include "door/terminal.h"
#include "game/actions.h"
#include "game/location.h"
#include "game/menu.h"
#include "game/pickers.h"
#include "game/state.h"
#include "game/valuation.h"
#include "game/visit.h"

// Sells buildings, extra size and attractions for the player's own properties, and works out what
// a new attraction does to the street's land prices and to the ladies. enreekay_menu hands
// ENREEKAY_ACTIONS to run_menu, and the three building actions choose their property through
// pick_own_property. They build on one another through the property's size: construction sets it,
// expansion adds to it, and an attraction requires a certain amount of it. After a purchase
// build_attraction calls street_boom and then apply_attraction_to_ladies.
void street_boom(int place)
{
    if (!valid_place(place)) return;
    // Whole division drops the corner: place 23 gives 5 times 4, so the loop runs over 20 to 23.
    int first = place / 4 * 4;
    for (int corner = 0; corner < 4; ++corner) {
        // Each corner has its own draw, the given place included. A land price of 2,550 becomes 25
        // times 110 to 119, which is 2,750 to 2,975.
        PropertyRecord& p = property_at(first + corner);
        // The remainder below 100 is dropped first, so a boom can lower a price.
        p.land_price = p.land_price / 100 * (110 + rnd(10));
    }
}

// Treats the ladies from first up to but not including end. Any attraction raises loyalty, while
// only the bar, the lounge and the hotel change rates. The attraction is its index in
// AttractionTable, not its bit in p->attractions.
void apply_attraction_to_ladies(PropertyRecord* p, int attraction, int first, int end)
{
    // A range that does not fit is refused whole, so no lady is changed by half a call.
    if (first < 0 || end > p->lady_count || end > MAX_LADIES) return;
    // Loyalty rises by 2 or 3 and can not pass 100. From 98 the cap is certain; from 97 a first
    // draw of 1 gives 100 at once, and a first draw of 0 leads to a second draw that ends at 99 or
    // 100.
    for (int i = first; i < end; ++i) {
        LadyEntry& lady = p->ladies[i];
        // The first draw only decides whether she reaches the cap.
        if (lady.loyalty + rnd(2) + 2 >= 100)
            lady.loyalty = 100;
        else
            lady.loyalty = static_cast<std::uint8_t>(lady.loyalty + rnd(2) + 2);
    }
    // A pass of its own, so all loyalty draws come before the first rate draw; joining the loops
    // would change which random number goes where.
    for (int i = first; i < end; ++i) {
        LadyEntry& lady = p->ladies[i];
        // The bar and lounge add 180 to 199 and the hotel multiplies, so the order of building
        // counts. With a draw of 0, a rate of 100 becomes 2,800 when the bar comes before the
        // hotel, but 1,180 when it comes after.
        if (attraction == ATTR_BAR || attraction == ATTR_LOUNGE) {
            lady.rate = static_cast<std::uint16_t>(lady.rate + 180 + rnd(20));
        } else if (attraction == ATTR_HOTEL) {
            // Hours stop growing at 10, but the rate is raised either way.
            if (lady.hours < 10) ++lady.hours;
            lady.rate = static_cast<std::uint16_t>(lady.rate * 10);
        }
    }
}

// One of the player's own properties by the property picker; 0 when nothing was chosen.
static int pick_own_property()
{
    int index = pick_own_index();
    // Turns the picker's refusal into 0, which callers must test before they use property_at.
    if (index == MAX_PROPERTIES) return 0;
    int place = player.properties[index];
    trm_newline();
    trm_color(15);
    return place;
}

// Cost and size are the same for every property, so the player's cash can be tested before one is
// chosen.
static void construct_building()
{
    trm_color(15);
    const std::int32_t cost = INITIAL_BUILDING_SIZE * CONSTRUCTION_UNIT_COST;
    if (player.property_count == 0) {
        trm_println("You do not own any properties on which to build.");
        return;
    }
    if (player.cash < cost) {
        trm_println("You do not have enough money to start construction. The minimum construction");
        trm_println("cost is $%ld.", (long)cost);
        return;
    }
    trm_println("Select property on which to build.\n");
    int place = pick_own_property();
    if (!place) return;
    PropertyRecord& p = property_at(place);
    // Size 0 is the only sign that no building stands here; expand_building relies on the same
    // rule.
    if (p.size != 0) {
        trm_println("You already have a building on that property.");
        return;
    }
    trm_color(15);
    trm_println("Initial construction on this property will cost $%ld.\n", (long)cost);
    if (!trm_ask("Do you wish to pay for construction?")) return;
    spend_minutes(45, 10);
    player.cash -= cost;
    p.size = INITIAL_BUILDING_SIZE;
    confirm_step("\n" CC(15) TXT "%s has been built. It is %d units in size.", p.name,
                 INITIAL_BUILDING_SIZE);
}

static void expand_building()
{
    if (player.property_count == 0) {
        trm_println(CC(15) "You do not own any properties to expand.");
        return;
    }
    // Cash for at least one unit is required up front, so the maximum worked out below can not
    // fall to 0 for lack of money.
    if (player.cash < UNIT_COST) {
        trm_println("You do not have enough cash to expand on any of your properties.");
        return;
    }
    trm_println(CC(15) "Select property to expand.\n");
    int place = pick_own_property();
    if (!place) return;
    PropertyRecord& p = property_at(place);
    if (p.size == 0) {
        trm_println("There currently is no building on that property. You must use the");
        trm_println("construct option before expanding.");
        return;
    }
    if (p.size >= MAX_BUILDING_SIZE) {
        trm_println("That property is already at its maximum size.");
        return;
    }
    trm_println("Each size unit costs $%ld.\n", (long)UNIT_COST);
    // The maximum is the smaller of the room left and what cash can buy: with room for 30 units
    // and money for twelve and a half, it is 12.
    std::int32_t most = MAX_BUILDING_SIZE - p.size;
    if (most * UNIT_COST > player.cash) most = player.cash / UNIT_COST;
    const std::int32_t units = trm_asknumber(
        most, 4,
        CC(12) "Enter number of size units to expand by " CC(09) "[%ld MAX]" CC(12) ": " CC(14),
        (long)most);
    // The number is also the consent, as no further question follows; 0 means the player gave up.
    if (units <= 0) return;
    spend_minutes(30, 5);
    // Cash and size stay within bounds only through the limit given to trm_asknumber, as neither
    // is tested again here.
    player.cash -= units * UNIT_COST;
    p.size = static_cast<std::int16_t>(p.size + units);
    confirm_step("\n" CC(15) TXT "%s now has a size of %d units.", p.name, p.size);
}

// The chosen index does three jobs: it finds the row in AttractionTable, numbers the bit in
// p.attractions and tells apply_attraction_to_ladies what was built.
static void build_attraction()
{
    trm_color(15);
    if (player.property_count == 0) {
        trm_println("You do not own any properties on which to build.");
        return;
    }
    trm_println("Select property on which to build.\n");
    int place = pick_own_property();
    if (!place) return;
    trm_println(CC(15) "Select attraction to build.\n");
    int a = pick_attraction();
    // This must come before the shift and the table access, which both need an index in range.
    if (a < 0 || a >= ATTRACTION_COUNT) return;
    trm_newline();
    trm_color(15);
    PropertyRecord&   p = property_at(place);
    const Attraction& attraction = AttractionTable[a];
    // One bit for each attraction, so index 3 is tested as 8 and each kind can be built once per
    // property.
    if (p.attractions & (1u << a)) {
        trm_println("This property already has that attraction.");
        return;
    }
    // Compared with the whole size of the building: attractions already there use up none of it,
    // and nothing is taken off after a purchase.
    if (attraction.size_required > p.size) {
        trm_println("This property is not large enough for that attraction.");
        return;
    }
    if (attraction.cost > player.cash) {
        trm_println("You do not have enough cash to purchase that attraction.");
        return;
    }
    trm_println("%s will cost $%ld.\n", attraction.name, (long)attraction.cost);
    if (!trm_ask("Do you wish to purchase it?")) return;
    p.attractions = static_cast<std::uint16_t>(p.attractions | (1u << a));
    player.cash -= attraction.cost;
    spend_minutes(50, 10);
    // Each line told on its own, so each ends with the CR LF of a line end.
    confirm_step("\n" CC(
        15) "Enreekay smiles at you and says, \"Purchasing of that attraction "
            "will bring you");
    confirm_step("much profit and many special benefits. Good business will also increase the");
    confirm_step("value of properties in the vicinity.\"");
    street_boom(place);
    // Covers the ladies who are at the property now; this call does nothing for one who joins
    // later.
    apply_attraction_to_ladies(&p, a, 0, p.lady_count);
}

static void show_attraction_prices()
{
    trm_color(9);
    const ListingScope listing;
    trm_listprintln("       Name         Cost to Build  Size Required");
    trm_listprintln("__________________  _____________  _____________");
    // The rows come from the same table build_attraction tests and charges from, so a changed cost
    // shows up here by itself.
    for (const Attraction& a : AttractionTable)
        trm_listprintln(CC(14) "%-20s  " CC(12) "$%8ld     " CC(13) "%5d units", a.name,
                        (long)a.cost, a.size_required);
}

// The menu screen; its rows and actions follow in ENREEKAY_ACTIONS.
static void enreekay_show_menu()
{
    // The keys are written out by hand, so this screen must be kept in step with ENREEKAY_ACTIONS.
    trm_color(2);
    trm_println("            Enreekay's Options");
    trm_println("            __________________");
    trm_println(CC(02) "[R] " CC(15) "Return to Streets   " CC(02) "[B] " CC(15) "Visit Big Mo");
    trm_println(
        CC(02) "[P] " CC(15) "Visit Stiff Pete    " CC(02) "[T] " CC(15) "Talk with Enreekay");
    trm_println(
        CC(02) "[C] " CC(15) "Construct Building  " CC(02) "[D] " CC(15) "Build Attractions");
    trm_println(
        CC(02) "[X] " CC(15) "Expand Building     " CC(02) "[$] " CC(15) "Attraction Prices");
    trm_println(CC(02) "            __________________");
    trm_println(
        CC(02) "[I] " CC(15) "Information         " CC(02) "[O] " CC(15) "Online Documentation");
    trm_println(CC(02) "[*] " CC(15) "Credits             " CC(02) "[A] " CC(15) "ANSI Toggle");
    trm_println(CC(02) "[?] " CC(15) "Help                " CC(02) "[Q] " CC(15) "Quit");
}

// The walks change location at once; every other action gets a blank line after its label.
constexpr MenuAction ENREEKAY_ACTIONS[] = {
    {'R', "Return to Streets", false, [] { move_to(LOCATION_STREET); }, WALK},
    {'B', "Visit Big Mo", false, [] { move_to(LOCATION_BIGMO); }, WALK},
    {'P', "Visit Stiff Pete", false, [] { move_to(LOCATION_PETE); }, WALK},
    {'T', "Talk with Enreekay", true, [] { show_data_page(7); }},  // the page charges its talk
    {'C', "Construct Building", true, construct_building},
    {'X', "Expand Building", true, expand_building},
    {'D', "Build Attraction", true, build_attraction},
    {'$', "Attraction Prices", true, show_attraction_prices},
    {'I', "Information", true, [] { show_data_page(4); }},
    {'O', "Online Documentation", true, [] { show_data_page(2); }},
    {'*', "Credits", true, show_credits},
    {'A', "ANSI Toggle", true, toggle_ansi},
    {'?', "Help!", true, enreekay_show_menu},
    {'Q', "Quit", true, confirm_quit},
};

void enreekay_menu() { run_menu(ENREEKAY_ACTIONS); }
