// The program's identity, read by the door and the game alike: what the BBS runs, what the
// game files are named after, the title. Its exit codes stand beside dos_exit (platform/dos.h).
#pragma once

// A macro so that file names and messages can be joined to it in one literal.
#define PROGRAM_NAME "ZNTV2"

constexpr const char* GAME_NAME = "Zentravo II";
constexpr const char* GAME_VERSION = "v1.00c";
