// Texts as the sysop reads them: code page 437 decoded to UTF-8, JSON strings, dates.
#include <cstdio>
#include <cstring>
#include <vector>
#include "platform/cp437.h"
#include "platform/locale_text.h"
#include "sysop/sysop.h"

// Converts text both ways between record fields and the sysop: stored bytes go out as UTF-8, and
// typed words come in as code page 437. Output for JSON takes two steps, since json_string expects
// text that is already UTF-8, such as cp437_text returns. On the way in, command_text calls
// cp437_from_locale, which only fills in the reason for a refusal; command_text prints it and adds
// the length limits. The functions share no state.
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
    // Only all three parts at zero mean no date; json_date relies on the empty text to write null.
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

namespace {

// Encodes one code point in one to four bytes, six bits to each trailing byte: U+00E9 gives 0xC0 |
// 3 and 0x80 | 0x29, the bytes C3 A9.
std::string utf8_of(std::uint32_t code)
{
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

}  // namespace

bool cp437_from_locale(const std::string& given, std::string* stored, std::string* why)
{
    // After a failure, stored may hold the characters before the refused one, so callers go by the
    // return value.
    stored->clear();
    std::vector<std::uint32_t> codes;
    if (!locale_text_codes(given, &codes)) {
        *why = "is not text in this locale's encoding (check LANG or LC_ALL)";
        return false;
    }
    for (const std::uint32_t code : codes) {
        char number[16];
        std::snprintf(number, sizeof number, "U+%04X", unsigned(code));
        // Typed lines refuse control bytes, so a stored text never holds one.
        if (code < 0x20 || code == 0x7F) {
            *why = std::string("holds the control character ") + number;
            return false;
        }
        const int pc = cp437_from_unicode(code);
        if (pc < 0) {
            *why = "holds \"" + utf8_of(code) + "\" (" + number +
                   "), which code page 437 has no character for";
            return false;
        }
        *stored += static_cast<char>(pc);
    }
    return true;
}

bool command_text(const char* command, const char* what, const char* given, std::size_t size,
                  std::string* stored)
{
    std::string why;
    if (!cp437_from_locale(given, stored, &why)) {
        // The reason starts with a verb, so that it reads on from what: "the BBS name holds ...".
        usage_error(command, "%s %s", what, why.c_str());
        return false;
    }
    // A field keeps its size less the terminator, one byte per character in code page 437.
    if (stored->empty() || stored->size() >= size) {
        // A field of 26 bytes takes 1 to 25 characters; an empty text is refused too.
        usage_error(command, "%s has %zu characters; it takes 1 to %zu", what, stored->size(),
                    size - 1);
        return false;
    }
    return true;
}
