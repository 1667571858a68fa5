// How the door was started: the command line, local mode, and the opening of the line.
#include <cstdarg>
#include <cstdio>
#include <string>
#include "door/bbs.h"
#include "door/bbsfield.h"
#include "door/program.h"
#include "door/serial.h"
#include "platform/dos.h"
#include "util/util.h"

CallerInfo caller;

constexpr const char* SWITCH_LETTERS = "CEMPRSTWL";
constexpr int         FATAL_TEXT_SIZE = 1024;

// A break ends the visit through the ordinary exit, so the serial vector still goes back.
static void break_handler()
{
    dos_exit(0);
}

void bbs_startup()
{
    dos_atexit(com_restore);
    dos_setbreakhandler(break_handler);
    utl_dvdetect();
}

void bbs_fatal(const char* fmt, ...)
{
    char    text[FATAL_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::printf("\n%s Error: %s\n\n", PROGRAM_NAME, text);
    std::fflush(stdout);
    dos_exit(1);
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

[[noreturn]] static void show_usage()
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
    std::fputs("/C  WILDCAT  (callinfo.bbs)    /R  RBBS     (dorinfo1.def)\n", stdout);
    std::fputs("/E  EAZIHOST (system.hst)      /S  SPITFIRE (sfdoors.dat)\n", stdout);
    std::fputs("/M  MILTON   (userinfo.txt)    /T  TAG/GAP  (door.sys)\n", stdout);
    std::fputs("/P  PCBOARD  (pcboard.sys)     /W  WWIV     (chain.txt)\n\n", stdout);
    std::fputs("If a file name is not specified in the second argument, the\n", stdout);
    std::fputs("default file will be used.\n\n", stdout);
    std::printf("%s%s%s", "For more information see ", PROGRAM_NAME, ".SWT.\n\n");
    std::fflush(stdout);
    dos_exit(1);
}

[[noreturn]] static void invalid_switch()
{
    std::printf("\n%s Error: Invalid /bbs switch defined.\n\n", PROGRAM_NAME);
    std::printf("For more information run %s.EXE with no command line arguments\n", PROGRAM_NAME);
    std::printf("or read %s.SWT.\n\n", PROGRAM_NAME);
    std::fflush(stdout);
    dos_exit(1);
}

static char capital(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

static char switch_letter(const char* arg)
{
    char letter = arg[0];
    if (letter == '/' || letter == '-' || letter == '\\' || letter == '+')
        letter = arg[1];
    return capital(letter);
}

static const char* default_dropfile(char letter)
{
    switch (letter) {
    case 'C': return "CALLINFO.BBS";
    case 'E': return "SYSTEM.HST";
    case 'M': return "USERINFO.TXT";
    case 'P': return "PCBOARD.SYS";
    case 'R': return "DORINFO1.DEF";
    case 'S': return "SFDOORS.DAT";
    case 'T': return "DOOR.SYS";
    case 'W': return "CHAIN.TXT";
    default: return "";
    }
}

// Drop-file names are DOS names, so they are kept in capitals.
static std::string dropfile_name(char letter, int argc, char** argv)
{
    if (argc < 3)
        return default_dropfile(letter);
    std::string name = argv[2];
    for (char& c : name)
        c = capital(c);
    return name;
}

static void read_dropfile(char letter, const char* name)
{
    switch (letter) {
    case 'C': bbs_readcallinfo(name); break;
    case 'E': bbs_readsystemhst(name); break;
    case 'M': bbs_readuserinfo(name); break;
    case 'P': bbs_readpcboard(name); break;
    case 'R': bbs_readdorinfo(name); break;
    case 'S': bbs_readsfdoors(name); break;
    case 'T': bbs_readdoorsys(name); break;
    case 'W': bbs_readchain(name); break;
    }
}

static int caller_valid()
{
    if (caller.caller_name[0] == '\0')
        return 0;
    if (caller.comm_port < 0 || caller.comm_port > 4)
        return 0;
    return !(caller.remote && caller.comm_port == 0);
}

void bbs_parseargs(int argc, char** argv)
{
    bbs_startup();
    if (argc < 2)
        show_usage();
    const char letter = switch_letter(argv[1]);
    if (letter == '\0' || utl_charpos(SWITCH_LETTERS, letter) == 0)
        invalid_switch();
    const std::string name = dropfile_name(letter, argc, argv);
    if (letter == 'L') {
        if (argc < 5)
            bbs_fatal("Incorrect options for /L switch.");
        bbs_setlocal(argv[2], argv[3], argv[4], argc > 5 ? argv[5] : nullptr);
    } else {
        read_dropfile(letter, name.c_str());
    }
    if (!caller.remote)
        caller.comm_port = 0;
    if (!caller_valid()) {
        if (letter == 'L')
            bbs_fatal("Invalid command line options.");
        bbs_fatal("%s is invalid or corrupt.", name.c_str());
    }
    com_open();
}
