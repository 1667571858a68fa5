// The output routines' formatting: printf's conversions, with the texts that are data marked.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "door/terminal.h"

namespace {

constexpr char DATA_MARK = TXT[0];

// One conversion of a format, as far as printf's own grammar goes.
struct Conversion {
    char text[32];  // "%", the flags, width, precision and length, the conversion letter
    bool star_width;
    bool star_precision;
    char length[3];  // "", "h", "hh", "l", "ll", "j", "z", "t" or "L"
    char letter;     // 0 when the format ends inside the conversion
};

// Reads the conversion that starts at the "%" of *f and moves *f past it.
Conversion read_conversion(const char** f)
{
    Conversion  c{};
    const char* p = *f + 1;
    p += std::strspn(p, "-+ #0");
    if (*p == '*') {
        c.star_width = true;
        ++p;
    } else {
        p += std::strspn(p, "0123456789");
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            c.star_precision = true;
            ++p;
        } else {
            p += std::strspn(p, "0123456789");
        }
    }
    const std::size_t length = std::strspn(p, "hljztL");
    if (length <= 2) std::memcpy(c.length, p, length);
    p += length;
    c.letter = *p;
    if (*p) ++p;
    const std::size_t n = static_cast<std::size_t>(p - *f);
    if (n < sizeof c.text && length <= 2)
        std::memcpy(c.text, *f, n);
    else
        c.letter = 0;  // longer than any conversion printf knows: the text ends here
    *f = p;
    return c;
}

// printf of one conversion with its value; the widths of "*" come first, as printf takes them.
template <class T>
void format_one(char* out, std::size_t size, const Conversion& c, int w, int p, T v)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"  // the text is one checked conversion
    if (c.star_width && c.star_precision)
        std::snprintf(out, size, c.text, w, p, v);
    else if (c.star_width)
        std::snprintf(out, size, c.text, w, v);
    else if (c.star_precision)
        std::snprintf(out, size, c.text, p, v);
    else
        std::snprintf(out, size, c.text, v);
#pragma GCC diagnostic pop
}

bool is(const Conversion& c, const char* length) { return std::strcmp(c.length, length) == 0; }

// The value of one conversion, formatted; false for a conversion this formatter does not take.
bool format_value(char* out, std::size_t size, const Conversion& c, std::va_list* args)
{
    const int w = c.star_width ? va_arg(*args, int) : 0;
    const int p = c.star_precision ? va_arg(*args, int) : 0;
    switch (c.letter) {
    case 'd':
    case 'i':
        if (is(c, "l"))
            format_one(out, size, c, w, p, va_arg(*args, long));
        else if (is(c, "ll"))
            format_one(out, size, c, w, p, va_arg(*args, long long));
        else if (is(c, "z") || is(c, "t"))
            format_one(out, size, c, w, p, va_arg(*args, std::ptrdiff_t));
        else if (is(c, "j"))
            format_one(out, size, c, w, p, va_arg(*args, std::intmax_t));
        else
            format_one(out, size, c, w, p, va_arg(*args, int));
        return true;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        if (is(c, "l"))
            format_one(out, size, c, w, p, va_arg(*args, unsigned long));
        else if (is(c, "ll"))
            format_one(out, size, c, w, p, va_arg(*args, unsigned long long));
        else if (is(c, "z") || is(c, "t"))
            format_one(out, size, c, w, p, va_arg(*args, std::size_t));
        else if (is(c, "j"))
            format_one(out, size, c, w, p, va_arg(*args, std::uintmax_t));
        else
            format_one(out, size, c, w, p, va_arg(*args, unsigned));
        return true;
    case 'c': format_one(out, size, c, w, p, va_arg(*args, int)); return true;
    case 's': format_one(out, size, c, w, p, va_arg(*args, const char*)); return true;
    case 'p': format_one(out, size, c, w, p, va_arg(*args, void*)); return true;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (is(c, "L"))
            format_one(out, size, c, w, p, va_arg(*args, long double));
        else
            format_one(out, size, c, w, p, va_arg(*args, double));
        return true;
    default: return false;
    }
}

}  // namespace

void trm_vformat(TrmFormatted* out, const char* fmt, std::va_list args)
{
    std::va_list ap;
    va_copy(ap, args);
    std::size_t n = 0;
    const auto  put = [&](char ch, bool data) {
        if (n + 1 >= TRM_FORMAT_SIZE) return;
        out->text[n] = ch;
        out->data[n] = data;
        ++n;
    };
    for (const char* f = fmt; *f;) {
        const bool data = *f == DATA_MARK;
        if (data && *++f != '%') continue;  // a mark belongs to the conversion right after it
        if (*f != '%') {
            put(*f++, false);
            continue;
        }
        if (f[1] == '%') {
            put('%', false);
            f += 2;
            continue;
        }
        const Conversion c = read_conversion(&f);
        char             value[TRM_FORMAT_SIZE];
        if (!c.letter || !format_value(value, sizeof value, c, &ap)) break;
        for (const char* v = value; *v; ++v)
            put(*v, data && c.letter == 's');
    }
    out->text[n] = '\0';
    va_end(ap);
}

void trm_format(TrmFormatted* out, const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    trm_vformat(out, fmt, args);
    va_end(args);
}
