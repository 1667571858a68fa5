#include "game/state.h"
#include <climits>
#include <cstdlib>
#include "platform/dos.h"

PlayerRecord   player;
std::int16_t   player_number;
std::int16_t   current_place;
std::int16_t   current_location;
std::int16_t   new_day;
Date           today;
GameConfig     config;
PropertyRecord property_table[PROPERTY_COUNT];
char (*lady_names)[LADY_NAME_SIZE];
int lady_name_count;

static unsigned rnd_state = 1;

// Seeds that differ in a few low bits (clock readings a second apart) are spread over the
// whole state first, or the first draws of neighbouring runs would agree.
void rnd_seed(unsigned seed)
{
    std::uint32_t z = seed + 0x9E3779B9u;
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    z ^= z >> 16;
    rnd_state = z ? z : 1;
}

void rnd_seed_clock()
{
    int year, month, day, hour, minute, second, hundredths;
    dos_getdate(&year, &month, &day);
    dos_gettime(&hour, &minute, &second, &hundredths);
    const unsigned in_day = ((hour * 60u + minute) * 60u + second) * 100u + hundredths;
    rnd_seed(in_day ^ (static_cast<unsigned>(year * 372 + month * 31 + day) << 22));
}

// A small xorshift: at least 15 random bits, and a test can replay a run from its seed.
int rnd(int n)
{
    if (n <= 0) return 0;
    rnd_state ^= rnd_state << 13;
    rnd_state ^= rnd_state >> 17;
    rnd_state ^= rnd_state << 5;
    return static_cast<int>((rnd_state & 0x7FFFFFFF) % static_cast<unsigned>(n));
}

void add_cash(PlayerRecord& who, std::int64_t amount)
{
    std::int64_t sum = static_cast<std::int64_t>(who.cash) + amount;
    if (sum > INT32_MAX) sum = INT32_MAX;
    if (sum < INT32_MIN) sum = INT32_MIN;
    who.cash = static_cast<std::int32_t>(sum);
}
