// The ladies of a property: hiring, firing, condoms, and a rival's agent.
#include "game/ladies.h"
#include <cstdio>
#include "door/terminal.h"
#include "game/actions.h"
#include "game/enreekay.h"
#include "game/mail.h"
#include "game/pickers.h"
#include "game/state.h"
#include "game/valuation.h"
#include "game/visit.h"

// Hires, dismisses, supplies and drives off the ladies stored in a property's record. The player's
// commands work through a reference to the record at current_place, so what they change there is
// changed in place. A lady is known by her slot in p.ladies, and adding or removing one goes
// through property_add_lady and property_remove_lady, which keep the used slots packed at the
// front with lady_count as their number. The checks that end a command early come before it takes
// money, condoms or time.
const char* lady_name(const LadyEntry& lady)
{
    // Without a name table, or with a stored index past its end, the name is empty rather than a
    // read outside the table.
    if (!lady_names || lady.name_index >= lady_name_count) return "";
    return lady_names[lady.name_index];
}

// Starts at 15 and adds 4 plus the bit number for each attraction built: bits 0 and 2 give 15 + 4
// + 6 = 25. talk_to_ladies compares a roll with the result.
int hiring_chance(const PropertyRecord& p)
{
    int chance = 15;
    for (int a = 0; a < ATTRACTION_COUNT; ++a)
        if (p.attractions & (1u << a))
            chance += 4 + a;  // the dearer the attraction, the more it draws
    return chance;
}

int agent_protection(const LadyEntry& lady)
{
    // The division drops the remainder before the multiplication, so protection grows by 7 per
    // full ten condoms: 39 give 3 * 7 = 21, while 29 give 14 and are raised to the floor of 20. A
    // full 100 give 70.
    int protection = lady.condoms / 10 * 7;
    return protection < 20 ? 20 : protection;
}

// Copies the lady into the first free slot. An invalid place or a full property is ignored without
// a word, so a caller that must know checks for room first, as talk_to_ladies does.
void property_add_lady(const LadyEntry* lady, int place)
{
    if (!valid_place(place)) return;
    PropertyRecord& p = property_at(place);
    if (p.lady_count >= MAX_LADIES) return;
    p.ladies[p.lady_count++] = *lady;
}

void property_remove_lady(int index, int place)
{
    if (!valid_place(place)) return;
    PropertyRecord& p = property_at(place);
    // The stored count is capped at the array's size, so neither the index check nor the shift
    // below can reach past the last slot.
    int             count = p.lady_count < MAX_LADIES ? p.lady_count : MAX_LADIES;
    if (index < 0 || index >= count) return;
    // Moving the later entries down keeps their order and leaves no gap. With four ladies and
    // index 1, slots 2 and 3 move to 1 and 2, slot 3 is cleared and the count becomes 3. Slot
    // numbers from index on mean other ladies afterwards.
    for (int i = index; i + 1 < count; ++i)
        p.ladies[i] = p.ladies[i + 1];
    p.ladies[count - 1] = LadyEntry{};
    p.lady_count = static_cast<std::uint8_t>(count - 1);
}

static void print_refusal()
{
    switch (rnd(4)) {
    case 0:
        trm_println(
            "She replies, \"No way in hell you pig. Just because I dress this way does not");
        trm_println("mean that I want to be a hooker.\"");
        break;
    case 1:
        trm_println("She replies, \"I'm already taken. I work elsewhere and am very pleased.\"");
        break;
    case 2: trm_println("She takes one look at you, laughs, and walks away."); break;
    case 3:
        trm_println("She replies, \"This joint stinks. There are much better places to work.\"");
        break;
    }
}

// p must be the record at current_place: the lady is added by place, but the attractions and the
// new count are read through p. The caller has already made sure that a slot is free; otherwise
// the last lady there would get the attractions' effects again.
static void hire_lady(PropertyRecord& p)
{
    LadyEntry lady{};
    // Drawn in this order, so a seeded run hires the same lady again.
    lady.name_index = static_cast<std::uint8_t>(rnd(lady_name_count));
    lady.rate = static_cast<std::uint16_t>(60 + rnd(40));
    lady.hours = static_cast<std::uint8_t>(6 + rnd(3));
    lady.loyalty = static_cast<std::uint8_t>(30 + rnd(20));
    confirm_step("She says, \"All right, sounds like a good deal to me. I will start tonight. ");
    confirm_step("You won't be let down by my performance.\" She laughs and continues, \"By ");
    confirm_step("the way, my name is " TXT "%s.", lady_name(lady));
    property_add_lady(&lady, current_place);
    // She gets what the ladies already there got when each attraction was built.
    for (int a = 0; a < ATTRACTION_COUNT; ++a)
        if (p.attractions & (1u << a))
            apply_attraction_to_ladies(&p, a, p.lady_count - 1, p.lady_count);
}

