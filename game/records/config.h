// ZNTV2.CFG: exactly one GameConfig.
#pragma once
#include "util/date.h"

#pragma pack(push, 1)
struct GameConfig {
    char         bbs_name[50];  // shown in the exit banner
    std::uint8_t reserved1[15];
    std::uint8_t adventure_over;       // 1 after a win
    char         winner_name[20];      // kept through rerolls
    char         winner_bbs_name[25];  // kept through rerolls
    Date         reroll_date;          // zero when no adventure is finished
    std::uint8_t restore_interrupt;    // 1: put the serial vector back at exit
    std::uint8_t reserved2[5];
};
#pragma pack(pop)
static_assert(sizeof(GameConfig) == 121);
static_assert(offsetof(GameConfig, bbs_name) == 0);
static_assert(offsetof(GameConfig, reserved1) == 50);
static_assert(offsetof(GameConfig, adventure_over) == 65);
static_assert(offsetof(GameConfig, winner_name) == 66);
static_assert(offsetof(GameConfig, winner_bbs_name) == 86);
static_assert(offsetof(GameConfig, reroll_date) == 111);
static_assert(offsetof(GameConfig, restore_interrupt) == 115);
static_assert(offsetof(GameConfig, reserved2) == 116);
