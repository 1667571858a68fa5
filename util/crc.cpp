/*
 * Computes the checksum one byte at a time from a table built at compile time, so it needs no
 * set-up call.
 */
#include "util/crc.h"
#include <array>

namespace {

constexpr auto CRC_TABLE = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        table[n] = c;
    }
    return table;
}();

}  // namespace

std::uint32_t utl_crc32(const void* data, std::size_t size)
{
    const auto*   p = static_cast<const unsigned char*>(data);
    // Starting from all ones makes leading zero bytes count.
    std::uint32_t crc = ~0u;
    for (std::size_t i = 0; i < size; ++i)
        crc = CRC_TABLE[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
