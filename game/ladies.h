// The ladies of a property.
#pragma once
#include "game/records/records.h"

void property_add_lady(const LadyEntry* lady, int place);
void property_remove_lady(int index, int place);
void talk_to_ladies();
void fire_lady();
void give_condoms();
void hire_agent();
