// Small text helpers: clearing, name case, digits, character positions.
#include <cstring>
#include "util/util.h"

namespace {

// A letter after one of these starts a new word of a name.
constexpr const char NAME_SEPARATORS[] = " ()-#@$^&*=+<[]>";

bool is_separator(char c) { return c != '\0' && std::strchr(NAME_SEPARATORS, c) != nullptr; }

}  // namespace

void utl_clear(void* buffer, int size)
{
    if (buffer && size > 0) std::memset(buffer, 0, static_cast<std::size_t>(size));
}

char utl_capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char* utl_namecase(char* text)
{
    if (!text) return text;
    bool word_start = true;
    for (char* p = text; *p; ++p) {
        *p = utl_capital(*p);
        if (!word_start && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
        word_start = is_separator(*p);
    }
    return text;
}

int utl_isnumber(const char* text)
{
    if (!text) return 0;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return 0;
    return 1;
}

int utl_typedchar(unsigned char b) { return b >= 0x20 && b != 0x7F; }

int utl_charpos(const char* text, char c)
{
    if (!text || c == '\0') return 0;
    const char* at = std::strchr(text, c);
    return at ? static_cast<int>(at - text) + 1 : 0;
}
