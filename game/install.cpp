// Start-up checks, the first installation and the rerolls.
#include "game/install.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include "door/bbs.h"
#include "door/terminal.h"
#include "game/files.h"
#include "game/journal.h"
#include "game/mail.h"
#include "game/nodes.h"
#include "game/state.h"
#include "game/visit.h"
#include "platform/dos.h"
#include "util/log.h"
#include "util/util.h"

void print_rerolled(const char* file) { trm_println(CC(09) "%s rerolled.", file); }

namespace {

std::uint32_t current_drive_free()
{
    DosDiskFree df{};
    if (dos_getdiskfree(0, &df) != 0)
        return 0;  // a drive that cannot say how much room it has is not trusted with files
    return disk_free_bytes(&df);
}

// The sysop's screen alone: the caller is told only that the game is not ready.
void print_local(const char* text)
{
    trm_localputc('\r');
    trm_localputc('\n');
    for (const char* p = text; *p; ++p)
        trm_localputc(*p);
    trm_localputc('\r');
    trm_localputc('\n');
}

// The configuration is the sysop's to give: a caller must never be asked for the BBS's name.
[[noreturn]] void refuse_remote_setup()
{
    const char* reason = CONFIG_FILE
        " is missing: install the game with a local visit "
        "(/L 0 0 NAME) or with zntv2-sysop install.";
    utl_log("Call refused: %s", reason);
    utl_logreason("not set up");
    trm_println(CC(15) "%s is being set up. Please try again later.", GAME_NAME);
    print_local(reason);
    dos_exit(EXIT_ERROR);
}

void print_reroll_title()
{
    char title[40];
    std::snprintf(title, sizeof title, "%s Reroll", GAME_NAME);
    trm_cls();
    trm_println(CC(13) "%s", title);
    trm_putrepeat('_', static_cast<int>(std::strlen(title)));
    trm_newline();
}

void add_problem(const char* problem, void* ctx)
{
    std::string& all = *static_cast<std::string*>(ctx);
    if (!all.empty()) all += "\n";
    all += problem;
}

// A record file of the wrong size or kind is never played on, zero-filled or rewritten: the
// sysop puts it right (or back from a backup) first.
void refuse_damaged_files()
{
    std::string problems;
    if (check_record_files(add_problem, &problems) > 0) fatal_error(problems.c_str());
}

}  // namespace

// Widened first: the product of three 16-bit counts is taken in 32 unsigned bits.
std::uint32_t disk_free_bytes(const DosDiskFree* df)
{
    return static_cast<std::uint32_t>(df->avail_clusters) * df->bytes_per_sector *
           df->sectors_per_cluster;
}

std::int32_t fresh_land_price() { return LAND_PRICE_BASE + rnd(LAND_PRICE_SPREAD); }

const char* data_names_problem(std::FILE* dat)
{
    std::rewind(dat);
    const int names = read_lady_names(dat, nullptr);
    return names < 0 ? NO_NAMES_SECTION_TEXT : names == 0 ? NO_NAMES_TEXT : nullptr;
}

int startup_problems(bool disk, std::FILE* dat, void (*report)(const char* problem, void* ctx),
                     void* ctx)
{
    int        problems = 0;
    const auto say = [&](const char* problem) {
        ++problems;
        report(problem, ctx);
    };
    if (disk && current_drive_free() < MIN_FREE_BYTES) say(disk_space_rule());
    std::FILE* own = dat ? nullptr : dos_fopen(DATA_FILE, "rb");
    if (!dat && !own)
        say(NO_DATA_TEXT);
    else if (const char* names = data_names_problem(dat ? dat : own))
        say(names);
    if (own) std::fclose(own);
    return problems + check_record_files(report, ctx);
}

// Finishes or forgets a step that a killed visit left on its way to disk, before anything
// reads the files. Called with the folder held, so no running visit is writing this moment:
// whatever is left belongs to a dead one.
void recover_dead_step()
{
    if (dead_step_left()) recover_writes();
}

bool dead_step_left()
{
    DosFileInfo info{};
    bool        left = journal_holds_step();  // the journal stays between steps, unmarked
    for (const GameFile& file : GAME_FILES) {
        const std::string copy = std::string(file.name) + ".new";
        left = left || (file.journaled && dos_fileinfo(copy.c_str(), &info) == 0);
    }
    return left;
}

