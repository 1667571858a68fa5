// The league's packets and settings as they come from other boards and from the folder: the
// first byte picks the reader, the rest is the file. What a reader takes, it writes back the
// same way every time, and what it writes it reads again.
#include <cstdlib>
#include <string>
#include "game/league.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string       why;
    if (data[0] & 1) {
        LeagueConfig c;
        if (!league_config_read(bytes, &c, &why)) {
            if (why.empty()) std::abort();  // a refusal always says why
            return 0;
        }
        const std::string once = league_config_bytes(c);
        LeagueConfig      again;
        if (!league_config_read(once, &again, &why) || league_config_bytes(again) != once)
            std::abort();
        return 0;
    }
    LeaguePacket p;
    if (!league_packet_read(bytes, &p, &why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    const std::string once = league_packet_bytes(p);
    LeaguePacket      again;
    if (!league_packet_read(once, &again, &why) || league_packet_bytes(again) != once) std::abort();
    // Whatever was taken keeps within the limits the screen and the hub rely on.
    if (p.boards.size() > std::size_t(LEAGUE_MAX_BOARDS) || once.size() > LEAGUE_STANDINGS_MAX)
        std::abort();
    return 0;
}
