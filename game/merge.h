// What a step stores over what the other nodes stored while it waited for its caller.
#pragma once
#include <vector>
#include "game/records/records.h"

// The conflict hook of the journal (see on_write_conflict): a player's record takes the
// step's change field by field (cash as the amount it added or took, the properties list as
// the places it added or gave away); a property another node changed meanwhile refuses the
// step; a message whose slot was taken goes to another free slot.
const char* merge_step_write(const char* file, long* offset, const std::vector<char>& base,
                             std::vector<char>& mine, const std::vector<char>& fresh);
// The line for a property another node changed while this step decided on it.
const char* merge_property_refusal(const PropertyRecord& base, const PropertyRecord& fresh);
