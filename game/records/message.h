// One slot of ZNTV2.MSG; a slot is free when kind is 0.
#pragma once
#include "util/date.h"

enum : std::uint8_t { MSG_FREE = 0, MSG_NEWS = 1, MSG_MESSAGE = 2 };

#pragma pack(push, 1)
struct MessageRecord {
    std::uint8_t kind;       // MSG_FREE, MSG_NEWS or MSG_MESSAGE
    std::int16_t recipient;  // player number
    std::int16_t sender;     // player number of a message's writer; 0 in news; never shown
    char         text[70];
};
#pragma pack(pop)
static_assert(sizeof(MessageRecord) == 75);
static_assert(offsetof(MessageRecord, kind) == 0);
static_assert(offsetof(MessageRecord, recipient) == 1);
static_assert(offsetof(MessageRecord, sender) == 3);
static_assert(offsetof(MessageRecord, text) == 5);
