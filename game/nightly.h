// The once-a-day work of a returning player.
#pragma once
#include <cstdint>
#include "game/records/records.h"
#include "game/valuation.h"

// One night's amounts of a property: the eight attractions, then the ladies, then the total.
struct PropertyEarnings {
    std::int64_t attraction[ATTRACTION_COUNT];
    std::int64_t ladies;
    std::int64_t total;
};
// A night worked out and added to the player's cash, kept for its report.
struct NightReport {
    std::int32_t     days;      // 0: no night passed, nothing to show
    std::int64_t     odd_jobs;  // the pay of a player without property
    int              row_count;
    int              places[MAX_PROPERTIES];
    PropertyEarnings rows[MAX_PROPERTIES];
};
void collect_loan();
void work_out_night(NightReport* night);  // draws and pays the whole night; shows nothing
void show_night_report(const NightReport* night);
void nightly_processing();  // both at once
