// Texts as the sysop reads them: code page 437 decoded to UTF-8, JSON strings, dates.
#include <cstdio>
#include <cstring>
#include "platform/cp437.h"
#include "sysop/sysop.h"

std::string cp437_text(const char* field, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size && field[i] != '\0'; ++i) {
        char      utf8[4];
        const int n = cp437_to_utf8(static_cast<unsigned char>(field[i]), utf8);
        out.append(utf8, static_cast<std::size_t>(n));
    }
    return out;
}

std::string json_string(const std::string& utf8)
{
    std::string out = "\"";
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", b);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string date_iso(const Date& d)
{
    if (d.year == 0 && d.month == 0 && d.day == 0) return "";
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(d.year), unsigned(d.month),
                  unsigned(d.day));
    return text;
}

std::string json_date(const Date& d)
{
    const std::string iso = date_iso(d);
    return iso.empty() ? "null" : "\"" + iso + "\"";
}

std::string cp437_from_utf8(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto    b = static_cast<unsigned char>(utf8[i]);
        const int     extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        std::uint32_t code = extra == 0   ? b
                             : extra == 1 ? b & 0x1F
                             : extra == 2 ? b & 0x0F
                                          : b & 0x07;
        bool          whole = extra >= 0 && i + static_cast<std::size_t>(extra) < utf8.size();
        for (int k = 1; whole && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + k]);
            whole = (c & 0xC0) == 0x80;
            code = (code << 6) | (c & 0x3F);
        }
        // A byte that starts no whole character, or a character the PC cannot show, stays as
        // it came: a name stored in some other way may still match it byte for byte.
        const int pc = whole ? cp437_from_unicode(code) : -1;
        if (pc < 0) {
            out += utf8[i++];
            continue;
        }
        out += static_cast<char>(pc);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}
