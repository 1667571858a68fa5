// Free disk space as DOS counts it, and the set-date call that the door only ever probes with.
#include <sys/statvfs.h>
#include <cstdint>
#include "platform/dos.h"

namespace {

constexpr std::uint16_t SECTOR_BYTES = 512;
constexpr std::uint32_t MAX_CLUSTERS = 65535;  // DOS counts clusters in 16 bits
// 64 sectors of 512 bytes: 65535 such clusters still fit a signed 32-bit byte count.
constexpr std::uint32_t MAX_SECTORS_PER_CLUSTER = 64;

std::uint16_t clusters_of(std::uint64_t bytes, std::uint32_t cluster_bytes)
{
    const std::uint64_t n = bytes / cluster_bytes;
    return static_cast<std::uint16_t>(n > MAX_CLUSTERS ? MAX_CLUSTERS : n);
}

}  // namespace

int dos_getdiskfree(int drive, DosDiskFree* out)
{
    struct statvfs fs;
    if (!out || drive != 0 || statvfs(".", &fs) != 0) return -1;  // only the current drive exists
    const std::uint64_t avail = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    const std::uint64_t total = std::uint64_t(fs.f_blocks) * fs.f_frsize;
    // The smallest cluster that counts the free space in 16 bits keeps small amounts exact.
    std::uint32_t sectors = 1;
    while (sectors < MAX_SECTORS_PER_CLUSTER && avail / (SECTOR_BYTES * sectors) > MAX_CLUSTERS)
        sectors *= 2;
    const std::uint32_t cluster_bytes = SECTOR_BYTES * sectors;
    out->bytes_per_sector = SECTOR_BYTES;
    out->sectors_per_cluster = static_cast<std::uint16_t>(sectors);
    out->avail_clusters = clusters_of(avail, cluster_bytes);
    out->total_clusters = clusters_of(total, cluster_bytes);
    return 0;
}

// The host clock belongs to the host: every date is refused, as DOS refuses an impossible
// one, so the multitasker probe never finds DESQview.
std::uint8_t dos_setdate(std::uint16_t, std::uint8_t, std::uint8_t) { return 0xFF; }
