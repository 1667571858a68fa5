// The program's identity, read by the door and the game alike: what the BBS runs, what the
// game files are named after, the title, and the exit codes the BBS sees.
#pragma once

// A macro so that file names and messages can be joined to it in one literal.
#define PROGRAM_NAME "ZNTV2"

constexpr const char* GAME_NAME = "Zentravo II";
constexpr const char* GAME_VERSION = "v1.00c";

// Every end of the program gives the BBS one of these.
enum ExitCode : int {
    EXIT_BREAK = 0,      // Ctrl-Break or Ctrl-C ended it
    EXIT_ERROR = 1,      // the call ended (hang-up, idle, the sysop) or the start was unusable
    EXIT_NORMAL = 2,     // every orderly end of a visit
    EXIT_INSTALLED = 3,  // start-up created game files; the caller starts again to play
    EXIT_FATAL = 5,      // a fatal error once the line is open
};
