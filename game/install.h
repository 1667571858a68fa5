// Start-up checks, installation and reroll.
#pragma once
#include <cstdint>
#include "platform/dos.h"

constexpr std::uint32_t MIN_FREE_BYTES = 50000;  // room for the record files to grow
// "50,000 bytes of disk space must be available.", the figure from MIN_FREE_BYTES.
const char* disk_space_rule();

// Free bytes as DOS reports them: clusters x bytes per sector x sectors per cluster.
std::uint32_t disk_free_bytes(const DosDiskFree* df);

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
