// A visit on the street for the street, shop, picker and statistics tests: the visit globals,
// the test console and a temporary game folder with a players file of Alice (the caller) and Bob.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "door/bbs.h"
#include "door/terminal.h"
#include "game/state.h"
#include "platform/testcon.h"
#include "tests/unit/screen_text.h"
#include "tests/unit/seeds.h"
#include "tests/unit/temp_folder.h"

namespace street_test {

constexpr int ALICE = 1;
constexpr int BOB = 2;
constexpr int MINUTES = 500;
constexpr int START_PLACE = 13;  // 3rd & Qor, North East

// The names the loader would have read; a test's own, so leave_game leaves them alone.
inline char street_lady_names[MAX_LADY_NAMES][LADY_NAME_SIZE];

inline PlayerRecord named_player(const char* name)
{
    PlayerRecord rec{};
    std::snprintf(rec.bbs_name, sizeof rec.bbs_name, "%s", name);
    std::snprintf(rec.name, sizeof rec.name, "%s", name);
    rec.health = 100;
    rec.loan_rate = 10;
    rec.position = FIRST_PLACE;
    rec.location = LOCATION_STREET;
    rec.last_played = Date{1995, 25, 1};
    return rec;
}

inline void name_property(int place, const char* name, int owner = 0)
{
    PropertyRecord& p = property_at(place);
    std::snprintf(p.name, sizeof p.name, "%s", name);
    p.owner = static_cast<std::int16_t>(owner);
}

// The property table as it was: what a step changed is what differs from it.
struct TownBefore {
    PropertyRecord saved[PROPERTY_COUNT];
    TownBefore() { std::memcpy(saved, property_table, sizeof saved); }
    bool same() const { return std::memcmp(saved, property_table, sizeof saved) == 0; }
};

class StreetFixture : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        if (HasFatalFailure()) return;
        reset();
    }

    void TearDown() override
    {
        TempFolder::TearDown();
        lady_names = nullptr;
        lady_name_count = 0;
    }

    // A fresh visit in the same folder, for tests that loop over a table of cases.
    void reset()
    {
        testcon_install();
        testcon_setdate(1995, 1, 25);
        testcon_settime(10, 0, 0);
        last_key_time = trm_daysecond();
        caller = CallerInfo{};
        std::snprintf(caller.caller_name, sizeof caller.caller_name, "Alice");
        list_stop = 0;
        text_attribute = 7;
        std::memset(property_table, 0, sizeof property_table);
        for (int place = FIRST_PLACE; place <= LAST_PLACE; ++place)
            property_at(place).land_price = 1000;
        config = GameConfig{};
        std::snprintf(config.bbs_name, sizeof config.bbs_name, "Test BBS");
        player = named_player("Alice");
        player.minutes_left = MINUTES;
        player.cash = 15000;
        player_number = ALICE;
        current_place = START_PLACE;
        current_location = LOCATION_STREET;
        today = Date{1995, 25, 1};
        // Written anew each time: a test may change a name.
        lady_names = street_lady_names;
        const char* names[] = {"Anna", "Beth", "Cleo", "Dina", "Eve"};
        for (int i = 0; i < 5; ++i)
            std::snprintf(lady_names[i], LADY_NAME_SIZE, "%s", names[i]);
        lady_name_count = 5;
        rnd_seed(12345);
        write_players({player, named_player("Bob")});
    }

    // The players file: the placeholder, then these as numbers 1, 2, ...
    static void write_players(const std::vector<PlayerRecord>& players)
    {
        std::vector<PlayerRecord> all(1, PlayerRecord{});
        all.insert(all.end(), players.begin(), players.end());
        write_file("ZNTV2.PLY", std::string(reinterpret_cast<const char*>(all.data()),
                                            all.size() * sizeof(PlayerRecord)));
    }

    static std::vector<PlayerRecord> read_players()
    {
        const std::string         raw = read_file("ZNTV2.PLY");
        std::vector<PlayerRecord> all(raw.size() / sizeof(PlayerRecord));
        std::memcpy(all.data(), raw.data(), all.size() * sizeof(PlayerRecord));
        return all;
    }

    // What reached the local screen since the last call, CRs dropped.
    static std::string screen() { return without_cr(testcon_take()); }

    // Runs one handler or action on the queued keys and checks that it took all of them.
    static void run(void (*action)(), const std::string& keys)
    {
        testcon_keys(keys);
        action();
        EXPECT_FALSE(trm_keyready()) << "keys left over after " << keys;
    }

    static int minutes_spent() { return MINUTES - player.minutes_left; }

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

}  // namespace street_test
