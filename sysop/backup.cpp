// check, repair, backup and restore: the game files as a whole.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include "game/files.h"
#include "game/install.h"
#include "game/journal.h"
#include "game/state.h"
#include "platform/dos.h"
#include "sysop/sysop.h"
#include "util/log.h"
#include "util/util.h"

namespace {

// A backup holds the files GAME_FILES says it does; the record files make one, the text
// file may be left out.
bool                  required(const GameFile& f) { return f.record != 0; }
constexpr const char* REPAIR_BACKUP_PREFIX = PROGRAM_NAME "-backup";

std::string in_folder(const std::string& folder, const char* name) { return folder + "/" + name; }

using Problems = std::vector<std::pair<std::string, std::string>>;

void collect(const std::string& problem, const std::string& mended, void* ctx)
{
    static_cast<Problems*>(ctx)->emplace_back(problem, mended);
}

// All read before anything is written, so one missing file leaves everything as it was.
// Without whole, a set that lacks files is taken as far as it goes.
bool read_set(const std::string& from, RawGame* set, bool whole = true)
{
    for (std::size_t i = 0; i < std::size(GAME_FILES); ++i) {
        const GameFile& g = GAME_FILES[i];
        set->files[i] = RawFile{};
        if (!g.backed_up) continue;
        const std::string path = in_folder(from, g.name);
        DosFileInfo       info{};
        // A folder in a file's place holds none of it.
        const bool file = dos_fileinfo(path.c_str(), &info) != 0 || !info.folder;
        if ((!file || !read_raw(path.c_str(), &set->files[i])) && required(g) && whole) {
            sysop_fail("%s holds no backup: %s is missing; nothing was changed", from.c_str(),
                       g.name);
            return false;
        }
    }
    return true;
}

void print_copied(const RawGame& set, const std::string& to)
{
    for (std::size_t i = 0; i < std::size(GAME_FILES); ++i)
        if (set.files[i].present)
            std::printf("%s (%zu bytes) -> %s\n", GAME_FILES[i].name, set.files[i].bytes.size(),
                        in_folder(to, GAME_FILES[i].name).c_str());
}

// A backup is a copy beside the game, file by file; a safety copy is one that repair or
// restore makes before replacing anything.
bool copy_out(const std::string& to, bool whole, bool safety = false)
{
    RawGame set;
    if (!read_set(".", &set, whole)) return false;
    for (std::size_t i = 0; i < std::size(GAME_FILES); ++i) {
        if (!set.files[i].present) continue;
        const std::string target = in_folder(to, GAME_FILES[i].name);
        if (write_raw(target.c_str(), set.files[i]) == 0) continue;
        if (safety)
            sysop_fail(
                "the safety copy %s could not be written: %s; the game files are as they "
                "were",
                target.c_str(), std::strerror(errno));
        else
            sysop_fail("%s could not be written: %s", target.c_str(), std::strerror(errno));
        return false;
    }
    print_copied(set, to);
    return true;
}

// The files as they are, into a dated folder beside them, before repair or restore replaces
// any: the folder's name, or "" after saying why there is none (and with no half copy left).
std::string safety_copy()
{
    const std::string folder = dated_folder_name(REPAIR_BACKUP_PREFIX);
    std::printf("Backing up into %s:\n", folder.c_str());
    if (make_folder(folder) && copy_out(folder, false, true)) return folder;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return "";
}

// The same examination as check's, of the set a restore would put in place, in its own folder:
// the door's checks look at the files where they are.
int examine_backup(const std::string& folder, const RawGame& set, Problems* problems)
{
    RawGame         game = set;
    std::error_code error;
    const auto      home = std::filesystem::current_path(error);
    std::filesystem::current_path(folder, error);
    if (error) {
        problems->emplace_back(folder + " can not be entered: " + error.message(), "");
        return 1;
    }
    const int found = examine_game(&game, true, collect, problems);
    std::filesystem::current_path(home, error);
    return found;
}

void open_log() { utl_logopen(LOG_FILE, DATA_FILE, MIN_FREE_BYTES); }

}  // namespace

int backup_into(const std::string& folder)
{
    return make_folder(folder) && copy_out(folder, true) ? SYSOP_DONE : SYSOP_PROBLEM;
}

