// One step of the day: the prompt, the BBS's time watched while it waits, the location's
// handler; and the change of location.
#include "game/location.h"
#include <cstdint>
#include "door/bbs.h"
#include "door/terminal.h"
#include "game/actions.h"
#include "game/menu.h"
#include "game/places.h"
#include "game/state.h"
#include "game/visit.h"
#include "util/log.h"

constexpr std::int32_t BBS_LAST_MINUTE = 60;         // seconds of the BBS's time that are told
constexpr std::int32_t BBS_LOOK_SECONDS_MAX = 3600;  // keeps the milliseconds in an int

// The prompt's label for the current location; the property's name needs a real place.
static const char* location_label()
{
    switch (current_location) {
    case LOCATION_PROPERTY: return property_at(current_place).name;
    case LOCATION_BIGMO: return "BIG MO'S";
    case LOCATION_ENREEKAY: return "ENREEKAY'S";
    case LOCATION_PETE: return "STIFF PETE'S";
    default: return street_name(current_place);
    }
}

static void call_location_handler()
{
    switch (current_location) {
    case LOCATION_PROPERTY: property_menu(); break;
    case LOCATION_BIGMO: bigmo_menu(); break;
    case LOCATION_ENREEKAY: enreekay_menu(); break;
    case LOCATION_PETE: pete_menu(); break;
    default: street_menu(); break;
    }
}

static void show_prompt()
{
    show_clock();
    // A property's name is its owner's words; the others have no code to lose.
    trm_print("[" CC(02) TXT "%s" CC(06) "]" CC(14) ": " CC(11), location_label());
}

static int last_minute_told;

// The BBS's time left, at the location prompt: its last minute is told once, and its end ends
// the visit as a confirmed Quit there would. prompt_shown: the wait for the answer is on.
static void keep_bbs_time(bool prompt_shown)
{
    const std::int32_t left = bbs_secondsleft();
    if (left > BBS_LAST_MINUTE || (left > 0 && last_minute_told)) return;
    if (prompt_shown) trm_newline();
    if (left <= 0) {
        trm_println(CC(12) "Your time on the BBS is up.");
        utl_logreason("time: the BBS's time is up");
        leave_game();
    }
    last_minute_told = 1;
    trm_println(CC(12) "You have one minute left on the BBS.");
    if (prompt_shown) show_prompt();
}

// The next look comes when the last minute begins or the time ends.
static int watch_bbs_time()
{
    keep_bbs_time(true);
    const std::int32_t left = bbs_secondsleft();
    const std::int32_t until = left > BBS_LAST_MINUTE ? left - BBS_LAST_MINUTE : left;
    return until > BBS_LOOK_SECONDS_MAX ? BBS_LOOK_SECONDS_MAX * 1000
                                        : static_cast<int>(until < 1 ? 1 : until) * 1000;
}

void location_step()
{
    trm_newline();
    keep_bbs_time(false);
    // A record's location outside the five kinds, or a property visit without a property
    // under it, would index past the tables: the player stands on the street instead.
    if (current_location > LOCATION_PETE || current_location < LOCATION_STREET)
        current_location = LOCATION_STREET;
    if (current_location == LOCATION_PROPERTY && !valid_place(current_place))
        current_location = LOCATION_STREET;
    show_prompt();
    if (bbs_secondsleft() != BBS_TIME_UNKEPT)
        trm_watchprompt(watch_bbs_time);  // the step itself, once under way, is never cut short
    call_location_handler();
    trm_watchprompt(nullptr);
}

void move_to(int kind) { current_location = static_cast<std::int16_t>(kind); }

void go_to_location(int kind)
{
    move_to(kind);
    spend_minutes(WALK.fixed, WALK.spread);
}
