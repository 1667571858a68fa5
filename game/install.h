// Start-up checks, installation and reroll.
#pragma once
#include <cstdint>
#include <cstdio>
#include "platform/dos.h"
#include "util/program.h"

constexpr std::uint32_t MIN_FREE_BYTES = 50000;  // room for the record files to grow
// "50,000 bytes of disk space must be available.", the figure from MIN_FREE_BYTES.
const char*   disk_space_rule();
constexpr int LAND_PRICE_BASE = 800;
constexpr int LAND_PRICE_SPREAD = 1000;  // fresh land costs 800 to 1799

// What stops a visit when ZNTV2.DAT is missing or has no ladies' names.
#define NO_DATA_TEXT PROGRAM_NAME ".DAT is required for game to execute."
#define NO_NAMES_SECTION_TEXT PROGRAM_NAME ".DAT has no section of ladies' names."
#define NO_NAMES_TEXT PROGRAM_NAME ".DAT has no ladies' names in section 1."

// Free bytes as DOS reports them: clusters x bytes per sector x sectors per cluster.
std::uint32_t disk_free_bytes(const DosDiskFree* df);
std::int32_t  fresh_land_price();  // a new property's land, drawn as a fresh town draws it

// Everything that stops a visit at start-up or at loading, each in the door's own words and
// in the door's order: the disk's room (when disk is set), ZNTV2.DAT, the record files'
// sizes and kinds. A missing record file is no fault: the start-up checks create it.
// dat: the text file to judge, or nullptr for the folder's own ZNTV2.DAT.
int startup_problems(bool disk, std::FILE* dat, void (*report)(const char* problem, void* ctx),
                     void* ctx);
// The ladies' names of an open ZNTV2.DAT as load_lady_names finds them: the text it stops
// with, or nullptr when it loads at least one name.
const char* data_names_problem(std::FILE* dat);

// The record files a start finds missing, made as the door's first run makes them (players
// and properties only together, the news of a dropped adventure dropped with it); made()
// is told each file. Held writes: the caller commits them.
struct MissingFiles {
    bool game;  // ZNTV2.PRP or ZNTV2.PLY is missing: both are made
    bool mail;  // ZNTV2.MSG is missing
};
MissingFiles missing_record_files();
void         create_missing_files(MissingFiles missing, void (*made)(const char* file));

void startup_checks();
void recover_dead_step();  // with the folder held: finishes or drops a killed visit's step
bool dead_step_left();     // whether a killed visit left a journal or a temporary copy
void configure_game();
void reroll_properties();
void reroll_players();
void reroll_messages();
void print_rerolled(const char* file);  // "ZNTV2.xxx rerolled." on the screen
// The files themselves, made without a word on the screen (the sysop's tool uses them too).
void new_config(const char* bbs_name, int restore_interrupt);  // config, not yet saved
void create_property_file();  // fresh land prices into property_table and ZNTV2.PRP
void create_player_file();
void create_message_file();
void log_created_files(bool configured, bool game, bool mail);
