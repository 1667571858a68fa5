// zntv2-sysop's command line: the folder, the command table, help, and the visit lock.
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include "game/files.h"
#include "game/install.h"
#include "game/journal.h"
#include "game/street_actions.h"
#include "platform/lock.h"
#include "sysop/sysop.h"
#include "util/log.h"
#include "util/program.h"

namespace {

constexpr const char* TOOL = "zntv2-sysop";

std::filesystem::path started_in;    // the folder the sysop ran the tool from
const char*           running = "";  // the command, for the one line a failed write gets

// A write of the game files failed: one line for the sysop instead of the door's screen for a
// caller, and the tool's own exit code.
[[noreturn]] void write_failed(const char* file, const char* reason, bool as_before)
{
    utl_log("Write failed: %s: %s", file, reason);
    std::fflush(stdout);
    std::fprintf(stderr, "%s %s: %s could not be written: %s; %s\n", TOOL, running, file, reason,
                 as_before ? "the game files are as they were"
                           : "the next start of the door or this tool finishes the change");
    std::exit(SYSOP_PROBLEM);
}

struct Command {
    const char* name;
    const char* synopsis;               // the words after the name
    const char* help;                   // what it does, a few lines
    const char* flags;                  // options alone, space-separated
    const char* valued;                 // options followed by a value
    int         positionals;            // ANY_WORDS: the command's valid routine counts them
    bool (*valid)(const CommandArgs&);  // the values' own rules; nullptr: none
    int (*run)(const CommandArgs&);
};

constexpr int ANY_WORDS = -1;

// One table: the usage, each command's --help and the dispatch come from it.
constexpr Command kCommands[] = {
    {"install", "--bbs-name NAME [--restore-interrupt yes|no]",
     "Installs the game in the folder without questions: ZNTV2.CFG for these answers\n"
     "(the BBS name, 1 to 49 characters; the interrupt answer, yes unless told), and fresh\n"
     "ZNTV2.PRP, ZNTV2.PLY and ZNTV2.MSG, as the door's first run writes them. Refuses when\n"
     "ZNTV2.CFG exists. ZNTV2.DAT must be in the folder.",
     "", "--bbs-name --restore-interrupt", 0, install_args_valid, cmd_install},
    {"check", "",
     "Prints every problem in the game files, one line each, and exits 1 when there was\n"
     "one; prints nothing and exits 0 when the files are sound.",
     "", "", 0, nullptr, cmd_check},
    {"repair", "",
     "Backs the record files up into a dated folder beside them, then mends every problem\n"
     "check finds in the most conservative way, printing each change.",
     "", "", 0, nullptr, cmd_repair},
    {"backup", "DIR",
     "Copies ZNTV2.CFG, ZNTV2.PLY, ZNTV2.PRP, ZNTV2.MSG and ZNTV2.DAT into DIR (created\n"
     "when missing) as one consistent set, under the visit lock.",
     "", "", 1, nullptr, cmd_backup},
    {"restore", "DIR",
     "Puts the record files (and ZNTV2.DAT when there) from a backup in DIR back into the\n"
     "game folder. Refuses a DIR that holds no backup.",
     "", "", 1, nullptr, cmd_restore},
    {"players", "[--json]",
     "Lists the players: number, names, cash, worth, properties, last visit.", "--json", "", 0,
     nullptr, cmd_players},
    {"player", "NAME|NUMBER [--json]",
     "Shows one player's whole record, found by number or by in-game or BBS name\n"
     "(letters a to z in either case). Exits 1 when there is no such player.",
     "--json", "", 1, nullptr, cmd_player},
    {"properties", "[--json]", "Lists the named properties and everything owned, by place code.",
     "--json", "", 0, nullptr, cmd_properties},
    {"messages", "[--json]", "Lists the news and messages waiting, by slot.", "--json", "", 0,
     nullptr, cmd_messages},
    {"bulletin", "[--league] [--ansi|--ascii|--json|--html FILE]...",
     "Writes the Top Ten by net worth (ordered as the game's own Top Ten) and the champion:\n"
     "an ANSI screen and a plain text file for a BBS bulletin menu (both in code page 437\n"
     "with CR LF line ends) and JSON for a web page. Without options, the plain text goes\n"
     "to standard output. --html writes one static page of the same (no scripts; it fits\n"
     "a phone's screen); --league shows the league's standings instead of the game's own.",
     "--league", "--ansi --ascii --json --html", 0, nullptr, cmd_bulletin},
    {"reroll", "--yes",
     "Starts a new adventure now, as the end of an adventure does: new ZNTV2.PLY, ZNTV2.MSG\n"
     "and ZNTV2.PRP, the adventure open again; the BBS name, the interrupt answer and the\n"
     "last winner stay. Needs --yes.",
     "--yes", "", 0, reroll_args_valid, cmd_reroll},
    {"log", "[--lines N]", "Shows the last lines of ZNTV2.LOG (20 unless told).", "", "--lines", 0,
     log_args_valid, cmd_log},
    {"league", "join|status|leave|member|send|toss [WORDS] [OPTIONS]",
     "A league of boards, carried by the boards' own mailer (see docs/league.md):\n"
     "  join --board NAME --address Z:N/F --league NAME --hub Z:N/F --inbound DIR\n"
     "       (--outbound DIR --default-zone Z | --outbox DIR)   this game joins a league\n"
     "  status, leave                  the settings and standings; out of the league\n"
     "  member add ADDRESS NAME, member remove ADDRESS   the hub's list of member boards\n"
     "  send    the board's daily packet (Top Ten, champion, news) for the hub\n"
     "  toss    the hub: members' packets in, standings out; a member: standings in",
     "", "--board --address --league --hub --outbound --default-zone --outbox --inbound", ANY_WORDS,
     league_args_valid, cmd_league},
};

void print_usage(std::FILE* out)
{
    std::fprintf(out, "Usage: %s [-d FOLDER] COMMAND [OPTIONS]\n", TOOL);
    std::fprintf(out, "       %s --version | --help | COMMAND --help\n\n", TOOL);
    std::fprintf(out,
                 "Looks after the %s game files in FOLDER (default: the current folder).\n"
                 "Commands:\n",
                 GAME_NAME);
    for (const Command& c : kCommands)
        std::fprintf(out, c.synopsis[0] ? "  %-10s %s\n" : "  %s\n", c.name, c.synopsis);
    std::fprintf(out, "\nExit codes: 0 done, 1 a problem found or refused, 2 a usage error.\n");
}

void print_command_help(const Command& c)
{
    std::printf("Usage: %s [-d FOLDER] %s%s%s\n\n%s\n", TOOL, c.name, c.synopsis[0] ? " " : "",
                c.synopsis, c.help);
}

const Command* find_command(const std::string& name)
{
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace

std::string caller_path(const std::string& path)
{
    const std::filesystem::path p(path);
    return p.is_absolute() || started_in.empty() ? path : (started_in / p).string();
}

bool CommandArgs::has(const char* option) const
{
    for (const std::string& w : words)
        if (w == option) return true;
    return false;
}

const char* CommandArgs::value(const char* option) const
{
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == option) return words[i + 1].c_str();
    return nullptr;
}

// Words of a space-separated list.
static bool listed(const char* list, const std::string& word)
{
    const std::string all = std::string(" ") + list + " ";
    return !word.empty() && all.find(" " + word + " ") != std::string::npos;
}

// Only the command's own options (the valued ones with the word after them) and exactly its
// count of other words; false after printing a usage error.
static bool read_args(const Command& c, CommandArgs* a)
{
    for (std::size_t i = 0; i < a->words.size(); ++i) {
        const std::string& w = a->words[i];
        if (listed(c.flags, w)) continue;
        if (listed(c.valued, w)) {
            if (++i >= a->words.size()) {
                usage_error(c.name, "%s needs a value", w.c_str());
                return false;
            }
            continue;
        }
        if (w.size() > 1 && w[0] == '-') {
            usage_error(c.name, "unknown option '%s'", w.c_str());
            return false;
        }
        a->positional.push_back(w);
    }
    const std::size_t want = static_cast<std::size_t>(c.positionals);
    if (c.positionals == ANY_WORDS) return c.valid(*a);
    if (a->positional.size() > want) {
        usage_error(c.name, "unexpected '%s'", a->positional[want].c_str());
        return false;
    }
    if (a->positional.size() < want) {
        usage_error(c.name, "missing argument");
        return false;
    }
    return !c.valid || c.valid(*a);
}

void usage_error(const char* command, const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    std::fprintf(stderr, "%s %s: ", TOOL, command);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    const Command* c = find_command(command);
    const char*    synopsis = c ? c->synopsis : "";
    std::fprintf(stderr, "\nUsage: %s [-d FOLDER] %s%s%s\n", TOOL, command, synopsis[0] ? " " : "",
                 synopsis);
}

int main(int argc, char** argv)
{
    const char*              folder = nullptr;
    const Command*           command = nullptr;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!command && (arg == "-d" || arg == "--dir")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: %s needs a folder\n", TOOL, arg.c_str());
                return SYSOP_USAGE;
            }
            folder = argv[++i];
        } else if (!command && arg == "--version") {
            std::printf("%s (%s %s)\n", TOOL, GAME_NAME, GAME_VERSION);
            return SYSOP_DONE;
        } else if (!command && (arg == "--help" || arg == "-h")) {
            print_usage(stdout);
            return SYSOP_DONE;
        } else if (!command) {
            command = find_command(arg);
            if (!command) {
                std::fprintf(stderr, "%s: unknown command or option '%s'\n\n", TOOL, arg.c_str());
                print_usage(stderr);
                return SYSOP_USAGE;
            }
        } else {
            rest.push_back(arg);
        }
    }
    if (!command) {
        print_usage(stderr);
        return SYSOP_USAGE;
    }
    CommandArgs args{command->name, rest, {}};
    if (args.has("--help") || args.has("-h")) {
        print_command_help(*command);
        return SYSOP_DONE;
    }
    if (!read_args(*command, &args)) return SYSOP_USAGE;
    if (folder) {
        std::error_code error;
        started_in = std::filesystem::current_path(error);
        std::filesystem::current_path(folder, error);
        if (error) {
            std::fprintf(stderr, "%s: cannot work in %s: %s\n", TOOL, folder,
                         error.message().c_str());
            return SYSOP_PROBLEM;
        }
    }
    // The door's own lock: while a visit holds it, nothing here may read or write the files.
    const int lock = dos_lock(LOCK_FILE, SYSOP_LOCK_SECONDS);
    if (lock == DOS_LOCK_BUSY) {
        std::fprintf(stderr, "%s: a visit is running in this game folder; try again when it ends\n",
                     TOOL);
        return SYSOP_PROBLEM;
    }
    if (lock < 0) {
        std::fprintf(stderr, "%s: %s can not be opened in this folder\n", TOOL, LOCK_FILE);
        return SYSOP_PROBLEM;
    }
    running = command->name;
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the file-size limit fails, and is said so
    on_write_failure(write_failed);
    recover_dead_step();  // a change a killed visit or tool left half made, finished or undone
    const int code = command->run(args);
    std::fflush(stdout);
    dos_unlock(lock);
    return code;
}
