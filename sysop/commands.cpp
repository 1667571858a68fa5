// install, reroll and log: the door's own installation and reroll, and the log's tail.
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
#include "sysop/sysop.h"
#include "util/log.h"
#include "util/program.h"
#include "util/util.h"

namespace {

constexpr int  LOG_LINES = 20;
constexpr long MOST_LOG_LINES = 100000;

void print_made(const char* file) { std::printf("%s created.\n", file); }

bool room_on_disk()
{
    DosDiskFree df{};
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
    const std::size_t length = std::strlen(name);
    if (length < 1 || length >= sizeof(GameConfig::bbs_name)) {
        usage_error(a.command, "the BBS name has %zu characters; it takes 1 to %zu", length,
                    sizeof(GameConfig::bbs_name) - 1);
        return false;
    }
    const char* restore = a.value("--restore-interrupt");
    if (restore && std::strcmp(restore, "yes") != 0 && std::strcmp(restore, "no") != 0) {
        usage_error(a.command, "--restore-interrupt takes yes or no, not '%s'", restore);
        return false;
    }
    return true;
}

int cmd_install(const CommandArgs& a)
{
    if (utl_fileexists(CONFIG_FILE)) {
        std::fprintf(stderr,
                     "zntv2-sysop install: %s exists: the game is installed; nothing "
                     "was changed\n",
                     CONFIG_FILE);
        return SYSOP_PROBLEM;
    }
    if (!room_on_disk()) {
        std::fprintf(stderr,
                     "zntv2-sysop install: 50,000 bytes of disk space must be "
                     "available; nothing was changed\n");
        return SYSOP_PROBLEM;
    }
    if (!utl_fileexists(DATA_FILE)) {
        std::fprintf(stderr,
                     "zntv2-sysop install: %s is required for game to execute; copy "
                     "it into the folder first\n",
                     DATA_FILE);
        return SYSOP_PROBLEM;
    }
    const char* restore = a.value("--restore-interrupt");
    // What the door's first run would do with these answers: record files that are there
    // stay, and the players and properties are only ever made together.
    const bool game = !utl_fileexists(PROPERTY_FILE) || !utl_fileexists(PLAYER_FILE);
    const bool mail = !utl_fileexists(MESSAGE_FILE);
    rnd_seed_clock();
    hold_writes();  // the files all at once, as the door's installation writes them
    new_config(a.value("--bbs-name"), !restore || std::strcmp(restore, "yes") == 0);
    save_config();
    print_made(CONFIG_FILE);
    if (game) {
        create_property_file();
        print_made(PROPERTY_FILE);
        create_player_file();
        print_made(PLAYER_FILE);
        if (!mail) drop_all_mail();  // news of the old adventure's players goes with them
    }
    if (mail) {
        create_message_file();
        print_made(MESSAGE_FILE);
    }
    commit_writes();
    utl_logopen(LOG_FILE, DATA_FILE, MIN_FREE_BYTES);
    log_created_files(true, game, mail);
    std::printf("%s is now ready to be played!\n", GAME_NAME);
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
        std::fprintf(stderr, "zntv2-sysop log: no %s in this folder yet\n", LOG_FILE);
        return SYSOP_DONE;
    }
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
    if (!line.empty()) {
        tail.push_back(line);  // a last line still being written shows as far as it goes
        if (tail.size() > want) tail.pop_front();
    }
    for (const std::string& l : tail)
        std::printf("%s\n", cp437_text(l.data(), l.size()).c_str());
    return SYSOP_DONE;
}
