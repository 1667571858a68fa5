// A location's menu from its table, and the options every location shares.
#include "game/menu.h"
#include <cstdio>
#include <cstring>
#include "door/bbs.h"
#include "door/terminal.h"
#include "game/actions.h"
#include "game/files.h"
#include "game/nodes.h"
#include "game/visit.h"
#include "util/log.h"
#include "util/program.h"
#include "util/util.h"

constexpr int DATA_LINE_SIZE = 1024;   // ZNTV2.DAT lines are read up to 1023 characters
constexpr int PAGE_LINES = 20;         // a help or talk page pauses after this many lines
constexpr int FIRST_TALK_SECTION = 6;  // sections 6 to 8 are the shopkeepers' talk pages
constexpr int LAST_TALK_SECTION = 8;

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
    // The key was offered when it was pressed: another node's move took the choice away.
    trm_println(CC(12) "Another player's move has taken that choice away.");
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
