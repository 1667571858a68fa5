// The game files as the visit meets them: the start-up checks, the loads, the title, player
// entry, the news and the night, then play on the keys that come with the files.
// Input: for each of ZNTV2.CFG, .PLY, .PRP, .MSG, .DAT and the keys in turn, a two-byte
// little-endian length (0xFFFF: the file is missing) and that many bytes.
#include <cstring>
#include <filesystem>
#include <string>
#include "fuzz_folder.h"
#include "game/files.h"
#include "game/visit.h"

namespace {

constexpr std::uint16_t MISSING = 0xFFFF;
const char* const FILES[] = {CONFIG_FILE, PLAYER_FILE, PROPERTY_FILE, MESSAGE_FILE, DATA_FILE};

struct Input {
    const std::uint8_t* at;
    std::size_t         left;

    // The next part; false when it is missing.
    bool part(const std::uint8_t** data, std::size_t* size)
    {
        std::uint16_t length = 0;
        if (left >= 2) {
            length = static_cast<std::uint16_t>(at[0] | at[1] << 8);
            at += 2;
            left -= 2;
        } else {
            left = 0;
        }
        if (length == MISSING) return false;
        *size = length < left ? length : left;
        *data = at;
        at += *size;
        left -= *size;
        return true;
    }
};

// Whatever the last visit left: the files it wrote and the temporary copies beside them.
void clear_folder()
{
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        if (entry.path().filename() == LOCK_FILE) continue;  // held by this process
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_enter_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    clear_folder();
    free_lady_names();  // a visit ended by an exit leaves them loaded
    Input in{data, size};
    for (const char* name : FILES) {
        const std::uint8_t* bytes = nullptr;
        std::size_t         length = 0;
        if (in.part(&bytes, &length)) fuzz_write_file(name, bytes, length);
    }
    const std::uint8_t* keys = nullptr;
    std::size_t         key_count = 0;
    in.part(&keys, &key_count);

    testcon_install();
    testcon_keys(std::string(reinterpret_cast<const char*>(keys), key_count));
    char  program[] = "ZNTV2", local[] = "/L", zero[] = "0", name[] = "Ann";
    char* argv[] = {program, local, zero, zero, name, nullptr};
    fuzz_run([&] { visit_main(5, argv); });
    return 0;
}
