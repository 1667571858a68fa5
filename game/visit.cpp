// One caller's visit from the command line to the exit banner, the ways a visit ends, the
// clock and the title.
#include "game/visit.h"
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "door/bbs.h"
#include "door/serial.h"
#include "door/terminal.h"
#include "game/actions.h"
#include "game/entry.h"
#include "game/files.h"
#include "game/install.h"
#include "game/journal.h"
#include "game/location.h"
#include "game/mail.h"
#include "game/nightly.h"
#include "game/nodes.h"
#include "game/state.h"
#include "game/winning.h"
#include "platform/com_host.h"
#include "platform/dos.h"
#include "util/log.h"
#include "util/program.h"
#include "util/util.h"

namespace {

constexpr int END_OF_DAY = 1410;  // 23:30 in minutes after midnight: the game day's end

void start_new_day_budget()
{
    player.minutes_left =
        static_cast<std::int16_t>(player.health * DAY_MINUTES_PER_HEALTH + rnd(DAY_MINUTES_SPREAD));
}

std::vector<TrmFormatted> confirmations;  // the step's closing lines, shown once it is stored

void run_day()
{
    while (player.minutes_left > 0) {
        location_step();
        commit_step();
    }
    utl_logreason("time: the day's minutes are spent");
}

// Why a visit ended when the code that ended it gave no reason of its own.
const char* usual_reason(int code)
{
    switch (code) {
    case EXIT_ERROR: return "hang-up";
    case EXIT_NORMAL: return "quit";
    case EXIT_INSTALLED: return "game files created";
    case EXIT_FATAL: return "error";
    case EXIT_BREAK: return "break at the console";
    default: return "ended";
    }
}

void log_visit_end()
{
    const int   code = dos_exitcode();
    const char* why = utl_logreason_given();
    utl_log("Visit end: exit code %d, %s", code, why ? why : usual_reason(code));
}

void log_visit_start()
{
    if (!caller.remote) {
        utl_log("Visit start: %s, local", caller.caller_name);
        return;
    }
    utl_log("Visit start: %s, COM%d, %s", caller.caller_name, caller.comm_port,
            line_kind(caller.comm_port).c_str());
}

void show_end_of_day()
{
    trm_color(9);
    trm_println("\n__________________________________________________________________________");
    trm_println(CC(14) "Time passes...\n");
    trm_println(CC(15) "After a long hard day of work it is time for you to rest. While you rest,");
    trm_println("your business ventures will hopefully be productive.\n");
}

}  // namespace

void visit_main(int argc, char** argv)
{
    utl_logopen(LOG_FILE, DATA_FILE, MIN_FREE_BYTES);
    bbs_parseargs(argc, argv);
    log_visit_start();
    dos_atexit(log_visit_end);
    hold_writes();     // from here every write waits for the end of its step
    startup_checks();  // from here the visit's start holds the game files, as one step
    node_claim_player();
    node_share_steps();
    load_config();
    restore_vector = config.restore_interrupt;
    if (!utl_getdate(&today)) trm_dropcaller("utl_getdate() called with NULL pointer.", 1);
    rnd_seed_clock();
    current_location = LOCATION_NONE;
    new_day = 0;
    load_lady_names();
    load_properties();
    show_title();
    if (config.adventure_over) end_of_adventure();
    enter_player();
    winning_test();
    // The whole night is worked out and stored before anything waits for a key: a caller
    // who hangs up at the news or the report finds the same night on the next call, never
    // a second draw. Its report then shows what was stored.
    NightReport night{};
    if (new_day) {
        collect_loan();
        work_out_night(&night);
        start_new_day_budget();  // with the health the loan collection left
    }
    player.last_played = today;
    write_player(&player, player_number);
    commit_writes();
    node_step_end();   // stored: the news and the report hold nothing while they wait
    node_step_mark();  // the first step's changes are measured from what was just stored
    show_mail(MSG_NEWS);
    show_mail(MSG_MESSAGE);
    if (new_day) show_night_report(&night);
    run_day();
    show_end_of_day();
    node_step_begin();  // a win meanwhile ends this visit as the adventure's end
    leave_game();
}

void commit_step()
{
    player.position = current_place;
    player.location = current_location;
    if (const char* refused = node_step_store()) {
        confirmations.clear();
        current_place = player.position;  // the step is undone, its walk too
        current_location = player.location;
        trm_println(CC(12) "%s", refused);
        return;
    }
    for (const TrmFormatted& line : confirmations)
        trm_printlnformatted(line);
    confirmations.clear();
}

void confirm_step(const char* fmt, ...)
{
    TrmFormatted line;
    std::va_list args;
    va_start(args, fmt);
    trm_vformat(&line, fmt, args);
    va_end(args);
    if (writes_held())
        confirmations.push_back(line);
    else
        trm_printlnformatted(line);  // every write was stored at once (a test's single action)
}

void save_failed(const char* detail)
{
    drop_writes();
    confirmations.clear();
    trm_newline();
    trm_println(CC(12) "Sorry, the game could not be saved.");
    trm_newline();
    utl_log("Write failed: %s", detail);
    utl_logreason("error: the game could not be saved");
    // The sysop's own screen and the BBS's log get the file and the reason.
    char line[300];
    std::snprintf(line, sizeof line, "%s Error: %s", PROGRAM_NAME, detail);
    for (const char* p = line; *p; ++p)
        trm_localputc(*p);
    trm_localputc('\r');
    trm_localputc('\n');
    std::fprintf(stderr, "%s\n", line);
    dos_exit(EXIT_FATAL);
}

void leave_game()
{
    commit_writes();  // what the last action wrote is on disk before the caller is let go
    free_lady_names();
    trm_println("\n" CC(09) "____________> " CC(
        14) "Play some of Velkor's other online games today! " CC(09) "<____________\n");
    trm_println(CC(28) "Now returning you to " TXT "%.*s...\n",
                static_cast<int>(sizeof config.bbs_name) - 1, config.bbs_name);
    trm_print("  " CC(15) "  ");
    dos_exit(EXIT_NORMAL);
}

void fatal_error(const char* message)
{
    utl_log("Fatal error: %s", message);
    utl_logreason("error");
    trm_cls();
    trm_println("%s Error: %s", PROGRAM_NAME, message);
    trm_newline();
    // The BBS's door log keeps standard error; when it is the screen itself, once is enough.
    if (!host_stderr_is_stdout()) std::fprintf(stderr, "%s Error: %s\n", PROGRAM_NAME, message);
    dos_exit(EXIT_FATAL);
}

void show_clock()
{
    const std::uint16_t now = static_cast<std::uint16_t>(END_OF_DAY - player.minutes_left);
    int                 hours = now / 60;
    const int           minutes = now % 60;
    const char*         suffix = hours < 12 ? "AM" : "PM";
    if (hours > 12) hours -= 12;
    trm_print(CC(06) "[" CC(09) "%02d:%02d %s" CC(06) "]", hours, minutes, suffix);
}

// Code page 437 single-line box characters of the title frame.
constexpr char BOX_TOP_LEFT = static_cast<char>(218);
constexpr char BOX_HORIZONTAL = static_cast<char>(196);
constexpr char BOX_TOP_RIGHT = static_cast<char>(191);
constexpr char BOX_VERTICAL = static_cast<char>(179);
constexpr char BOX_BOTTOM_LEFT = static_cast<char>(192);
constexpr char BOX_BOTTOM_RIGHT = static_cast<char>(217);
constexpr int  TITLE_INNER_WIDTH = 74;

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
