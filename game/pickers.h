// The shared choosing prompts.
#pragma once
#include <cstdint>
#include "game/records/records.h"

int pick_attraction();                                     // 0-7, 8: nothing
int pick_corner();                                         // place code, 0: nothing
int pick_lady(int place);                                  // 0-9, 10: nothing
int pick_player(PlayerRecord* dest);                       // player number, 0: nothing
int pick_property(int count, const std::int16_t* places);  // 0-9, 10 or more: nothing
