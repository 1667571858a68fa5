// Selling out to Flaming Sheinen, and the closed game until its reroll date.
#include <cstdint>
#include <cstdio>

#include "door/terminal.h"
#include "game/actions.h"
#include "game/files.h"
#include "game/install.h"
#include "game/journal.h"
#include "game/nodes.h"
#include "game/pete.h"
#include "game/places.h"
#include "game/state.h"
#include "game/valuation.h"
#include "game/visit.h"
#include "game/winning.h"
#include "util/log.h"
#include "util/program.h"
#include "util/util.h"

constexpr std::int32_t  WINNING_CASH = 50000000;
constexpr std::uint16_t WINNING_ATTRACTIONS = 1u
                                              << ATTR_RESTAURANT;  // a Restaurant and nothing else
constexpr int REROLL_DAYS = 2;  // a finished adventure stays closed this long

static bool player_has_won()
{
    if (player.cash < WINNING_CASH) return false;
    if (player.property_count != 1) return false;
    int place = player.properties[0];
    if (!valid_place(place)) return false;
    const PropertyRecord& p = property_at(place);
    if (p.attractions != WINNING_ATTRACTIONS) return false;
    if (p.lady_count != 0) return false;
    if (player.clothing_count < WARDROBE_PIECES) return false;
    return player.loan_due == 0;
}

static void record_win()
{
    std::snprintf(config.winner_name, sizeof config.winner_name, "%.*s", int(sizeof player.name),
                  player.name);
    std::snprintf(config.winner_bbs_name, sizeof config.winner_bbs_name, "%.*s",
                  int(sizeof player.bbs_name), player.bbs_name);
    utl_adddays(&today, &config.reroll_date, REROLL_DAYS);
    config.adventure_over = 1;
    save_config();
    // Stored before the pause, so a hang-up there keeps the win; the other nodes need not
    // wait for the winner's key to learn of it at their next step.
    commit_writes();
    utl_log("Adventure won by %s (%s)", config.winner_name, config.winner_bbs_name);
    utl_logreason("won");
}

void winning_test()
{
    if (!player_has_won()) return;
    record_win();
    node_step_end();
    trm_color(15);
    trm_newline();
    trm_println("Flaming Sheinen walks up to you and asks you if you are interested in making");
    trm_println(TXT "%s the new " CC(12) "Flaming Sheinen's" CC(15) ".",
                property_at(player.properties[0]).name);
    trm_newline();
    trm_println("You quickly respond that you would like that offer greatly! Congradulations, ");
    trm_println("you have won the game.");
    trm_newline();
    trm_pause();
    leave_game();
}

void reroll_adventure(void (*made)(const char* file))
{
    create_player_file();
    made(PLAYER_FILE);
    create_message_file();
    made(MESSAGE_FILE);
    create_property_file();
    made(PROPERTY_FILE);
    config.adventure_over = 0;
    config.reroll_date = Date{};
    save_config();
    utl_log("New adventure: " PLAYER_FILE ", " MESSAGE_FILE " and " PROPERTY_FILE " rerolled");
}

void end_of_adventure()
{
    if (utl_datecmp(&today, &config.reroll_date) >= 0) {
        reroll_adventure(print_rerolled);
        utl_logreason("new adventure rolled");
        leave_game();  // the caller starts the new adventure by calling again
    }
    node_step_end();  // only shown from here: the other nodes play on meanwhile
    // The names may fill their fields without a terminator.
    int name = int(sizeof config.winner_name);
    trm_color(15);
    trm_println("This adventure of %s has come to an end. When " TXT "%.*s", GAME_NAME, name,
                config.winner_name);
    trm_println("amassed enough capital, Flaming Sheinen sold the rights to his name.");
    trm_println("Now that " TXT "%.*s owns the rights to the name, no one will ever be", name,
                config.winner_name);
    trm_println("any competition for his business. Let's have a big hand for our ");
    trm_println("winner, " TXT "%.*s!\n", int(sizeof config.winner_bbs_name),
                config.winner_bbs_name);
    trm_println(CC(15) "This game will automatically reroll on %s.\n",
                date_text(&config.reroll_date));
    utl_logreason("adventure over");
    trm_pause();
    leave_game();
}
