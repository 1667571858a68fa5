// The names of the game files, all in the current folder.
#pragma once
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
