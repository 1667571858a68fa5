// The names of the game files, all in the current folder.
#pragma once
#include "door/program.h"

// Macros so that a message can name its file in one literal.
#define CONFIG_FILE PROGRAM_NAME ".CFG"
#define PLAYER_FILE PROGRAM_NAME ".PLY"
#define PROPERTY_FILE PROGRAM_NAME ".PRP"
#define MESSAGE_FILE PROGRAM_NAME ".MSG"
#define DATA_FILE PROGRAM_NAME ".DAT"    // comes with the game; never written
#define LOCK_FILE PROGRAM_NAME ".LCK"    // kept in the game folder, never deleted
