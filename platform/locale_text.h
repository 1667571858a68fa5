// Text in the encoding of the user's locale, as Unicode code points.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The code points of text given in the locale's encoding (LC_ALL, LC_CTYPE, LANG). False at
// the first byte that begins no character in that encoding; codes then holds those before it.
bool locale_text_codes(const std::string& text, std::vector<std::uint32_t>* codes);
