// What properties and players are worth, and what Big Mo pays and lends against it.
#include "game/valuation.h"
#include <cstdint>
#include "game/state.h"

namespace {

bool is_place(int place) { return place >= FIRST_PLACE && place <= LAST_PLACE; }

std::int32_t clamp32(std::int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::int32_t property_value(int place)
{
    if (!is_place(place)) return 0;
    const PropertyRecord& p = property_at(place);
    std::int64_t          value = p.land_price;
    if (p.size == 0) return clamp32(value);
    for (int i = 0; i < ATTRACTION_COUNT; ++i)
        if (p.attractions & (1u << i)) value += AttractionTable[i].cost;
    value += INITIAL_BUILDING_SIZE * CONSTRUCTION_UNIT_COST;
    value += static_cast<std::int64_t>(p.size - INITIAL_BUILDING_SIZE) * UNIT_COST;
    return clamp32(value);
}

std::int32_t property_min_profit(int place)
{
    if (!is_place(place)) return 0;
    const PropertyRecord& p = property_at(place);
    std::int64_t          profit = 0;
    for (int i = 0; i < ATTRACTION_COUNT; ++i)
        if (p.attractions & (1u << i)) profit += AttractionTable[i].cost / 4;
    const int ladies = p.lady_count < MAX_LADIES ? p.lady_count : MAX_LADIES;
    for (int i = 0; i < ladies; ++i)
        profit += static_cast<std::uint32_t>(p.ladies[i].hours) * p.ladies[i].rate;
    return clamp32(profit);
}

// Summed in 64 bits: a player whose cash is held at the 32-bit ceiling still has a worth.
std::int32_t player_net_worth(const PlayerRecord* rec)
{
    std::int64_t worth = rec->cash;
    const int count = rec->property_count < MAX_PROPERTIES ? rec->property_count : MAX_PROPERTIES;
    for (int i = 0; i < count; ++i)
        worth += property_value(rec->properties[i]);
    worth -= rec->loan_due;
    if (worth < 0) return 0;
    return clamp32(worth);
}

// Divided first: Big Mo pays nine tenths of the whole tens only.
std::int32_t sale_offer(int place) { return property_value(place) / 10 * 9; }

std::int32_t loan_limit(const PlayerRecord* rec) { return player_net_worth(rec) / 5; }
