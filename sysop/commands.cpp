// install, reroll and log: the door's own installation and reroll, and the log's tail.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include "game/files.h"
#include "game/install.h"
#include "game/journal.h"
#include "game/mail.h"
#include "game/state.h"
#include "game/winning.h"
#include "platform/dos.h"
#include "platform/dosname.h"
#include "sysop/sysop.h"
#include "util/log.h"
#include "util/program.h"
#include "util/util.h"

// Carries out four sysop commands on the game in the current folder: installing it, changing its
// settings, starting a new adventure, and showing the end of its log. Each command comes as a
// pair, a check of the arguments and the work itself; the work reads the same options again and
// relies on the check having passed. The three that write share the global config and put their
// saves between hold_writes and commit_writes. Installing may first copy in the data file from the
// path this first function builds.
std::string installed_data_file() { return dos_programfolder() + "/../share/zntv2/" DATA_FILE; }

namespace {

constexpr int  LOG_LINES = 20;
// Besides capping the request, this bound catches strtol's overflow: a number too large for a long
// comes back as LONG_MAX and fails the range test in log_args_valid.
constexpr long MOST_LOG_LINES = 100000;

void print_made(const char* file) { std::printf("%s created.\n", file); }

// The name's own rule, for install and config alike.
bool bbs_name_valid(const char* command, const char* name)
{
    std::string stored;
    return command_text(command, "the BBS name", name, sizeof(GameConfig::bbs_name), &stored);
}

// The BBS name as code page 437 stores it; bbs_name_valid has taken it.
std::string stored_bbs_name(const char* name)
{
    std::string stored, why;
    cp437_from_locale(name, &stored, &why);
    return stored;
}

bool interrupt_answer_valid(const char* command, const char* restore)
{
    // A null restore means the option was not given, which is allowed. The match is exact, so
    // "Yes" is refused.
    if (!restore || std::strcmp(restore, "yes") == 0 || std::strcmp(restore, "no") == 0)
        return true;
    usage_error(command, "--restore-interrupt takes yes or no, not '%s'", restore);
    return false;
}

// ZNTV2.DAT from the share/zntv2 folder beside the tool's bin/ folder, as cmake --install
// and the package lay them out; false after saying why.
bool copy_installed_data()
{
    const std::string from = installed_data_file();
    RawFile           data;
    // read_raw returns false just when the file can not be opened, so errno still tells why.
    // Opening the source before writing means a missing one leaves no empty data file behind.
    if (!read_raw(from.c_str(), &data)) {
        sysop_fail(
            "%s is required for game to execute, and %s cannot be read: %s; copy it "
            "into the folder first",
            DATA_FILE, from.c_str(), std::strerror(errno));
        return false;
    }
    if (dos_writefile(DATA_FILE, data.bytes.data(), data.bytes.size()) != 0) {
        sysop_fail("%s could not be written: %s; nothing else was changed", DATA_FILE,
                   std::strerror(errno));
        return false;
    }
    std::printf("%s copied from %s.\n", DATA_FILE, from.c_str());
    return true;
}

// What to type into the BBS's door set-up: the installed door, the folder, each drop file.
void print_door_entry()
{
    const std::string door = dos_programfolder() + "/" PROGRAM_NAME;
    std::printf("\nThe door entry for the BBS (start-up folder %s):\n", folder_shown().c_str());
    std::printf("  DOOR32.SYS:  %s /D DROPFILE\n", door.c_str());
    std::printf("  DOOR.SYS:    %s /T DROPFILE\n", door.c_str());
    std::printf("DROPFILE is the drop file's path as the BBS writes it (Synchronet: %%f).\n");
    if (!utl_fileexists(door.c_str()))
        std::printf("(%s is not there: give the path of the installed %s.)\n", door.c_str(),
                    PROGRAM_NAME);
}

bool room_on_disk()
{
    DosDiskFree df{};
    // Drive 0 is the current drive. A query that fails counts as no room, so an install does not
    // begin on a disk it could not measure.
    return dos_getdiskfree(0, &df) == 0 && disk_free_bytes(&df) >= MIN_FREE_BYTES;
}

}  // namespace

bool install_args_valid(const CommandArgs& a)
{
    const char* name = a.value("--bbs-name");
    if (!name) {
        usage_error(a.command, "--bbs-name NAME is required");
        return false;
    }
    return bbs_name_valid(a.command, name) &&
           interrupt_answer_valid(a.command, a.value("--restore-interrupt"));
}

