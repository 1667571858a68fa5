// Big Mo's: the loans' term and a player's list of properties.
#pragma once
#include "game/records/records.h"

constexpr int LOAN_DAYS = 10;  // a loan falls due this many days after it is taken
void          player_add_property(PlayerRecord* rec, int number, int place);
void          player_remove_property(PlayerRecord* rec, int index);
