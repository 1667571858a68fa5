// The once-a-day work of a returning player: Big Mo's collection and the night's earnings.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "door/terminal.h"
#include "game/actions.h"
#include "game/mail.h"
#include "game/nightly.h"
#include "game/places.h"
#include "game/state.h"
#include "game/valuation.h"
#include "util/util.h"

constexpr std::int64_t MONEY_MAX = INT32_MAX;
constexpr int          REPORT_PAUSE_AFTER =
    6;  // the title and six properties fit a screen; more would scroll it away

// Money shown or added is held at the largest 32-bit amount instead of wrapping.
static std::int64_t money_clamp(std::int64_t amount)
{
    return amount > MONEY_MAX ? MONEY_MAX : amount;
}

static void loan_clear()
{
    // The due date, the amount and the four reserved bytes after them go as one.
    player.loan_due_date = Date{};
    player.loan_due = 0;
    std::memset(player.reserved1, 0, sizeof player.reserved1);
}

static void loan_injure(std::int32_t overdue)
{
    post_news(player_number, "Big Mo's men injured you for not having his money. ");
    player.loan_rate = 0;  // a credit risk from now on
    int health = player.health / 2;
    if (overdue > 3 && health > 10) health = 10;
    if (health < 5) health = 5;
    player.health = static_cast<std::int8_t>(health);
}

void collect_loan()
{
    if (player.loan_due == 0) return;
    if (utl_datecmp(&today, &player.loan_due_date) < 0) return;
    std::int32_t overdue = utl_daysbetween(&player.loan_due_date, &today);
    // Cash equal to the amount due does not pay it.
    if (player.cash <= player.loan_due) {
        loan_injure(overdue);
        return;
    }
    char text[sizeof(MessageRecord::text)];
    std::snprintf(text, sizeof text, "Big Mo collected his payment of $%ld today.",
                  static_cast<long>(player.loan_due));
    player.cash -= player.loan_due;
    if (player.loan_rate > 5) --player.loan_rate;
    loan_clear();
    post_news(player_number, text);
}

static void report_title()
{
    char title[80];
    std::snprintf(title, sizeof title, "Profit report for %s", date_text(&today));
    trm_putrepeat(' ', (78 - static_cast<int>(std::strlen(title))) / 2);
    trm_println(CC(15) "%s\n", title);
    trm_color(9);
    trm_println("      Property          Bar      Lounge     Tables      Slots     Ladies");
    trm_println("        Name           Stage    Restaur.    Betting   Hotel Rms    Total");
    trm_println("___________________  _________  _________  _________  _________  _________ ");
}

static PropertyEarnings property_earnings(const PropertyRecord& p, std::int32_t days)
{
    PropertyEarnings e{};
    for (int i = 0; i < ATTRACTION_COUNT; ++i) {
        if (!(p.attractions & (1u << i))) continue;
        // The division comes first: a Bar pays 12 per unit of the draw, not 12.5.
        std::int64_t per_unit = AttractionTable[i].cost / 400;
        e.attraction[i] = money_clamp(per_unit * (std::int64_t(days) * (100 + rnd(20))));
        e.total += e.attraction[i];
    }
    int          count = p.lady_count > MAX_LADIES ? MAX_LADIES : p.lady_count;
    std::int64_t per_night = 0;
    for (int i = 0; i < count; ++i)
        per_night += std::uint32_t(p.ladies[i].hours) * p.ladies[i].rate;
    e.ladies = money_clamp(per_night * days);
    e.total = money_clamp(e.total + e.ladies);
    return e;
}

static void report_rows(const PropertyRecord& p, const PropertyEarnings& e)
{
    const std::int64_t* a = e.attraction;
    trm_println(CC(02) TXT "%-20.20s " CC(15) "$%8ld  " CC(11) "$%8ld  " CC(12) "$%8ld  " CC(
                    13) "$%8ld  " CC(14) "$%8ld",
                p.name, long(a[0]), long(a[1]), long(a[2]), long(a[3]), long(e.ladies));
    // The blanks put the second row's amounts under the first row's.
    trm_putrepeat(' ', 21);
    trm_println(CC(15) "$%8ld  " CC(11) "$%8ld  " CC(12) "$%8ld  " CC(13) "$%8ld  " CC(14) "$%8ld",
                long(a[4]), long(a[5]), long(a[6]), long(a[7]), long(e.total));
}

void work_out_night(NightReport* night)
{
    *night = NightReport{};
    const std::int32_t days = utl_daysbetween(&player.last_played, &today);
    if (days <= 0) return;
    night->days = days;
    if (player.property_count == 0) {
        night->odd_jobs = money_clamp(std::int64_t(500 + rnd(500)) * days);
        add_cash(player, night->odd_jobs);
        return;
    }
    int count = player.property_count > MAX_PROPERTIES ? MAX_PROPERTIES : player.property_count;
    for (int i = 0; i < count; ++i) {
        int place = player.properties[i];
        if (!valid_place(place))
            continue;  // a damaged list entry names no property and earns nothing
        PropertyEarnings& e = night->rows[night->row_count];
        night->places[night->row_count++] = place;
        e = property_earnings(property_at(place), days);
        add_cash(player, e.total);
    }
}

void show_night_report(const NightReport* night)
{
    if (night->days <= 0) return;
    if (player.property_count == 0) {
        trm_println("Last night you made $%ld in odd jobs.", static_cast<long>(night->odd_jobs));
        return;
    }
    trm_newline();
    trm_pause();
    trm_cls();
    report_title();
    for (int i = 0; i < night->row_count; ++i) {
        report_rows(property_at(night->places[i]), night->rows[i]);
        if (i + 1 == REPORT_PAUSE_AFTER) trm_pause();
    }
}

void nightly_processing()
{
    NightReport night;
    work_out_night(&night);
    show_night_report(&night);
}