int cmd_install(const CommandArgs& a)
{
    if (utl_fileexists(CONFIG_FILE)) {
        sysop_fail("%s exists: the game is installed; nothing was changed", CONFIG_FILE);
        return SYSOP_PROBLEM;
    }
    // Tested before the copy below, since the message promises that nothing was changed.
    if (!room_on_disk()) {
        sysop_fail("%s; nothing was changed", disk_space_rule());
        return SYSOP_PROBLEM;
    }
    if (!utl_fileexists(DATA_FILE) && !copy_installed_data()) return SYSOP_PROBLEM;
    const char* restore = a.value("--restore-interrupt");
    // What the door's first run would do with these answers: record files that are there stay.
    const MissingFiles missing = missing_record_files();
    rnd_seed_clock();
    hold_writes();  // the files all at once, as the door's installation writes them
    // Without --restore-interrupt the setting is on: a missing option and "yes" both give true,
    // "no" gives false.
    new_config(stored_bbs_name(a.value("--bbs-name")).c_str(),
               !restore || std::strcmp(restore, "yes") == 0);
    save_config();
    print_made(CONFIG_FILE);
    create_missing_files(missing, print_made);
    commit_writes();
    utl_logopen(LOG_FILE, DATA_FILE, MIN_FREE_BYTES);
    log_created_files(true, missing.game, missing.mail);
    std::printf("%s is now ready to be played!\n", GAME_NAME);
    print_door_entry();
    return SYSOP_DONE;
}

bool config_args_valid(const CommandArgs& a)
{
    const char* name = a.value("--bbs-name");
    const char* restore = a.value("--restore-interrupt");
    if (!name && !restore) {
        usage_error(a.command, "give --bbs-name NAME or --restore-interrupt yes|no");
        return false;
    }
    // Either option may come alone, as an absent one passes its test. The && stops at the first
    // bad value, so one run reports one error.
    return (!name || bbs_name_valid(a.command, name)) && interrupt_answer_valid(a.command, restore);
}

int cmd_config(const CommandArgs& a)
{
    if (!game_installed(a.command)) return SYSOP_PROBLEM;
    // The current settings are loaded first, so an option not given keeps its stored value when
    // the record is saved.
    load_config();
    const char* name = a.value("--bbs-name");
    const char* restore = a.value("--restore-interrupt");
    hold_writes();
    if (name)
        std::snprintf(config.bbs_name, sizeof config.bbs_name, "%s", stored_bbs_name(name).c_str());
    if (restore) config.restore_interrupt = std::strcmp(restore, "yes") == 0 ? 1 : 0;
    save_config();
    commit_writes();
    utl_logopen(LOG_FILE, DATA_FILE, MIN_FREE_BYTES);
    // The precision, one less than the field's size, stops the print inside bbs_name even if the
    // loaded record holds no terminator there.
    utl_log("Configured by zntv2-sysop: BBS name %.*s, return interrupt %s",
            int(sizeof config.bbs_name) - 1, config.bbs_name,
            config.restore_interrupt ? "yes" : "no");
    std::printf("%s: BBS name %.*s, return interrupt %s.\n", CONFIG_FILE,
                int(sizeof config.bbs_name) - 1, config.bbs_name,
                config.restore_interrupt ? "yes" : "no");
    return SYSOP_DONE;
}

bool reroll_args_valid(const CommandArgs& a)
{
    if (a.has("--yes")) return true;
    usage_error(a.command, "a reroll ends the adventure for every player: give --yes");
    return false;
}

int cmd_reroll(const CommandArgs& a)
{
    if (!game_installed(a.command)) return SYSOP_PROBLEM;
    load_config();
    rnd_seed_clock();
    utl_logopen(LOG_FILE, DATA_FILE, MIN_FREE_BYTES);
    utl_log("Reroll asked for by zntv2-sysop");
    hold_writes();  // a new adventure whole, or the old one untouched
    reroll_adventure(print_made);
    commit_writes();
    std::printf("A new adventure of %s begins with the next visit.\n", GAME_NAME);
    return SYSOP_DONE;
}

bool log_args_valid(const CommandArgs& a)
{
    const char* n = a.value("--lines");
    if (!n) return true;
    char*      end = nullptr;
    const long lines = std::strtol(n, &end, 10);
    // The whole text must be a number in range. For "20x" end stops at the x, so it is refused;
    // "0" converts but falls below 1.
    if (*n == '\0' || *end != '\0' || lines < 1 || lines > MOST_LOG_LINES) {
        usage_error(a.command, "--lines takes a number from 1 to %ld, not '%s'", MOST_LOG_LINES, n);
        return false;
    }
    return true;
}

int cmd_log(const CommandArgs& a)
{
    const char*       n = a.value("--lines");
    const std::size_t want = n ? static_cast<std::size_t>(std::strtol(n, nullptr, 10)) : LOG_LINES;
    std::FILE*        f = dos_fopen(LOG_FILE, "rb");
    if (!f) {
        sysop_fail("no %s in %s yet", LOG_FILE, folder_shown().c_str());
        return SYSOP_DONE;
    }
    // Holds at most the wanted number of finished lines, so memory follows the request and not the
    // length of the log. With want at 2 and lines a, b, c, the third push makes three, a is
    // popped, and b and c remain.
    std::deque<std::string> tail;
    std::string             line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        tail.push_back(line);
        if (tail.size() > want) tail.pop_front();
        line.clear();
    }
    std::fclose(f);
    // After a closing newline the rest is empty and adds nothing, so no blank line is shown at the
    // end.
    if (!line.empty()) {
        tail.push_back(line);  // a last line still being written shows as far as it goes
        if (tail.size() > want) tail.pop_front();
    }
    for (const std::string& l : tail)
        std::printf("%s\n", cp437_text(l.data(), l.size()).c_str());
    return SYSOP_DONE;
}
