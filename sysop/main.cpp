// zntv2-sysop's command line: the folder, the command table, help, and the visit lock.
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>
#include "game/files.h"
#include "game/install.h"
#include "game/journal.h"
#include "game/street_actions.h"
#include "platform/lock.h"
#include "sysop/sysop.h"
#include "util/log.h"
#include "util/program.h"
#include "util/util.h"

namespace {

constexpr const char* TOOL = "zntv2-sysop";

std::filesystem::path started_in;    // the folder the sysop ran the tool from
const char*           running = "";  // the command, for the one line a failed write gets

// A refused command that makes its folder leaves the disk as it found it: the folders it made
// go again with all in them; from a folder that was there, the files it added go.
struct AsFound {
    bool                               watching = false;
    std::filesystem::path              folder;  // where the command works, absolute
    std::vector<std::filesystem::path> made;    // the folders that were missing, outermost first
    bool                               made_it = false;  // the folder itself was missing
    std::set<std::string>              entries;  // the folder's entries before, when it was there
};
AsFound as_found;

// The folder made a part at a time, so that each part that was missing is known: a part that
// was there (even reached through "..") is never taken away.
bool make_folder_watched(const char* given)
{
    as_found.watching = true;
    std::filesystem::path at;
    for (const std::filesystem::path& part : std::filesystem::path(given)) {
        at /= part;
        if (part == "..") as_found.made_it = false;  // a folder above, which was there
        if (part.empty() || part == "." || part == ".." || part.has_root_directory()) continue;
        DosFileInfo info{};
        as_found.made_it = dos_fileinfo(at.c_str(), &info) != 0;
        if (!as_found.made_it) continue;
        if (!make_folder(at.string())) return false;
        as_found.made.push_back(started_in / at);
    }
    return true;
}

// Once in the folder: what was there before the command, when the command made none of it.
void note_entries()
{
    std::error_code error;
    as_found.folder = std::filesystem::current_path(error);
    if (as_found.made_it) return;
    for (const auto& entry : std::filesystem::directory_iterator(".", error))
        as_found.entries.insert(entry.path().filename().string());
}

// The refused command's traces taken away; false, with a line for each, for what stays.
bool take_back()
{
    if (!as_found.watching) return false;
    as_found.watching = false;
    bool            all = true;
    std::error_code error;
    auto            gone = [&](const std::filesystem::path& p, bool whole) {
        if (whole ? std::filesystem::remove_all(p, error) != std::uintmax_t(-1)
                             : std::filesystem::remove(p, error) || !error)
            return;
        sysop_fail("%s is left: %s", p.c_str(), error.message().c_str());
        all = false;
    };
    if (!as_found.made_it && !as_found.folder.empty()) {
        // Gathered first, for no removal while listing; a folder is none of the command's.
        std::vector<std::filesystem::path> added;
        for (const auto& entry : std::filesystem::directory_iterator(as_found.folder, error))
            if (!as_found.entries.count(entry.path().filename().string()) &&
                !std::filesystem::is_directory(entry.symlink_status(error)))
                added.push_back(entry.path());
        for (const std::filesystem::path& p : added)
            gone(p, false);
    }
    for (auto p = as_found.made.rbegin(); p != as_found.made.rend(); ++p)
        gone(*p, true);
    return all;
}

// A write of the game files failed: one line for the sysop instead of the door's screen for a
// caller, and the tool's own exit code. What a refused install made is taken back first, which
// leaves the folder as it was whatever the journal held.
[[noreturn]] void write_failed(const char* file, const char* reason, bool as_before)
{
    utl_log("Write failed: %s: %s", file, reason);
    const bool taken_back = take_back();
    sysop_fail("%s could not be written: %s; %s", file, reason,
               as_before || taken_back
                   ? "the game files are as they were"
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
    bool reads_only = false;    // a shared lock, and nothing in the folder is written
    bool makes_folder = false;  // the folder is made when missing
    bool needs_game = true;     // refused, with nothing made, where no game is installed
};

constexpr int ANY_WORDS = -1;

// One table: the usage, each command's --help and the dispatch come from it.
constexpr Command COMMANDS[] = {
    {"install", "--bbs-name NAME [--restore-interrupt yes|no]",
     "Installs the game in the folder without questions: ZNTV2.CFG for these answers\n"
     "(the BBS name, 1 to 49 characters; the interrupt answer, yes unless told), and fresh\n"
     "ZNTV2.PRP, ZNTV2.PLY and ZNTV2.MSG, as the door's first run writes them. Refuses when\n"
     "ZNTV2.CFG exists. Makes the folder when missing and copies ZNTV2.DAT into it from the\n"
     "installed share/zntv2 when it has none; ends with the door entry for the BBS.",
     "", "--bbs-name --restore-interrupt", 0, install_args_valid, cmd_install, false, true, false},
    {"config", "[--bbs-name NAME] [--restore-interrupt yes|no]",
     "Changes the answers of the installation in ZNTV2.CFG: the BBS name the exit banner\n"
     "and the bulletins show, and whether the door gives the interrupt back at its end.",
     "", "--bbs-name --restore-interrupt", 0, config_args_valid, cmd_config},
    {"check", "",
     "Prints every problem in the game files, one line each, and exits 1 when there was\n"
     "one; prints nothing and exits 0 when the files are sound.",
     "", "", 0, nullptr, cmd_check, true},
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
     "", "", 1, nullptr, cmd_restore, false, false, false},
    {"players", "[--json]",
     "Lists the players: number, names, cash, worth, properties, last visit.", "--json", "", 0,
     nullptr, cmd_players, true},
    {"player", "NAME|NUMBER [--json]",
     "Shows one player's whole record, found by number or by in-game or BBS name\n"
     "(letters a to z in either case). Exits 1 when there is no such player.",
     "--json", "", 1, nullptr, cmd_player, true},
    {"properties", "[--json]", "Lists the named properties and everything owned, by place code.",
     "--json", "", 0, nullptr, cmd_properties, true},
    {"messages", "[--json]", "Lists the news and messages waiting, by slot.", "--json", "", 0,
     nullptr, cmd_messages, true},
    {"bulletin", "[--league] [--ansi|--ascii|--json|--html FILE]...",
     "Writes the Top Ten by net worth (ordered as the game's own Top Ten) and the champion:\n"
     "an ANSI screen and a plain text file for a BBS bulletin menu (both in code page 437\n"
     "with CR LF line ends) and JSON for a web page. Without options, the plain text goes\n"
     "to standard output. --html writes one static page of the same (no scripts; it fits\n"
     "a phone's screen); --league shows the league's standings instead of the game's own.",
     "--league", "--ansi --ascii --json --html", 0, nullptr, cmd_bulletin, true},
    {"reroll", "--yes",
     "Starts a new adventure now, as the end of an adventure does: new ZNTV2.PLY, ZNTV2.MSG\n"
     "and ZNTV2.PRP, the adventure open again; the BBS name, the interrupt answer and the\n"
     "last winner stay. Needs --yes.",
     "--yes", "", 0, reroll_args_valid, cmd_reroll},
    {"log", "[--lines N]", "Shows the last lines of ZNTV2.LOG (20 unless told).", "", "--lines", 0,
     log_args_valid, cmd_log, true},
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
                 "Looks after the %s game files in FOLDER (-d FOLDER or --dir=FOLDER, before\n"
                 "or after the command; default: the current folder). Commands:\n",
                 GAME_NAME);
    for (const Command& c : COMMANDS)
        std::fprintf(out, c.synopsis[0] ? "  %-10s %s\n" : "  %s\n", c.name, c.synopsis);
    std::fprintf(out,
                 "\nA FILE of - is standard output.\n"
                 "Exit codes: 0 done, 1 a problem found or refused, 2 a usage error,\n"
                 "3 a visit kept the game folder busy.\n");
}

