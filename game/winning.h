// Winning and the end of an adventure.
#pragma once

void              winning_test();
[[noreturn]] void end_of_adventure();
void              reroll_adventure(
                 void (*made)(const char* file));  // the files in the game's order, then config
