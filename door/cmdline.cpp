// How the door was started: the command line, local mode, and the opening of the line.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include "door/bbs.h"
#include "door/bbsfield.h"
#include "door/serial.h"
#include "door/terminal.h"
#include "platform/bios.h"
#include "platform/com_host.h"
#include "platform/dos.h"
#include "util/log.h"
#include "util/program.h"
#include "util/util.h"

CallerInfo caller;

constexpr int  FATAL_TEXT_SIZE = 1024;
constexpr char LOCAL_SWITCH = 'L';  // /L port remote firstname lastname: no drop file

struct DropFileKind {
    char        letter;   // the /bbs switch
    const char* package;  // the BBS package as the usage text names it
    const char* file;     // the default file; the usage text shows it in small letters
    void (*read)(const char* file);
    // A file of another kind that this reader would misread: what to tell, else nullptr.
    const char* (*other_kind)(const char* file);
};

// In the order the switch letters are checked; the usage text lists the first half beside
// the second, and one left over on a row of its own.
constexpr DropFileKind DROP_FILES[] = {
    {'C', "WILDCAT", "CALLINFO.BBS", bbs_readcallinfo, nullptr},
    {'E', "EAZIHOST", "SYSTEM.HST", bbs_readsystemhst, nullptr},
    {'M', "MILTON", "USERINFO.TXT", bbs_readuserinfo, nullptr},
    {'P', "PCBOARD", "PCBOARD.SYS", bbs_readpcboard, nullptr},
    {'R', "RBBS", "DORINFO1.DEF", bbs_readdorinfo, nullptr},
    {'S', "SPITFIRE", "SFDOORS.DAT", bbs_readsfdoors, nullptr},
    {'T', "TAG/GAP", "DOOR.SYS", bbs_readdoorsys, bbs_door32shape},
    {'W', "WWIV", "CHAIN.TXT", bbs_readchain, nullptr},
    {'D', "DOOR32", "DOOR32.SYS", bbs_readdoor32, bbs_doorsysshape},
};
constexpr int DROP_FILE_KINDS = sizeof DROP_FILES / sizeof DROP_FILES[0];

// A break ends the visit through the ordinary exit, so the serial vector still goes back.
static void break_handler() { dos_exit(EXIT_BREAK); }

// A line refused at its opening is logged as a drop file's refusal is.
static void log_refusal(const char* text)
{
    utl_log("Start refused: %s", text);
    utl_logreason("error");
}

void bbs_startup()
{
    hostport_tell_refusals(log_refusal);
    dos_atexit(com_restore);
    dos_setbreakhandler(break_handler);
    bios_init();  // a sysop's console that cannot be had is said before anything else
    utl_dvdetect();
}

// The error, on standard output and standard error; then, when given, a second line that
// also goes to standard error (once, when that is where standard output leads too).
[[noreturn]] static void fatal_text(const char* text, const char* second)
{
    utl_log("Start refused: %s", text);
    utl_logreason("error");
    const int same = host_stderr_is_stdout();
    std::printf("\n%s Error: %s\n", PROGRAM_NAME, text);
    if (second && !same) std::printf("%s\n", second);
    std::fflush(stdout);
    // The BBS's door log keeps standard error: the refusal reaches it too, once.
    if (!same) std::fprintf(stderr, "%s Error: %s\n", PROGRAM_NAME, text);
    if (second) std::fprintf(stderr, "%s\n", second);
    std::fflush(stderr);
    std::printf("\n");
    std::fflush(stdout);
    dos_exit(EXIT_ERROR);
}

void bbs_fatal(const char* fmt, ...)
{
    char    text[FATAL_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    fatal_text(text, nullptr);
}

void bbs_setlocal(const char* port, const char* remote, const char* first, const char* last)
{
    caller.ansi = 1;
    caller.comm_port = bbs_portnumber(port);
    caller.remote = remote[0] == '0' ? 0 : 1;
    if (last)
        std::snprintf(caller.caller_name, sizeof caller.caller_name, "%s %s", first, last);
    else
        std::snprintf(caller.caller_name, sizeof caller.caller_name, "%s", first);
}

static const DropFileKind* drop_file_kind(char letter)
{
    for (const DropFileKind& kind : DROP_FILES)
        if (kind.letter == letter) return &kind;
    return nullptr;
}

// "/C  WILDCAT  (callinfo.bbs)" into text.
static void usage_cell(char* text, int size, const DropFileKind& kind)
{
    char file[16] = "";
    for (int i = 0; kind.file[i] && i < static_cast<int>(sizeof file) - 1; ++i)
        file[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(kind.file[i])));
    std::snprintf(text, size, "/%c  %-8s (%s)", kind.letter, kind.package, file);
}

static void show_switch_rows()
{
    constexpr int half = DROP_FILE_KINDS / 2;
    char          left[48], right[48];
    for (int row = 0; row < half; ++row) {
        usage_cell(left, sizeof left, DROP_FILES[row]);
        usage_cell(right, sizeof right, DROP_FILES[half + row]);
        std::printf("%-31s%s\n", left, right);
    }
    if (DROP_FILE_KINDS % 2) {
        usage_cell(left, sizeof left, DROP_FILES[DROP_FILE_KINDS - 1]);
        std::printf("%s\n", left);
    }
    std::putchar('\n');
}

