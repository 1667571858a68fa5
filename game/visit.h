// The visit and its ends.
#pragma once

[[noreturn]] void visit_main(int argc, char** argv);
[[noreturn]] void leave_game();
[[noreturn]] void fatal_error(const char* message);
// The step's writes failed: the caller is told the game could not be saved, the sysop's
// screen and standard error get the detail, and the visit ends with the fatal exit code.
[[noreturn]] void save_failed(const char* detail);
// The one place a step is put on disk: the player's record, the properties when they
// changed, and whatever else the step wrote (other players, news, messages); then the
// step's confirmations are shown.
void commit_step();
// A step's closing line ("You now own the property."): shown once the step is on disk.
void confirm_step(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void show_clock();
void show_title();
