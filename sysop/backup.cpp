// check, repair, backup and restore: the game files as a whole.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include "game/files.h"
#include "game/game.h"
#include "game/install.h"
#include "sysop/sysop.h"
#include "util/log.h"
#include "util/util.h"

namespace {

// Every file a backup holds; the four record files make a backup, the text file may be absent.
struct BackupFile {
    const char* name;
    bool        required;
};
constexpr BackupFile kBackupFiles[] = {
    {CONFIG_FILE, true}, {PLAYER_FILE, true}, {PROPERTY_FILE, true},
    {MESSAGE_FILE, true}, {DATA_FILE, false},
};
constexpr const char* REPAIR_BACKUP_PREFIX = PROGRAM_NAME "-backup";

std::string in_folder(const std::string& folder, const char* name) { return folder + "/" + name; }

void print_line(const std::string& line, void*) { std::printf("%s\n", line.c_str()); }
void count_only(const std::string&, void*) {}

// All read before anything is written, so one missing file leaves everything as it was.
bool copy_set(const std::string& from, const std::string& to, const char* command)
{
    RawFile files[std::size(kBackupFiles)];
    for (std::size_t i = 0; i < std::size(kBackupFiles); ++i) {
        const BackupFile& b = kBackupFiles[i];
        if (!read_raw(in_folder(from, b.name).c_str(), &files[i]) && b.required) {
            std::fprintf(stderr, "zntv2-sysop %s: %s holds no backup: %s is missing; nothing "
                                 "was changed\n", command, from.c_str(), b.name);
            return false;
        }
    }
    for (std::size_t i = 0; i < std::size(kBackupFiles); ++i) {
        if (!files[i].present) continue;
        const std::string target = in_folder(to, kBackupFiles[i].name);
        if (write_raw(target.c_str(), files[i]) != 0) {
            std::fprintf(stderr, "zntv2-sysop %s: %s could not be written\n", command,
                         target.c_str());
            return false;
        }
        std::printf("%s (%zu bytes) -> %s\n", kBackupFiles[i].name, files[i].bytes.size(),
                    target.c_str());
    }
    return true;
}

void open_log() { utl_logopen(LOG_FILE, DATA_FILE, MIN_FREE_BYTES); }

}  // namespace

int backup_into(const std::string& folder, bool)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "zntv2-sysop: cannot make the folder %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return SYSOP_PROBLEM;
    }
    return copy_set(".", folder, "backup") ? SYSOP_DONE : SYSOP_PROBLEM;
}

int cmd_backup(const CommandArgs& a)
{
    const std::string folder = caller_path(a.positional[0]);
    const int code = backup_into(folder, false);
    if (code == SYSOP_DONE) {
        open_log();
        utl_log("Backed up into %s", folder.c_str());
    }
    return code;
}

int cmd_restore(const CommandArgs& a)
{
    const std::string folder = caller_path(a.positional[0]);
    if (!copy_set(folder, ".", "restore")) return SYSOP_PROBLEM;
    open_log();
    utl_log("Restored from %s", folder.c_str());
    return SYSOP_DONE;
}

int cmd_check(const CommandArgs&)
{
    // Not installed is a problem check reports like any other.
    RawGame game = read_raw_game();
    return examine_game(&game, false, print_line, nullptr) ? SYSOP_PROBLEM : SYSOP_DONE;
}

int cmd_repair(const CommandArgs&)
{
    const RawGame found = read_raw_game();
    if (!found.cfg.present) {
        std::fprintf(stderr, "zntv2-sysop repair: no %s: install the game first "
                             "(zntv2-sysop install); nothing was changed\n", CONFIG_FILE);
        return SYSOP_PROBLEM;
    }
    rnd_seed_clock();  // land for places a cut-off file lost
    RawGame mended = found;
    if (examine_game(&mended, false, count_only, nullptr) == 0) {
        std::printf("The game files are sound; nothing was changed.\n");
        return SYSOP_DONE;
    }
    const std::string backup = dated_folder_name(REPAIR_BACKUP_PREFIX);
    std::printf("Backing up into %s:\n", backup.c_str());
    if (backup_into(backup, false) != SYSOP_DONE) {
        std::fprintf(stderr, "zntv2-sysop repair: no backup, so nothing was changed\n");
        return SYSOP_PROBLEM;
    }
    mended = found;
    std::printf("Mending:\n");
    const int problems = examine_game(&mended, true, print_line, nullptr);
    const struct {
        const char*    name;
        const RawFile* before;
        const RawFile* after;
    } writes[] = {
        {PLAYER_FILE, &found.ply, &mended.ply},
        {PROPERTY_FILE, &found.prp, &mended.prp},
        {MESSAGE_FILE, &found.msg, &mended.msg},
        {CONFIG_FILE, &found.cfg, &mended.cfg},
    };
    open_log();
    for (const auto& w : writes) {
        if (w.before->present && w.before->bytes == w.after->bytes) continue;
        if (write_raw(w.name, *w.after) != 0) {
            utl_log("Repair: %s could not be written", w.name);
            std::fprintf(stderr, "zntv2-sysop repair: %s could not be written; the backup in "
                                 "%s holds the files as they were\n", w.name, backup.c_str());
            return SYSOP_PROBLEM;
        }
    }
    utl_log("Repaired %d problems; the files as they were are in %s", problems, backup.c_str());
    RawGame after = read_raw_game();
    if (examine_game(&after, false, count_only, nullptr) != 0) {
        std::fprintf(stderr, "zntv2-sysop repair: problems remain; see zntv2-sysop check\n");
        return SYSOP_PROBLEM;
    }
    std::printf("Mended %d problems; the files as they were are in %s.\n", problems,
                backup.c_str());
    return SYSOP_DONE;
}
