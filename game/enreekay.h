// Enreekay's: what attractions do to a street.
#pragma once
#include "game/records/records.h"

void street_boom(int place);
void apply_attraction_to_ladies(PropertyRecord* p, int attraction, int first, int end);