void startup_checks()
{
    if (current_drive_free() < MIN_FREE_BYTES) {
        utl_logclose();  // the log must not take the last of the room either
        fatal_error(disk_space_rule());
    }
    if (!utl_fileexists(DATA_FILE)) fatal_error(NO_DATA_TEXT);
    // Only now: the two checks above leave a folder that is no game folder as it was. Nodes
    // starting together check and create the files one after another.
    node_hold_install();
    recover_dead_step();
    refuse_damaged_files();

    const bool         configure = !utl_fileexists(CONFIG_FILE);
    const MissingFiles missing = missing_record_files();
    if (!configure && !missing.game && !missing.mail)
        return;  // the folder stays held for the visit's start, a step of its own
    if (configure && caller.remote) refuse_remote_setup();

    // The visit seeds the generator only after these checks, and a run that creates files
    // ends here: without this every installation and repair would draw the same land prices.
    rnd_seed_clock();
    print_reroll_title();
    if (configure) configure_game();
    create_missing_files(missing, print_rerolled);
    commit_writes();  // the new files all at once: a kill leaves none of them or all
    log_created_files(configure, missing.game, missing.mail);
    trm_newline();
    trm_println(CC(15) "%s is now ready to be played!", GAME_NAME);
    dos_exit(EXIT_INSTALLED);
}

const char* disk_space_rule()
{
    static char         text[64];
    const std::uint32_t thousands = MIN_FREE_BYTES / 1000;
    std::snprintf(text, sizeof text, "%u,%03u bytes of disk space must be available.",
                  unsigned(thousands), unsigned(MIN_FREE_BYTES % 1000));
    return text;
}

MissingFiles missing_record_files()
{
    // Players and properties belong together: losing either starts a new adventure.
    return {!utl_fileexists(PROPERTY_FILE) || !utl_fileexists(PLAYER_FILE),
            !utl_fileexists(MESSAGE_FILE)};
}

void create_missing_files(MissingFiles missing, void (*made)(const char* file))
{
    if (missing.game) {
        create_property_file();
        made(PROPERTY_FILE);
        create_player_file();
        made(PLAYER_FILE);
        if (!missing.mail) drop_all_mail();  // news of the old adventure's players goes with it
    }
    if (missing.mail) {
        create_message_file();
        made(MESSAGE_FILE);
    }
}

void configure_game()
{
    new_config("", 0);
    do {
        trm_print(CC(12) "           Enter BBS name: ");
        trm_getline(config.bbs_name, sizeof config.bbs_name, 14, 0);
    } while (config.bbs_name[0] == '\0');
    trm_newline();
    trm_print(CC(12) "Return interrupt to system when game finished?");
    if (trm_askword()) config.restore_interrupt = 1;
    save_config();
    trm_println("\n" CC(09) "%s rerolled.", CONFIG_FILE);
}

void new_config(const char* bbs_name, int restore_interrupt)
{
    utl_clear(&config, sizeof config);
    std::snprintf(config.bbs_name, sizeof config.bbs_name, "%s", bbs_name);
    config.restore_interrupt = restore_interrupt ? 1 : 0;
}

void create_property_file()
{
    utl_clear(property_table, sizeof property_table);
    for (auto& p : property_table)
        p.land_price = fresh_land_price();
    save_properties();
}

void create_player_file()
{
    const PlayerRecord placeholder{};  // record 0, so that player numbers start at 1
    replace_held(PLAYER_FILE, &placeholder, sizeof placeholder);
}

void create_message_file()
{
    const MessageRecord free_slot{};
    replace_held(MESSAGE_FILE, &free_slot, sizeof free_slot);
}

void log_created_files(bool configured, bool game, bool mail)
{
    char made[64] = "";
    std::snprintf(made, sizeof made, "%s%s%s", configured ? " " CONFIG_FILE : "",
                  game ? " " PROPERTY_FILE " " PLAYER_FILE : "", mail ? " " MESSAGE_FILE : "");
    if (configured)
        utl_log("Installed for %.*s, return interrupt %s; created%s",
                int(sizeof config.bbs_name) - 1, config.bbs_name,
                config.restore_interrupt ? "yes" : "no", made);
    else
        utl_log("Missing game files created:%s%s", made,
                game ? " (a new adventure: the players and the properties start over)" : "");
}

void reroll_properties()
{
    create_property_file();
    print_rerolled(PROPERTY_FILE);
}

void reroll_players()
{
    create_player_file();
    print_rerolled(PLAYER_FILE);
}

void reroll_messages()
{
    create_message_file();
    print_rerolled(MESSAGE_FILE);
}
