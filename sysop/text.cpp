// Texts as the sysop reads them: code page 437 decoded to UTF-8, JSON strings, dates.
#include <cstdio>
#include <cstring>
#include "platform/cp437.h"
#include "sysop/sysop.h"

std::string cp437_text(const char* field, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size && field[i] != '\0'; ++i) {
        char utf8[4];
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
