// The start-up check's disk rule, shared with its tests.
#pragma once
#include <cstdint>
#include "platform/dos.h"

constexpr std::uint32_t MIN_FREE_BYTES = 50000;  // room for the record files to grow
// "50,000 bytes of disk space must be available.", the figure from MIN_FREE_BYTES.
const char* disk_space_rule();

// Free bytes as DOS reports them: clusters x bytes per sector x sectors per cluster.
std::uint32_t disk_free_bytes(const DosDiskFree* df);

// The record files a start finds missing, made as the door's first run makes them (players
// and properties only together, the news of a dropped adventure dropped with it); made()
// is told each file. Held writes: the caller commits them.
struct MissingFiles {
    bool game;  // ZNTV2.PRP or ZNTV2.PLY is missing: both are made
    bool mail;  // ZNTV2.MSG is missing
};
MissingFiles missing_record_files();
void         create_missing_files(MissingFiles missing, void (*made)(const char* file));