void print_command_help(const Command& c)
{
    std::printf("Usage: %s [-d FOLDER] %s%s%s\n\n%s\n", TOOL, c.name, c.synopsis[0] ? " " : "",
                c.synopsis, c.help);
}

const Command* find_command(const std::string& name)
{
    for (const Command& c : COMMANDS)
        if (name == c.name) return &c;
    return nullptr;
}

// The usage error of the command line before any command is known.
int tool_usage_error(const char* what, const std::string& word)
{
    std::fprintf(stderr, "%s: %s '%s'\nTry '%s --help'.\n", TOOL, what, word.c_str(), TOOL);
    return SYSOP_USAGE;
}

// The tool's own options, wherever they stand, and every other word in order. "--dir=F" is
// "--dir F"; after "--" every word is the command's.
struct ToolLine {
    const char*              folder = nullptr;
    bool                     help = false, version = false;
    const Command*           command = nullptr;
    std::vector<std::string> rest;
};

int read_tool_line(int argc, char** argv, ToolLine* line)
{
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
            if (line->command) line->rest.push_back(arg);  // the command's words from here on
        } else if (options && (arg == "-d" || arg == "--dir")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: %s needs a folder\nTry '%s --help'.\n", TOOL, arg.c_str(),
                             TOOL);
                return SYSOP_USAGE;
            }
            line->folder = argv[++i];
        } else if (options && arg.rfind("--dir=", 0) == 0) {
            line->folder = argv[i] + 6;
        } else if (options && arg.size() > 2 && arg.rfind("-d", 0) == 0 && arg[2] != '-') {
            line->folder = argv[i] + 2;
        } else if (options && arg == "--version") {
            line->version = true;
        } else if (options && (arg == "--help" || arg == "-h")) {
            line->help = true;
        } else if (!line->command && options && arg.size() > 1 && arg[0] == '-') {
            line->rest.push_back(arg);  // the command's option, read once the command is known
        } else if (!line->command) {
            if (!options) line->rest.push_back("--");
            line->command = find_command(arg);
            if (!line->command) return tool_usage_error("unknown command", arg);
        } else {
            line->rest.push_back(arg);
        }
    }
    return SYSOP_DONE;
}

}  // namespace

