// One player of ZNTV2.PLY; record k starts at byte k * 105, record 0 is a placeholder.
#pragma once
#include "util/date.h"

constexpr int MAX_PROPERTIES = 10;  // the properties list has room for ten place codes
constexpr int BBS_NAME_KEPT = 20;   // callers whose BBS names agree this far share a player

#pragma pack(push, 1)
struct PlayerRecord {
    char          bbs_name[25];  // caller's name from the BBS, cut to 20
    char          name[20];      // in-game name, unique regardless of case
    Date          last_played;
    std::int16_t  position;      // place code
    std::int16_t  location;      // LocationKind
    std::int16_t  minutes_left;  // the day's budget; may go negative
    std::int32_t  cash;          // dollars
    std::int8_t   health;        // percent
    std::uint16_t condoms;       // at most 1000
    Date          loan_due_date;
    std::int32_t  loan_due;      // 0: no loan
    std::uint8_t  reserved1[4];  // cleared with the loan
    std::uint8_t  property_count;
    std::int16_t  properties[MAX_PROPERTIES];  // place codes, in order of acquisition
    std::uint8_t  clothing_count;              // wardrobe pieces bought, 0 to 10
    std::uint8_t  loan_rate;                   // percent; 0: Big Mo lends nothing
    std::uint8_t  reserved2[8];
};
#pragma pack(pop)
static_assert(sizeof(PlayerRecord) == 105);
static_assert(offsetof(PlayerRecord, bbs_name) == 0);
static_assert(offsetof(PlayerRecord, name) == 25);
static_assert(offsetof(PlayerRecord, last_played) == 45);
static_assert(offsetof(PlayerRecord, position) == 49);
static_assert(offsetof(PlayerRecord, location) == 51);
static_assert(offsetof(PlayerRecord, minutes_left) == 53);
static_assert(offsetof(PlayerRecord, cash) == 55);
static_assert(offsetof(PlayerRecord, health) == 59);
static_assert(offsetof(PlayerRecord, condoms) == 60);
static_assert(offsetof(PlayerRecord, loan_due_date) == 62);
static_assert(offsetof(PlayerRecord, loan_due) == 66);
static_assert(offsetof(PlayerRecord, reserved1) == 70);
static_assert(offsetof(PlayerRecord, property_count) == 74);
static_assert(offsetof(PlayerRecord, properties) == 75);
static_assert(offsetof(PlayerRecord, clothing_count) == 95);
static_assert(offsetof(PlayerRecord, loan_rate) == 96);
static_assert(offsetof(PlayerRecord, reserved2) == 97);
