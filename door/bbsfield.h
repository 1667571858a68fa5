// Field readers that the command line and the drop files share.
#pragma once
#include <cstdint>

// A port given as a decimal number; a text that is no number gives 0, and one too large
// for the 16-bit field gives -1, so validation refuses it instead of seeing it wrap.
std::int16_t bbs_portnumber(const char* text);
