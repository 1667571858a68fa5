// The CRC-32 of zip and PNG (polynomial 0xEDB88320): the journal's and the league packets' check.
#pragma once
#include <cstddef>
#include <cstdint>

std::uint32_t utl_crc32(const void* data, std::size_t size);
