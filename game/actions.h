// What the locations' actions share: the minutes and health an action costs or gives, place
// codes, the names of streets and ladies, and the ladies' chances. Big Mo's, Enreekay's, the
// property menu and the ladies' actions all use them.
#pragma once
#include <cstddef>
#include "game/state.h"

// Every action pays a fixed part plus random(spread) minutes of the day.
inline void spend_minutes(int fixed, int spread)
{
    player.minutes_left = static_cast<std::int16_t>(player.minutes_left - (fixed + rnd(spread)));
}

constexpr int MAX_HEALTH = 100;  // percent
constexpr int LIST_PAGE = 18;    // a long listing pauses after this many lines
// A day's budget: health x 8 + random(80) minutes, so at most 879.
constexpr int DAY_MINUTES_PER_HEALTH = 8;
constexpr int DAY_MINUTES_SPREAD = 80;
constexpr int MOST_DAY_MINUTES = MAX_HEALTH * DAY_MINUTES_PER_HEALTH + DAY_MINUTES_SPREAD - 1;

// Adds to the player's health, up to full health.
inline void heal_player(int amount)
{
    const int health = player.health + amount;
    player.health = static_cast<std::int8_t>(health > MAX_HEALTH ? MAX_HEALTH : health);
}

// A place code that names one of the 160 properties.
inline bool valid_place(int place) { return place >= FIRST_PLACE && place <= LAST_PLACE; }

// The street of a place in name case, as lists and sentences show it ("1st & Qor").
const char* street_title(int place, char* out, std::size_t size);  // bigmo.cpp

// One of the current player's properties by the property picker: its index in
// player.properties, or MAX_PROPERTIES when the player gave up.
int pick_own_index();  // bigmo.cpp

// A lady's name; empty when her index lies outside the names loaded from ZNTV2.DAT.
const char* lady_name(const LadyEntry& lady);  // ladies.cpp

// A lady is hired on a draw of random(100) from 0 up to this chance, inclusive.
int hiring_chance(const PropertyRecord& p);  // ladies.cpp

// An agent fails on a draw of random(100) up to this protection, inclusive.
int agent_protection(const LadyEntry& lady);  // ladies.cpp
