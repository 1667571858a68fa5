// The game files: their names, all in the current folder, and their loads and records.
#pragma once
#include <cstdio>
#include "game/records/records.h"
#include "util/program.h"

// Macros so that a message can name its file in one literal.
#define CONFIG_FILE PROGRAM_NAME ".CFG"
#define PLAYER_FILE PROGRAM_NAME ".PLY"
#define PROPERTY_FILE PROGRAM_NAME ".PRP"
#define MESSAGE_FILE PROGRAM_NAME ".MSG"
#define DATA_FILE PROGRAM_NAME ".DAT"     // comes with the game; never written
#define LOCK_FILE PROGRAM_NAME ".LCK"     // kept in the game folder, never deleted
#define JOURNAL_FILE PROGRAM_NAME ".JNL"  // a step on its way to disk; gone between steps
#define LOG_FILE PROGRAM_NAME ".LOG"      // the sysop's record of visits; play never reads it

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
void       load_lady_names();
void       free_lady_names();
