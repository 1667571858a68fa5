// One step of the day, the change of location, and the menu options every location shares.
#include <cstdio>
#include <cstring>
#include "door/bbs.h"
#include "door/terminal.h"
#include "game/actions.h"
#include "game/game.h"
#include "game/menu.h"
#include "game/town.h"
#include "util/log.h"
#include "util/program.h"
#include "util/util.h"

constexpr int DATA_LINE_SIZE = 1024;   // ZNTV2.DAT lines are read up to 1023 characters
constexpr int PAGE_LINES = 20;         // a help or talk page pauses after this many lines
constexpr int FIRST_TALK_SECTION = 6;  // sections 6 to 8 are the shopkeepers' talk pages
constexpr int LAST_TALK_SECTION = 8;

// Code page 437 single-line box characters of the title frame.
constexpr char         BOX_TOP_LEFT = static_cast<char>(218);
constexpr char         BOX_HORIZONTAL = static_cast<char>(196);
constexpr char         BOX_TOP_RIGHT = static_cast<char>(191);
constexpr char         BOX_VERTICAL = static_cast<char>(179);
constexpr char         BOX_BOTTOM_LEFT = static_cast<char>(192);
constexpr char         BOX_BOTTOM_RIGHT = static_cast<char>(217);
constexpr int          TITLE_INNER_WIDTH = 74;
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
    trm_print("[" CC(02) "%s" CC(06) "]" CC(14) ": " CC(11), location_label());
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
    properties_changed = 0;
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

void run_menu(const MenuAction* actions, std::size_t count)
{
    char        keys[MENU_MAX_KEYS + 1];
    std::size_t held = 0;
    for (std::size_t i = 0; i < count && held < MENU_MAX_KEYS; ++i)
        if (!actions[i].offered || actions[i].offered()) keys[held++] = actions[i].key;
    keys[held] = '\0';
    if (held == 0) return;
    const char key = trm_hotkey(keys);
    // The step starts with its key: what it decides on is read now, and a choice that the
    // other nodes' moves took away meanwhile (offered no more) does nothing.
    node_step_begin();
    for (std::size_t i = 0; i < count; ++i) {
        const MenuAction& a = actions[i];
        if (a.key != key || (a.offered && !a.offered())) continue;
        trm_println("%s", a.label);
        if (a.blank_after) trm_newline();
        a.run();
        if (a.minutes.fixed || a.minutes.spread) spend_minutes(a.minutes.fixed, a.minutes.spread);
        return;
    }
}

void show_data_page(int section)
{
    std::FILE* f = open_data_section(section);
    if (!f) return;
    const ListingScope listing;
    trm_color(15);
    char line[DATA_LINE_SIZE];
    int  shown = 0;
    while (!utl_textend(f)) {
        utl_readline(line, sizeof line, f);
        if (std::strncmp(line, "%%", 2) == 0) break;
        trm_listprintln("%s", line);
        if (++shown % PAGE_LINES == 0) trm_pause();
    }
    if (section >= FIRST_TALK_SECTION && section <= LAST_TALK_SECTION)
        spend_minutes(TALK.fixed, TALK.spread);
    std::fclose(f);
}

void toggle_ansi()
{
    if (caller.ansi) {
        trm_println("ANSI Characters Off.");
        trm_color(15);  // both screens stay bright white once colour codes stop being sent
        caller.ansi = 0;
        return;
    }
    caller.ansi = 1;
    trm_println(CC(09) "A" CC(10) "N" CC(11) "S" CC(12) "I " CC(15) "Characters On!");
}

static void title_border(char left, char right)
{
    char line[TITLE_INNER_WIDTH + 3];
    line[0] = left;
    std::memset(line + 1, BOX_HORIZONTAL, TITLE_INNER_WIDTH);
    line[TITLE_INNER_WIDTH + 1] = right;
    line[TITLE_INNER_WIDTH + 2] = '\0';
    trm_println("%s", line);
}

void show_title()
{
    trm_cls();
    trm_newline();
    trm_color(9);
    title_border(BOX_TOP_LEFT, BOX_TOP_RIGHT);
    trm_println("%c%32s" CC(14) "%s%31s" CC(09) "%c", BOX_VERTICAL, "", GAME_NAME, "",
                BOX_VERTICAL);
    title_border(BOX_BOTTOM_LEFT, BOX_BOTTOM_RIGHT);
    trm_color(15);
    trm_newline();
}

void show_credits()
{
    trm_println(CC(14) "%s %s.", GAME_NAME, GAME_VERSION);
    trm_newline();
}

void confirm_quit()
{
    if (trm_ask("Do you want to exit?")) {
        utl_logreason("quit");
        leave_game();
    }
}
