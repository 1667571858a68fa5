// What a player does on the street corner besides visiting the shops.
#pragma once
#include <cstdint>

void enter_property();
void examine_player();
void champion_of_game();
void list_properties();
void move_street();
void rest();
void summary_of_assets();
void top_ten_list();
// The Top Ten's order, also the sysop's score bulletin: among equal worths the later player first.
constexpr int TOP_PLACES = 10;
constexpr int TOP_NAME_SIZE = 20;  // 19 characters of a player's name
struct TopEntry {
    char         name[TOP_NAME_SIZE];
    std::int32_t worth;
    int          number;  // the player's record number
};
int top_ten_rank(TopEntry* table);  // TOP_PLACES entries from ZNTV2.PLY; returns those filled
