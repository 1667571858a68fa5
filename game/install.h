// The start-up check's disk rule, shared with its tests.
#pragma once
#include <cstdint>
#include "platform/dos.h"

constexpr std::uint32_t MIN_FREE_BYTES = 50000;  // room for the record files to grow

// Free bytes as DOS reports them: clusters x bytes per sector x sectors per cluster.
std::uint32_t disk_free_bytes(const DosDiskFree* df);