void sysop_fail(const char* fmt, ...)
{
    std::fflush(stdout);
    std::va_list args;
    va_start(args, fmt);
    std::fprintf(stderr, "%s%s%s: ", TOOL, running[0] ? " " : "", running);
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
    va_end(args);
}

std::string caller_path(const std::string& path)
{
    const std::filesystem::path p(path);
    if (path == "-") return path;  // standard output, wherever the tool works
    return p.is_absolute() || started_in.empty() ? path : (started_in / p).string();
}

std::string folder_shown()
{
    std::error_code             error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(".") : here.string();
}

bool CommandArgs::has(const char* option) const
{
    for (const std::string& w : words)
        if (w == "--")
            break;
        else if (w == option)
            return true;
    return false;
}

const char* CommandArgs::value(const char* option) const
{
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "--")
            break;
        else if (words[i] == option)
            return words[i + 1].c_str();
    return nullptr;
}

// Words of a space-separated list.
static bool listed(const char* list, const std::string& word)
{
    const std::string all = std::string(" ") + list + " ";
    return !word.empty() && all.find(" " + word + " ") != std::string::npos;
}

// "--lines=5" as "--lines 5", for the options that take a value.
static bool split_values(const Command& c, CommandArgs* a)
{
    std::vector<std::string> words;
    bool                     options = true;
    for (const std::string& w : a->words) {
        const std::size_t eq = w.find('=');
        if (w == "--") options = false;
        if (options && w.rfind("--", 0) == 0 && eq != std::string::npos) {
            const std::string name = w.substr(0, eq);
            if (!listed(c.valued, name)) {
                usage_error(c.name,
                            listed(c.flags, name) ? "option '%s' takes no value"
                                                  : "unknown option '%s'",
                            name.c_str());
                return false;
            }
            words.push_back(name);
            words.push_back(w.substr(eq + 1));
            continue;
        }
        words.push_back(w);
    }
    a->words = words;
    return true;
}

