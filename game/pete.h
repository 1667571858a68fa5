// Stiff Pete's: the wardrobe, bought in this order.
#pragma once
#include <cstdint>

constexpr int            WARDROBE_PIECES = 10;
extern const char* const WARDROBE_NAMES[WARDROBE_PIECES];
std::int32_t             wardrobe_price(int piece);  // piece counted from 1
