// zntv2-sysop: the sysop's tool over a game folder. Its commands share the door's records,
// file routines and valuation; they print to standard output and never touch the console.
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>
#include "game/files.h"
#include "game/records/records.h"

#define SYS_PRINTF(f, a) __attribute__((format(printf, f, a)))

enum SysopExit : int {
    SYSOP_DONE = 0,     // the command did what was asked; check: the game is sound
    SYSOP_PROBLEM = 1,  // a problem found, or the command refused
    SYSOP_USAGE = 2,    // the command line is wrong
    SYSOP_BUSY = 3,     // a visit kept the game folder's lock past SYSOP_LOCK_SECONDS
};

constexpr int SYSOP_LOCK_SECONDS = 5;  // a visit step ends within this; a whole visit does not

// A command's arguments after its name; each command reads its own options.
// main.cpp has read them against the command's table entry before any command runs.
struct CommandArgs {
    const char*              command;
    std::vector<std::string> words;       // everything after the command name
    std::vector<std::string> positional;  // the words that are neither options nor their values
    bool                     has(const char* option) const;
    const char* value(const char* option) const;  // the word after the option, or nullptr
};

// --- text.cpp: code page 437 decoded, JSON strings ------------------------------------
// A fixed text field as the sysop reads it: the bytes before the terminator (or all of them),
// decoded from code page 437 to UTF-8.
std::string cp437_text(const char* field, std::size_t size);
// What the sysop typed, read in the locale's encoding, as code page 437 stores it. False, with
// why naming the first character code page 437 lacks (or the bytes that are no text).
bool cp437_from_locale(const std::string& given, std::string* stored, std::string* why);
// A text for a record field of size bytes, given on the command line as what ("the BBS
// name"): false after a usage error saying what is wrong. Limits count characters.
bool        command_text(const char* command, const char* what, const char* given, std::size_t size,
                         std::string* stored);
std::string json_string(const std::string& utf8);
std::string date_iso(const Date& d);   // "2026-12-25"; "" for no date
std::string json_date(const Date& d);  // "\"2026-12-25\"" or null
// A path the sysop typed, taken from the folder the tool was started in (not the game folder).
std::string caller_path(const std::string& path);
SYS_PRINTF(2, 3) void usage_error(const char* command, const char* fmt, ...);
// "zntv2-sysop COMMAND: " and the text, one line on standard error: every refusal and failure.
SYS_PRINTF(1, 2) void sysop_fail(const char* fmt, ...);
std::string folder_shown();  // the game folder's whole path, for messages

// --- gamefolder.cpp: the raw files as found, for checking and mending ------------------
struct RawFile {
    bool                      present = false;
    std::vector<std::uint8_t> bytes;
};
// The game files as found, in the order of GAME_FILES; examine_game leaves its mended copies
// here (ZNTV2.DAT: the installed copy when it is to be put back).
struct RawGame {
    RawFile        files[std::size(GAME_FILES)];
    RawFile&       of(const char* name);
    const RawFile& of(const char* name) const;
    // What stands where a record file goes (a folder, a pipe): repair moves it into its
    // safety copy, and the file is made as if it were missing.
    std::vector<std::string> in_the_way;
};
RawGame read_raw_game();  // every game file of the current folder
// Says "... holds no Zentravo II game" on standard error when the folder has no ZNTV2.CFG.
bool        game_installed(const char* command);
bool        make_folder(const std::string& path);  // with missing parents; says why not
bool        read_raw(const char* name, RawFile* out);
int         write_raw(const char* name, const RawFile& file);  // atomic; 0 on success
std::string dated_folder_name(const char* prefix);             // prefix-YYYYMMDD-HHMMSS

// commands.cpp: ZNTV2.DAT as the installation (cmake --install, the package) holds it, in
// share/zntv2 beside the tool's bin/ folder.
std::string installed_data_file();

// --- check.cpp -----------------------------------------------------------------------
// Each problem found ("ZNTV2.PLY player 3: cash -5000 is below 0") with what mending does
// about it ("set to 0"), mended on the copies in game. Returns the problems. The folder's
// own start-up checks run in the current folder; for a backup (to be restored) the disk's
// room is not its concern and ZNTV2.DAT may be left out.
// The words of a record whose bytes are not the game's; listings refuse what holds one.
constexpr const char TOO_DAMAGED[] = "too damaged to mend";
using ProblemReport = void (*)(const std::string& problem, const std::string& mended, void* ctx);
int examine_game(RawGame* game, bool backup, ProblemReport report, void* ctx);

// --- the commands ----------------------------------------------------------------------
bool install_args_valid(const CommandArgs& a);
bool reroll_args_valid(const CommandArgs& a);
bool log_args_valid(const CommandArgs& a);
bool config_args_valid(const CommandArgs& a);
bool league_args_valid(const CommandArgs& a);  // league.cpp
int  cmd_install(const CommandArgs& a);
int  cmd_config(const CommandArgs& a);
int  cmd_check(const CommandArgs& a);
int  cmd_repair(const CommandArgs& a);
int  cmd_backup(const CommandArgs& a);
int  cmd_restore(const CommandArgs& a);
int  cmd_players(const CommandArgs& a);
int  cmd_player(const CommandArgs& a);
int  cmd_properties(const CommandArgs& a);
int  cmd_messages(const CommandArgs& a);
int  cmd_bulletin(const CommandArgs& a);
int  cmd_reroll(const CommandArgs& a);
int  cmd_log(const CommandArgs& a);
int  cmd_league(const CommandArgs& a);  // league.cpp

// listings.cpp: the files behind a listing are there, whole and of their kind; false after a
// line on standard error for each one that is not.
bool listing_files_sound(const char* command, std::initializer_list<const char*> files);

// backup.cpp: the record files (and ZNTV2.DAT) into a folder; returns SysopExit
int backup_into(const std::string& folder);
