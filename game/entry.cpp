// Player entry: who the caller is, whether today is a new day, and joining the game.
#include "game/entry.h"
#include <cstdio>
#include <cstring>
#include "door/bbs.h"
#include "door/terminal.h"
#include "game/actions.h"
#include "game/files.h"
#include "game/journal.h"
#include "game/nodes.h"
#include "game/state.h"
#include "game/visit.h"
#include "util/log.h"
#include "util/util.h"

namespace {

constexpr std::int32_t START_CASH = 15000;
constexpr std::int8_t  START_HEALTH = 100;
constexpr std::uint8_t START_LOAN_RATE = 10;  // percent

// Names that belong to the game's own characters, tested in this order.
constexpr const char* FORBIDDEN_WORDS[] = {"FLAMING", "SHEINEN", "STIFF",
                                           "PETE",    "FLAME",   "BIG MO"};

void ask_player_name()
{
    do {
        trm_print(CC(12) "Enter your pimp name: ");
        trm_getline(player.name, sizeof player.name, 14, LINE_NAME);
        check_name_words(player.name);
        if (player.name[0] == '\0') continue;
        node_step_begin();  // the name is tested and taken in one step of its own
        if (player_name_in_use(player.name)) {
            node_step_end();
            trm_println("\n" CC(15) "Name in use, please select another.\n");
            player.name[0] = '\0';
        }
    } while (player.name[0] == '\0');
}

void refuse_spent_day()
{
    trm_println(
        "\n" CC(13) "Everyone is hard at work. Log on tomorrow to find out what has happened.\n");
    utl_logreason("day already played");
    leave_game();
}

}  // namespace

void check_name_words(char* text)
{
    if (text[0] == '\0') return;
    for (const char* word : FORBIDDEN_WORDS) {
        if (std::strstr(text, word)) {
            trm_println("\n" CC(15) "You can not use '%s' in the name.\n", word);
            text[0] = '\0';
            return;
        }
    }
}

int create_player()
{
    utl_clear(&player, sizeof player);
    ask_player_name();
    utl_namecase(player.name);
    std::snprintf(player.bbs_name, sizeof player.bbs_name, "%.*s", BBS_NAME_KEPT,
                  caller.caller_name);
    player.cash = START_CASH;
    player.health = START_HEALTH;
    player.loan_rate = START_LOAN_RATE;
    // The record is whole before anything waits for the caller: one who hangs up at the
    // pause below must come back as a player of today, not one dated year 0 with no place.
    player.last_played = today;
    player.position = FIRST_PLACE;
    player.location = LOCATION_STREET;
    player.minutes_left =
        static_cast<std::int16_t>(player.health * DAY_MINUTES_PER_HEALTH + rnd(DAY_MINUTES_SPREAD));
    const int number = write_player(&player, 0);
    commit_writes();
    trm_println(
        "\n" CC(15) "Press '?' at any prompt for an options list. 'O' for online documentation.");
    node_step_end();  // stored: the other nodes need not wait for this pause
    trm_pause();
    node_step_begin();
    return number;
}

void enter_player()
{
    caller.caller_name[BBS_NAME_KEPT] = '\0';
    player_number = static_cast<std::int16_t>(read_player(&player, 0, 1, caller.caller_name));
    if (player_number != 0) {
        // A clock set back is not a new day.
        if (utl_datecmp(&today, &player.last_played) > 0)
            new_day = 1;
        else if (player.minutes_left <= 0)
            refuse_spent_day();
    } else {
        node_step_end();  // the other nodes play on while a newcomer makes up his mind
        if (!trm_ask("Do you wish to play?")) leave_game();
        trm_newline();
        player_number = static_cast<std::int16_t>(create_player());
    }
    current_location = player.location;
    current_place = player.position;
}