[[noreturn]] static void show_usage(int exit_code)
{
    char title[64];
    std::snprintf(title, sizeof title, "%s %s", GAME_NAME, GAME_VERSION);
    std::printf("\n%s\n", title);
    for (const char* p = title; *p; ++p)
        std::putchar('-');
    std::putchar('\n');
    std::printf("%s%s", PROGRAM_NAME, ".EXE /bbs [filename]\n  or\n");
    std::printf("%s%s", PROGRAM_NAME, ".EXE /L port remote firstname lastname\n\n");
    std::fputs("/bbs can assume of of the following:\n\n", stdout);
    show_switch_rows();
    std::fputs("If a file name is not specified in the second argument, the\n", stdout);
    std::fputs("default file will be used.\n\n", stdout);
    std::printf("%s%s%s", "For more information see ", PROGRAM_NAME, ".SWT.\n\n");
    std::fflush(stdout);
    dos_exit(exit_code);
}

// What a Linux command answers to; any other first argument is read as a switch.
static void conventional_options(const char* arg)
{
    if (std::strcmp(arg, "--help") == 0) show_usage(EXIT_ANSWERED);
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("%s %s\n", GAME_NAME, GAME_VERSION);
        std::fflush(stdout);
        dos_exit(EXIT_ANSWERED);
    }
}

[[noreturn]] static void invalid_switch()
{
    std::printf("\n%s Error: Invalid /bbs switch defined.\n\n", PROGRAM_NAME);
    std::printf("For more information run %s.EXE with no command line arguments\n", PROGRAM_NAME);
    std::printf("or read %s.SWT.\n\n", PROGRAM_NAME);
    std::fflush(stdout);
    if (!host_stderr_is_stdout())
        std::fprintf(stderr, "%s Error: Invalid /bbs switch defined.\n", PROGRAM_NAME);
    dos_exit(EXIT_ERROR);
}

static char switch_letter(const char* arg)
{
    char letter = arg[0];
    if (letter == '/' || letter == '-' || letter == '\\' || letter == '+') letter = arg[1];
    return utl_capital(letter);
}

// NAME=VALUE on the door's entry: what the environment variable would say, for a BBS that runs
// its doors without a shell; it wins over the environment. 1 when arg is one.
static int entry_setting(const char* arg)
{
    if (std::strncmp(arg, "COM", 3) == 0 && arg[3] >= '1' && arg[3] <= '4' && arg[4] == '=') {
        line_set_value(arg[3] - '0', arg + 5);
        return 1;
    }
    if (std::strncmp(arg, BBS_TIME_SETTING "=", sizeof BBS_TIME_SETTING) == 0) {
        bbs_settimesetting(arg + sizeof BBS_TIME_SETTING);
        return 1;
    }
    return 0;
}

// The name as the sysop gave it, so that messages show the path he typed; the files are
// found whatever their letter case.
static std::string dropfile_name(const DropFileKind& kind, int argc, char** argv)
{
    if (argc < 3 || entry_setting(argv[2])) return kind.file;
    return argv[2];
}

[[noreturn]] static void refuse_dropfile(const std::string& name, const char* hint)
{
    char text[FATAL_TEXT_SIZE];
    std::snprintf(text, sizeof text, "%s is invalid or corrupt.", name.c_str());
    fatal_text(text, hint);
}

static int caller_valid()
{
    if (caller.caller_name[0] == '\0') return 0;
    if (caller.comm_port < 0 || caller.comm_port > 4) return 0;
    return !(caller.remote && caller.comm_port == 0);
}

void bbs_parseargs(int argc, char** argv)
{
    bbs_markstart();
    bbs_startup();
    bbs_dropnote[0] = '\0';
    for (int com = 1; com <= 4; ++com)
        line_set_value(com, "");
    if (argc < 2) show_usage(EXIT_ERROR);
    conventional_options(argv[1]);
    const char                letter = switch_letter(argv[1]);
    const DropFileKind* const kind = drop_file_kind(letter);
    if (!kind && letter != LOCAL_SWITCH) invalid_switch();
    std::string name;
    if (kind) {
        for (int i = 3; i < argc; ++i)
            entry_setting(argv[i]);
        name = dropfile_name(*kind, argc, argv);
        if (const char* hint = kind->other_kind ? kind->other_kind(name.c_str()) : nullptr)
            refuse_dropfile(name, hint);
        kind->read(name.c_str());
    } else {
        if (argc < 5) bbs_fatal("Incorrect options for /L switch.");
        bbs_setlocal(argv[2], argv[3], argv[4], argc > 5 ? argv[5] : nullptr);
    }
    if (!caller.remote) caller.comm_port = 0;
    if (!caller_valid()) {
        if (!kind) bbs_fatal("Invalid command line options.");
        if (bbs_dropnote[0]) utl_log("Start refused: %s", bbs_dropnote);
        refuse_dropfile(name, bbs_dropnote[0] ? bbs_dropnote : nullptr);
    }
    bbs_keeptime();
    trm_open();
}
