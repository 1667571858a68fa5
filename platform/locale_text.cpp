// The locale's encoding read through the C library; UTF-8 through the one decoder the lines use.
#include "platform/locale_text.h"
#include <langinfo.h>
#include <clocale>
#include <cstring>
#include <cwchar>
#include "platform/cp437.h"

namespace {

// The locale chosen by the environment, only while a text is read: the rest of the program
// keeps the C locale's byte rules.
class EnvironmentLocale {
public:
    EnvironmentLocale()
    {
        const char* now = std::setlocale(LC_CTYPE, nullptr);
        saved_ = now ? now : "C";
        std::setlocale(LC_CTYPE, "");
    }
    ~EnvironmentLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    EnvironmentLocale(const EnvironmentLocale&) = delete;
    EnvironmentLocale& operator=(const EnvironmentLocale&) = delete;

    // The C locale names no encoding for bytes beyond ASCII; what arrives there today is UTF-8.
    static bool utf8()
    {
        const char* set = nl_langinfo(CODESET);
        return !set || std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "ANSI_X3.4-1968") == 0;
    }

private:
    std::string saved_;
};

bool utf8_codes(const std::string& text, std::vector<std::uint32_t>* codes)
{
    Utf8Reader reader;
    for (const char c : text) {
        const std::int32_t code = utf8_take(&reader, static_cast<std::uint8_t>(c));
        if (reader.malformed) return false;
        if (code != UTF8_PENDING) codes->push_back(static_cast<std::uint32_t>(code));
    }
    return reader.need == 0;
}

// glibc's wide characters are Unicode code points in every locale.
bool wide_codes(const std::string& text, std::vector<std::uint32_t>* codes)
{
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();) {
        wchar_t           wide = 0;
        const std::size_t n = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return false;
        codes->push_back(static_cast<std::uint32_t>(wide));
        i += n == 0 ? 1 : n;
    }
    return true;
}

}  // namespace

bool locale_text_codes(const std::string& text, std::vector<std::uint32_t>* codes)
{
    codes->clear();
    const EnvironmentLocale locale;
    return EnvironmentLocale::utf8() ? utf8_codes(text, codes) : wide_codes(text, codes);
}
