// One property of ZNTV2.PRP; the file holds 160 of them in place-code order 4 to 163.
#pragma once
#include "util/date.h"

constexpr int MAX_LADIES = 10;
constexpr int PROPERTY_COUNT = 160;
constexpr int FIRST_PLACE = 4;   // 1ST & QOR, North West
constexpr int LAST_PLACE = 163;  // 40TH & QOR, South East

#pragma pack(push, 1)
struct LadyEntry {
    std::uint8_t  name_index;  // into lady_names
    std::uint8_t  loyalty;     // percent, at most 100
    std::uint8_t  hours;       // per day, at most 10
    std::uint8_t  condoms;     // "Protection", at most 100
    std::uint16_t rate;        // dollars per hour
    std::uint8_t  reserved[2];
};

struct PropertyRecord {
    char          name[20];     // empty until first bought; kept when sold back
    std::int16_t  owner;        // player number; 0: Big Mo, for sale
    std::int16_t  size;         // building units; 0: no building
    std::uint16_t attractions;  // bit i: attraction i stands here
    std::int32_t  land_price;   // dollars
    std::uint8_t  lady_count;
    LadyEntry     ladies[MAX_LADIES];
    std::uint8_t  reserved[6];
};
#pragma pack(pop)
static_assert(sizeof(LadyEntry) == 8);
static_assert(offsetof(LadyEntry, name_index) == 0);
static_assert(offsetof(LadyEntry, loyalty) == 1);
static_assert(offsetof(LadyEntry, hours) == 2);
static_assert(offsetof(LadyEntry, condoms) == 3);
static_assert(offsetof(LadyEntry, rate) == 4);
static_assert(offsetof(LadyEntry, reserved) == 6);
static_assert(sizeof(PropertyRecord) == 117);
static_assert(offsetof(PropertyRecord, name) == 0);
static_assert(offsetof(PropertyRecord, owner) == 20);
static_assert(offsetof(PropertyRecord, size) == 22);
static_assert(offsetof(PropertyRecord, attractions) == 24);
static_assert(offsetof(PropertyRecord, land_price) == 26);
static_assert(offsetof(PropertyRecord, lady_count) == 30);
static_assert(offsetof(PropertyRecord, ladies) == 31);
static_assert(offsetof(PropertyRecord, reserved) == 111);
