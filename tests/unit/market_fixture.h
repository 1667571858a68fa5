// A prepared visit for the market, building, property and ladies tests: the visit globals,
// the test console and a temporary game folder with two players and an empty message pool.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "door/bbs.h"
#include "door/terminal.h"
#include "game/actions.h"
#include "game/state.h"
#include "platform/testcon.h"
#include "tests/unit/screen_text.h"
#include "tests/unit/seeds.h"
#include "tests/unit/temp_folder.h"

namespace market_test {

constexpr int ALICE = 1;  // the caller
constexpr int BOB = 2;    // a rival
constexpr int MINUTES = 500;

inline char test_lady_names[MAX_LADY_NAMES][LADY_NAME_SIZE] = {"Anna", "Beth", "Cleo", "Dina",
                                                               "Eve"};

inline PlayerRecord named_player(const char* name)
{
    PlayerRecord rec{};
    std::snprintf(rec.bbs_name, sizeof rec.bbs_name, "%s", name);
    std::snprintf(rec.name, sizeof rec.name, "%s", name);
    rec.health = 100;
    rec.loan_rate = 10;
    return rec;
}

inline LadyEntry lady(std::uint8_t name_index, std::uint8_t loyalty = 40, std::uint8_t hours = 7,
                      std::uint8_t condoms = 0, std::uint16_t rate = 80)
{
    LadyEntry l{};
    l.name_index = name_index;
    l.loyalty = loyalty;
    l.hours = hours;
    l.condoms = condoms;
    l.rate = rate;
    return l;
}

// Gives a property to a player; for the caller it joins `player`'s list too.
inline void give(int place, int owner, const char* name)
{
    PropertyRecord& p = property_at(place);
    p.owner = static_cast<std::int16_t>(owner);
    std::snprintf(p.name, sizeof p.name, "%s", name);
    if (owner == ALICE)
        player.properties[player.property_count++] = static_cast<std::int16_t>(place);
}

class MarketFixture : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        if (HasFatalFailure()) return;
        reset();
    }

    // A fresh visit in the same folder, for tests that loop over a table of cases.
    void reset()
    {
        testcon_install();
        testcon_setdate(1995, 1, 25);
        testcon_settime(10, 0, 0);
        last_key_time = trm_daysecond();  // the caller has just pressed a key
        caller = CallerInfo{};
        std::snprintf(caller.caller_name, sizeof caller.caller_name, "Alice");
        list_stop = 0;
        std::memset(property_table, 0, sizeof property_table);
        for (int place = FIRST_PLACE; place <= LAST_PLACE; ++place)
            property_at(place).land_price = 1000;
        player = named_player("Alice");
        player.minutes_left = MINUTES;
        player_number = ALICE;
        current_place = 12;
        current_location = LOCATION_BIGMO;
        today = Date{1995, 25, 1};
        lady_names = test_lady_names;
        lady_name_count = 5;
        rnd_seed(12345);

        std::vector<PlayerRecord> players{PlayerRecord{}, player, named_player("Bob")};
        write_file("ZNTV2.PLY", players.data(), players.size() * sizeof(PlayerRecord));
        MessageRecord free_slot{};
        write_file("ZNTV2.MSG", &free_slot, sizeof free_slot);
    }

    using TempFolder::write_file;
    static void write_file(const char* name, const void* data, std::size_t size)
    {
        std::ofstream out(name, std::ios::binary);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    // What reached the local screen since the last call, CRs dropped.
    std::string screen() { return without_cr(testcon_take()); }

    // The texts of the news waiting in ZNTV2.MSG for one player.
    std::vector<std::string> news_for(int recipient)
    {
        std::vector<std::string> out;
        std::ifstream            in("ZNTV2.MSG", std::ios::binary);
        MessageRecord            rec{};
        while (in.read(reinterpret_cast<char*>(&rec), sizeof rec))
            if (rec.kind == MSG_NEWS && rec.recipient == recipient) out.emplace_back(rec.text);
        return out;
    }

    // Runs one key handler on the queued keys and checks that it took all of them.
    void run(void (*handler)(), const std::string& keys)
    {
        testcon_keys(keys);
        handler();
        EXPECT_FALSE(trm_keyready()) << "keys left over after " << keys;
    }

    int minutes_spent() const { return MINUTES - player.minutes_left; }

public:
    // The minutes a drawn charge cost on a fresh visit under this seed.
    long charge_minutes(const DrawnCharge& c, unsigned seed)
    {
        reset();
        c.prepare();
        rnd_seed(seed);
        run(c.action, c.keys);
        return minutes_spent();
    }
};

// The visit state an action must leave alone when it refuses or is cancelled.
struct Snapshot {
    PlayerRecord                player_before;
    std::vector<PropertyRecord> table_before;

    Snapshot()
        : player_before(player), table_before(property_table, property_table + PROPERTY_COUNT)
    {
    }

    bool player_same() const { return std::memcmp(&player_before, &player, sizeof player) == 0; }
    bool table_same() const
    {
        return std::memcmp(table_before.data(), property_table, sizeof property_table) == 0;
    }
};

}  // namespace market_test