// Only the command's own options (the valued ones with the word after them) and exactly its
// count of other words; false after printing a usage error.
static bool read_args(const Command& c, CommandArgs* a)
{
    if (!split_values(c, a)) return false;
    bool options = true;
    for (std::size_t i = 0; i < a->words.size(); ++i) {
        const std::string& w = a->words[i];
        if (options && w == "--") {
            options = false;
            continue;
        }
        if (options && listed(c.flags, w)) continue;
        if (options && listed(c.valued, w)) {
            if (++i >= a->words.size()) {
                usage_error(c.name, "%s needs a value", w.c_str());
                return false;
            }
            continue;
        }
        if (options && w.size() > 1 && w[0] == '-') {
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
        usage_error(c.name, "missing %s", c.synopsis);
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
    std::fprintf(stderr, "\nTry '%s --help'.\n", TOOL);
}

// The visit lock for the command: exclusive for a command that writes; shared for one that
// only reads, and none at all when the folder has no lock file to share. A change left half
// made is finished first, which needs the exclusive lock and write access.
static int lock_for(const Command& c, int* code)
{
    // A command that needs a game, where there is none, only reads before it refuses.
    const bool reads = c.reads_only || (c.needs_game && !utl_fileexists(CONFIG_FILE));
    int        lock = reads ? dos_lock_shared(LOCK_FILE, SYSOP_LOCK_SECONDS)
                            : dos_lock(LOCK_FILE, SYSOP_LOCK_SECONDS);
    if ((lock >= 0 || lock == DOS_LOCK_NONE) && reads && dead_step_left()) {
        dos_unlock(lock);
        lock = dos_lock(LOCK_FILE, SYSOP_LOCK_SECONDS);
        if (lock == DOS_LOCK_FAILED) {
            sysop_fail(
                "a change a visit left half made must be finished first, and %s can not "
                "be opened for writing in %s: %s; run the door or this tool as a user "
                "who may write there",
                LOCK_FILE, folder_shown().c_str(), std::strerror(errno));
            *code = SYSOP_PROBLEM;
            return lock;
        }
    }
    if (lock == DOS_LOCK_BUSY) {
        sysop_fail("a visit is running in this game folder; try again when it ends");
        *code = SYSOP_BUSY;
    } else if (lock == DOS_LOCK_FAILED) {
        sysop_fail("%s can not be opened in %s: %s", LOCK_FILE, folder_shown().c_str(),
                   std::strerror(errno));
        *code = SYSOP_PROBLEM;
    }
    return lock;
}

int main(int argc, char** argv)
{
    ToolLine  line;
    const int read = read_tool_line(argc, argv, &line);
    if (read != SYSOP_DONE) return read;
    if (line.version) {
        std::printf("%s (%s %s)\n", TOOL, GAME_NAME, GAME_VERSION);
        return SYSOP_DONE;
    }
    if (line.help && !line.command) {
        print_usage(stdout);
        return SYSOP_DONE;
    }
    if (!line.command) {
        if (!line.rest.empty()) return tool_usage_error("unknown option", line.rest[0]);
        std::fprintf(stderr, "%s: no command given\nTry '%s --help'.\n", TOOL, TOOL);
        return SYSOP_USAGE;
    }
    const Command& command = *line.command;
    if (line.help) {
        print_command_help(command);
        return SYSOP_DONE;
    }
    CommandArgs args{command.name, line.rest, {}};
    if (!read_args(command, &args)) return SYSOP_USAGE;
    running = command.name;
    if (line.folder) {
        std::error_code error;
        started_in = std::filesystem::current_path(error);
        if (command.makes_folder && !make_folder_watched(line.folder)) {
            take_back();
            return SYSOP_PROBLEM;
        }
        std::filesystem::current_path(line.folder, error);
        if (error) {
            sysop_fail("cannot work in %s: %s", line.folder, error.message().c_str());
            take_back();
            return SYSOP_PROBLEM;
        }
    }
    if (command.makes_folder) {
        as_found.watching = true;
        note_entries();
    }
    // The door's own lock: while a visit holds it, nothing here may read or write the files.
    int       code = SYSOP_DONE;
    const int lock = lock_for(command, &code);
    if (code != SYSOP_DONE) {
        take_back();
        return code;
    }
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the file-size limit fails, and is said so
    on_write_failure(write_failed);
    if (lock >= 0)
        recover_dead_step();  // a change a killed visit or tool left half made, finished or undone
    code = command.run(args);
    std::fflush(stdout);
    if (code != SYSOP_DONE) take_back();  // before the lock goes: no other run sees the traces
    dos_unlock(lock);
    return code;
}
