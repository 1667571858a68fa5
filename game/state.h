// The visit state: one caller's visit, global for the whole run.
#pragma once
#include <cstdint>
#include "game/records/records.h"

enum LocationKind : std::int16_t {
    LOCATION_NONE = 0,
    LOCATION_STREET = 1,
    LOCATION_PROPERTY = 2,
    LOCATION_BIGMO = 3,
    LOCATION_ENREEKAY = 4,
    LOCATION_PETE = 5,
};

constexpr int MAX_LADY_NAMES = 50;
constexpr int LADY_NAME_SIZE = 15;  // 14 characters and the terminator

extern PlayerRecord   player;
extern std::int16_t   player_number;
extern std::int16_t   current_place;
extern std::int16_t   current_location;
extern std::int16_t   new_day;
extern Date           today;
extern GameConfig     config;
extern PropertyRecord property_table[PROPERTY_COUNT];
extern char (*lady_names)[LADY_NAME_SIZE];  // MAX_LADY_NAMES entries once loaded
extern int lady_name_count;

// The property on place code n (4 to 163); callers check the range first.
inline PropertyRecord& property_at(int place) { return property_table[place - FIRST_PLACE]; }

// random(n) of the game's formulas: 0 to n - 1; seeded once per run from the clock.
int  rnd(int n);
void rnd_seed(unsigned seed);
void rnd_seed_clock();  // from the date and the time of day, to the hundredth

// Adds to a player's cash, holding at the largest amount instead of wrapping negative.
void add_cash(PlayerRecord& who, std::int64_t amount);
