// The game files, all in the current folder, the one table that says what each one is, and
// their loads and records.
#pragma once
#include <cstddef>
#include <cstdio>
#include "game/records/records.h"
#include "game/state.h"
#include "util/program.h"

// Macros so that a message can name its file in one literal.
#define CONFIG_FILE PROGRAM_NAME ".CFG"
#define PLAYER_FILE PROGRAM_NAME ".PLY"
#define PROPERTY_FILE PROGRAM_NAME ".PRP"
#define MESSAGE_FILE PROGRAM_NAME ".MSG"
#define DATA_FILE PROGRAM_NAME ".DAT"     // comes with the game; never written
#define LOCK_FILE PROGRAM_NAME ".LCK"     // kept in the game folder, never deleted
#define JOURNAL_FILE PROGRAM_NAME ".JNL"  // a step on its way to disk; unmarked between steps
#define LOG_FILE PROGRAM_NAME ".LOG"      // the sysop's record of visits; play never reads it

// What one game file is: its records and how many the start-up checks allow, whether a
// journal may name it (so also whether its new copy may be left over), whether a backup
// holds it. The record files are checked at start-up; the text file (record 0) is not.
struct GameFile {
    const char* name;
    long        record;       // bytes per record; 0: a text file of any length
    long        min_records;  // at least this many records
    bool        exact;        // exactly min_records of them
    bool        journaled;
    bool        backed_up;
    const char* wrong_size;  // the check's words, taking the bytes it must hold at least or exactly
    const char* not_whole;   // the check's words, taking the record size
};

// In the game's order; the tool's backup and restore go through it in this order too.
inline constexpr GameFile GAME_FILES[] = {
    {CONFIG_FILE, sizeof(GameConfig), 1, true, true, true, "a configuration is %ld.", ""},
    {PLAYER_FILE, sizeof(PlayerRecord), 1, false, true, true,
     "its placeholder record alone is %ld.", "not whole records of %ld."},
    {PROPERTY_FILE, sizeof(PropertyRecord), PROPERTY_COUNT, true, true, true,
     "a whole town is %ld.", ""},
    {MESSAGE_FILE, sizeof(MessageRecord), 1, false, true, true, "one slot alone is %ld.",
     "not whole slots of %ld."},
    {DATA_FILE, 0, 0, false, true, true, "", ""},  // the tool's restore replaces it
};

// The table's row for a name, nullptr for anything that is no game file.
const GameFile* game_file(const char* name);

// One line per record file whose kind or size is wrong, e.g.
// "ZNTV2.PRP has 7181 bytes; a whole town is 18720."; returns how many there were.
// A missing file is no fault here: the start-up checks create it.
int check_record_files(void (*report)(const char* problem, void* ctx), void* ctx);

void       load_config();
void       save_config();
void       load_properties();
void       save_properties();
int        read_player(PlayerRecord* dest, int number, int match_bbs_name, const char* text);
int        write_player(PlayerRecord* rec, int number);
int        player_file_records();  // records in ZNTV2.PLY, the placeholder included
int        player_name_in_use(const char* text);
int        property_name_in_use(const char* text);
void       post_message(const MessageRecord* rec);
std::FILE* open_data_section(int n);
bool       seek_data_section(std::FILE* f, int n);  // from f's start, past the marker's two lines
// Section 1 of an open ZNTV2.DAT as load_lady_names reads it: the count of names (into names
// when given, MAX_LADY_NAMES entries), or -1 when there is no section 1.
int  read_lady_names(std::FILE* f, char (*names)[LADY_NAME_SIZE]);
void load_lady_names();
void free_lady_names();
