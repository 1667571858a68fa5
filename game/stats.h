// The player and property statistics screens.
#pragma once
#include "game/records/records.h"

void show_player_statistics(const PlayerRecord* rec);
void show_property_statistics(int place);