void talk_to_ladies()
{
    PropertyRecord& p = property_at(current_place);
    trm_color(15);
    if (p.lady_count >= MAX_LADIES) {
        trm_println("You already have enough ladies working here.");
        return;
    }
    trm_println("You walk around your property looking for possible employees. Just then you");
    trm_println("spot a lady wearing a very short mini-skirt. She looks like a possible");
    trm_println("candidate. You walk up to her and ask her if she is interested in working");
    trm_println("for you.\n");
    // A roll equal to the chance still hires. Both outcomes cost the same time below, while a full
    // property has returned earlier at no cost.
    if (rnd(100) > hiring_chance(p))
        print_refusal();
    else
        hire_lady(p);
    spend_minutes(35, 8);
}

// The lady the player picks at this property after the request; MAX_LADIES when the player
// gave up.
static int pick_lady_here(const PropertyRecord& p, const char* request)
{
    trm_println("%s\n", request);
    const int index = pick_lady(current_place);
    // Whatever is not a used slot becomes MAX_LADIES, so callers test one value. The second bound
    // matters when the stored count is larger than the array.
    if (index < 0 || index >= p.lady_count || index >= MAX_LADIES) return MAX_LADIES;
    trm_newline();
    return index;
}

void fire_lady()
{
    PropertyRecord& p = property_at(current_place);
    trm_color(15);
    if (p.lady_count == 0) {
        trm_println("No ladies work at this establishment.");
        return;
    }
    const int index = pick_lady_here(p, "Select lady to fire.");
    if (index == MAX_LADIES) return;
    if (!trm_ask("Are you sure that you want to fire her?")) return;
    trm_newline();
    trm_color(15);
    trm_println("You walk up to " TXT "%s and tell her that you are not pleased with how ",
                lady_name(p.ladies[index]));
    trm_println("she is working. You explain to her that she can longer work on your ");
    trm_println("property. She seems upset but does not really have anything to say to you.");
    // Removal comes after the farewell text, because it shifts the next lady into this slot and
    // her name would be printed instead.
    property_remove_lady(index, current_place);
    spend_minutes(20, 3);
}

void give_condoms()
{
    PropertyRecord& p = property_at(current_place);
    trm_color(15);
    if (p.lady_count == 0) {
        trm_println("No ladies work at this establishment.");
        return;
    }
    const int index = pick_lady_here(p, "Select lady to give condoms to.");
    if (index == MAX_LADIES) return;
    LadyEntry& lady = p.ladies[index];
    // A count above the cap (a damaged file) would leave no answer the prompt accepts.
    if (lady.condoms >= 100) {
        trm_println(CC(15) TXT "%s already has enough condoms.", lady_name(lady));
        return;
    }
    // The limit is the smaller of her room up to 100 and the player's own stock. If she holds 70
    // and the player 50, it is 30; if the player has 12, it is 12. This keeps both counts in range
    // when the number is moved across.
    int limit = 100 - lady.condoms;
    if (player.condoms < limit) limit = player.condoms;
    const std::int32_t count = trm_asknumber(limit, 3,
                                             CC(12) "Enter number of condoms to give " TXT
                                                    "%s " CC(09) "[%d MAX]" CC(12) ": " CC(14),
                                             lady_name(lady), limit);
    if (count <= 0) return;
    player.condoms = static_cast<std::uint16_t>(player.condoms - count);
    lady.condoms = static_cast<std::uint8_t>(lady.condoms + count);
    spend_minutes(10, 10);
    trm_println("\n" CC(15) TXT "%s thanks you for the protection.", lady_name(lady));
}

void hire_agent()
{
    PropertyRecord& p = property_at(current_place);
    trm_color(15);
    if (p.lady_count == 0) {
        trm_println("There are no ladies working at " TXT "%s.", p.name);
        return;
    }
    const int index = pick_lady_here(p, "Select lady to target.");
    if (index == MAX_LADIES) return;
    // The price rises with the player's wealth: cash of 10000 gives 500 + 500 plus the random
    // part. With 400 in cash it is at least 520, which he cannot pay.
    std::int32_t price = player.cash / 20 + 500 + rnd(500);
    trm_color(15);
    trm_println("You look around the area for someone who would be willing to have sex with");
    trm_println("your rival pimp's lady. Just then you spot a rather horny looking guy. You");
    trm_println("ask if he is interested in making some money. He says, \"I can be sure that");
    trm_println("there is a pinhole for $%ld.\"\n", (long)price);
    if (price > player.cash) {
        trm_println("Unfortunately you do not have enough money to pay him.");
        return;
    }
    if (!trm_ask("Do you pay him?")) return;
    player.cash -= price;
    trm_println("\n" CC(15) "The man smiles as he leaves your sight.");
    spend_minutes(60, 20);
    // He has paid by now, and a roll at or below her protection leaves her in place with no
    // further message.
    if (rnd(100) > agent_protection(p.ladies[index])) {
        if (p.owner != 0) {
            char news[70];
            // The news is built before the removal because it reads her name from the slot. Text
            // too long for the buffer is cut to fit.
            std::snprintf(news, sizeof news, "%s (%s) got pregnant last night.",
                          lady_name(p.ladies[index]), p.name);
            post_news(p.owner, news);
        }
        property_remove_lady(index, current_place);
    }
}
