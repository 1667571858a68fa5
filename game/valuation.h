// What properties and players are worth, and the attractions they are worth it by.
#pragma once
#include <cstdint>
#include "game/records/records.h"

struct Attraction {
    const char*   name;
    std::int32_t  cost;
    std::uint16_t size_required;
};
constexpr int               ATTRACTION_COUNT = 8;
constexpr int               ATTR_BAR = 0, ATTR_LOUNGE = 1, ATTR_RESTAURANT = 5, ATTR_HOTEL = 7;
constexpr int               CONSTRUCTION_UNIT_COST = 1000;  // dollars per unit of a new building
constexpr int               UNIT_COST = 100;                // dollars per unit added by expansion
constexpr int               MAX_BUILDING_SIZE = 5000;
inline constexpr Attraction AttractionTable[ATTRACTION_COUNT] = {
    {"Bar", 5000, 10},
    {"Lounge", 10000, 50},
    {"Casino Game Tables", 20000, 100},
    {"Slot Machines", 50000, 200},
    {"Performance Stage", 100000, 200},
    {"Restaurant", 200000, 500},
    {"Off Track Betting", 500000, 1000},
    {"Hotel Rooms", 1000000, 5000},
};
// A new building is exactly as big as the smallest attraction needs.
inline constexpr int INITIAL_BUILDING_SIZE = AttractionTable[0].size_required;
std::int32_t         property_value(int place);
std::int32_t         property_min_profit(int place);
std::int32_t         player_net_worth(const PlayerRecord* rec);
std::int32_t         sale_offer(int place);
std::int32_t         loan_limit(const PlayerRecord* rec);
