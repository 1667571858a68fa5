// The record files read whole as bytes, so that damage can be seen instead of refused.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include "game/files.h"
#include "platform/dos.h"
#include "sysop/sysop.h"
#include "util/program.h"
#include "util/util.h"

// Reads the game's record files as raw bytes and gives the sysop commands their shared folder and
// file helpers. read_raw is the base: its present flag tells an empty file from a missing one.
// read_raw_game fills one slot for each entry of GAME_FILES in table order, and RawGame::of turns
// a file's name back into that slot.
bool read_raw(const char* name, RawFile* out)
{
    *out = RawFile{};
    std::FILE* f = dos_fopen(name, "rb");
    if (!f) return false;
    out->present = true;
    std::uint8_t chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        out->bytes.insert(out->bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

// The entry's distance from the start of GAME_FILES is the slot number, so the third entry gives
// files[2]. The name must be one from that table.
RawFile& RawGame::of(const char* name) { return files[game_file(name) - GAME_FILES]; }

const RawFile& RawGame::of(const char* name) const { return files[game_file(name) - GAME_FILES]; }

RawGame read_raw_game()
{
    RawGame g;
    for (std::size_t i = 0; i < std::size(GAME_FILES); ++i)
        read_raw(GAME_FILES[i].name, &g.files[i]);
    return g;
}

bool game_installed(const char*)
{
    if (utl_fileexists(CONFIG_FILE)) return true;
    sysop_fail("%s holds no %s game (no %s); nothing was changed", folder_shown().c_str(),
               GAME_NAME, CONFIG_FILE);
    return false;
}

bool make_folder(const std::string& path)
{
    if (dos_makefolder(path.c_str()) == 0) return true;
    sysop_fail("cannot make the folder %s: %s", path.c_str(), std::strerror(errno));
    return false;
}

int write_raw(const char* name, const RawFile& file)
{
    return dos_replacefile(name, file.bytes.data(), file.bytes.size());
}

std::string dated_folder_name(const char* prefix)
{
    int year, month, day, hour, minute, second, hundredths;
    dos_getdate(&year, &month, &day);
    dos_gettime(&hour, &minute, &second, &hundredths);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", year, month, day, hour, minute,
                  second);
    const std::string base = std::string(prefix) + stamp;
    std::string       name = base;
    // Two repairs in one second each keep their own backup.
    std::error_code error;
    // If the base name is taken, "-2" is tried, then "-3" and so on. With the error_code form a
    // failed look-up returns false, which ends the loop instead of throwing.
    for (int n = 2; std::filesystem::exists(name, error); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}
