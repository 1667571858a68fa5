// Key and line input from a byte stream: the bytes go through the host keyboard's decoder,
// and the keys it makes answer the door's prompts, in an order the same bytes choose.
#include <cstring>
#include <string>
#include "door/terminal.h"
#include "fuzz_folder.h"
#include "platform/host_keys.h"

namespace {

constexpr int LINE_MAX = 64;

// One prompt, picked by op; each checks what it gives back.
void ask(std::uint8_t op, std::uint8_t arg)
{
    switch (op % 8) {
    case 0: trm_getkey(); break;
    case 1: {
        const char k = trm_hotkey("YNQ\r ");
        if (!std::strchr("YNQ\r ", k) || k == '\0') std::abort();
        break;
    }
    case 2: {
        char      line[LINE_MAX + 8];
        const int size = 2 + arg % LINE_MAX;
        std::memset(line, 'Z', sizeof line);
        const int got = trm_getline(line, size, 14, arg >> 6);
        // The line and its zero fit the buffer, and nothing beyond it is touched.
        const void* zero = std::memchr(line, '\0', static_cast<std::size_t>(size));
        if (!zero || line[size] != 'Z' || got != (line[0] != '\0')) std::abort();
        break;
    }
    case 3: {
        const int          digits = 1 + arg % 9;
        const std::int32_t n = trm_getnumber(digits);
        if (n < 0) std::abort();
        break;
    }
    case 4: {
        const std::int32_t limit = arg * 1000;
        const std::int32_t n = trm_asknumber(limit, 1 + arg % 9, "How many? ");
        if (n < 0 || n > limit) std::abort();
        break;
    }
    case 5: trm_yesno(); break;
    case 6: trm_askword(); break;
    case 7: trm_pause(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    testcon_install();
    // The first bytes choose the prompts; the rest is what the keyboard sent.
    const std::size_t   ops = 1 + data[0] % 16;
    const std::size_t   script = ops * 2 < size - 1 ? ops * 2 : size - 1;
    const std::uint8_t* bytes = data + 1 + script;
    std::size_t         left = size - 1 - script;
    while (left > 0) {
        std::size_t   used = 0;
        std::uint16_t key = 0;
        const int     got = hostkey_decode(bytes, left, true, &used, &key);
        if (used == 0 || used > left) std::abort();  // every call takes bytes, never too many
        if (got == HOSTKEY_KEY) {
            if (key & 0xFF)
                testcon_keys(std::string(1, static_cast<char>(key & 0xFF)));
            else
                testcon_extkey(static_cast<std::uint8_t>(key >> 8));
        }
        bytes += used;
        left -= used;
    }
    fuzz_run([&] {
        for (std::size_t i = 0; i + 1 < script; i += 2)
            ask(data[1 + i], data[2 + i]);
    });
    return 0;
}