int cmd_backup(const CommandArgs& a)
{
    const std::string folder = caller_path(a.positional[0]);
    const int         code = backup_into(folder);
    if (code == SYSOP_DONE) {
        open_log();
        utl_log("Backed up into %s", folder.c_str());
    }
    return code;
}

int cmd_restore(const CommandArgs& a)
{
    std::error_code   error;
    const std::string folder = std::filesystem::absolute(caller_path(a.positional[0]), error);
    RawGame           set;
    if (!read_set(folder, &set)) return SYSOP_PROBLEM;
    Problems problems;
    if (examine_backup(folder, set, &problems) > 0) {
        for (const auto& p : problems)
            sysop_fail("%s/%s.", folder.c_str(), p.first.c_str());
        sysop_fail("%s is not a sound backup; nothing was changed", folder.c_str());
        return SYSOP_PROBLEM;
    }
    const std::string safety = safety_copy();
    if (safety.empty()) return SYSOP_PROBLEM;
    open_log();
    hold_writes();  // the whole set at once, through the door's journal: a kill leaves no mix
    for (std::size_t i = 0; i < std::size(GAME_FILES); ++i)
        if (set.files[i].present)
            replace_held(GAME_FILES[i].name, set.files[i].bytes.data(), set.files[i].bytes.size());
    commit_writes();
    std::printf("Restoring from %s:\n", folder.c_str());
    print_copied(set, ".");
    std::printf("The files as they were are in %s.\n", safety.c_str());
    utl_log("Restored from %s; the files as they were are in %s", folder.c_str(), safety.c_str());
    return SYSOP_DONE;
}

int cmd_check(const CommandArgs&)
{
    // Not installed is a problem check reports like any other.
    RawGame  game = read_raw_game();
    Problems problems;
    examine_game(&game, false, collect, &problems);
    for (const auto& p : problems)
        std::printf("%s.\n", p.first.c_str());
    return problems.empty() ? SYSOP_DONE : SYSOP_PROBLEM;
}

int cmd_repair(const CommandArgs&)
{
    const RawGame found = read_raw_game();
    if (!found.of(CONFIG_FILE).present) {
        sysop_fail("no %s: install the game first (zntv2-sysop install); nothing was changed",
                   CONFIG_FILE);
        return SYSOP_PROBLEM;
    }
    rnd_seed_clock();  // fresh land for places a cut-off file lost
    // One examination, mending copies; what is written is what was listed.
    RawGame  mended = found;
    Problems problems;
    if (examine_game(&mended, false, collect, &problems) == 0) {
        std::printf("The game files are sound; nothing was changed.\n");
        return SYSOP_DONE;
    }
    const std::string backup = safety_copy();
    if (backup.empty()) return SYSOP_PROBLEM;
    for (const std::string& name : mended.in_the_way) {
        std::error_code error;
        std::filesystem::rename(name, in_folder(backup, name.c_str()), error);
        if (error) {
            sysop_fail("%s could not be moved into %s: %s", name.c_str(), backup.c_str(),
                       error.message().c_str());
            return SYSOP_PROBLEM;
        }
    }
    std::printf("Mending:\n");
    for (const auto& p : problems)
        std::printf("%s; %s.\n", p.first.c_str(), p.second.c_str());
    open_log();
    hold_writes();  // the mended files at once, through the door's journal
    for (std::size_t i = 0; i < std::size(GAME_FILES); ++i) {
        const RawFile& before = found.files[i];
        const RawFile& after = mended.files[i];
        if (!after.present || (before.present && before.bytes == after.bytes)) continue;
        replace_held(GAME_FILES[i].name, after.bytes.data(), after.bytes.size());
    }
    commit_writes();
    utl_log("Repaired %zu problems; the files as they were are in %s", problems.size(),
            backup.c_str());
    // The disk, not the copies, is what the next visit reads.
    RawGame  after = read_raw_game();
    Problems left;
    if (examine_game(&after, false, collect, &left) != 0) {
        for (const auto& p : left)
            sysop_fail("still: %s.", p.first.c_str());
        sysop_fail("problems remain; the files as they were are in %s", backup.c_str());
        return SYSOP_PROBLEM;
    }
    std::printf("Mended %zu problems; the files as they were are in %s.\n", problems.size(),
                backup.c_str());
    return SYSOP_DONE;
}
