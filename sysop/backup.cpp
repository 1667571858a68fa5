// check, repair, backup and restore: the game files as a whole.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include "game/files.h"
#include "game/install.h"
#include "game/journal.h"
#include "game/state.h"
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
    {CONFIG_FILE, true},  {PLAYER_FILE, true}, {PROPERTY_FILE, true},
    {MESSAGE_FILE, true}, {DATA_FILE, false},
};
constexpr const char* REPAIR_BACKUP_PREFIX = PROGRAM_NAME "-backup";

std::string in_folder(const std::string& folder, const char* name) { return folder + "/" + name; }

void print_line(const std::string& line, void*) { std::printf("%s\n", line.c_str()); }
void count_only(const std::string&, void*) {}

// All read before anything is written, so one missing file leaves everything as it was.
bool read_set(const std::string& from, const char* command,
              RawFile (&files)[std::size(kBackupFiles)])
{
    for (std::size_t i = 0; i < std::size(kBackupFiles); ++i) {
        const BackupFile& b = kBackupFiles[i];
        if (!read_raw(in_folder(from, b.name).c_str(), &files[i]) && b.required) {
            std::fprintf(stderr,
                         "zntv2-sysop %s: %s holds no backup: %s is missing; nothing "
                         "was changed\n",
                         command, from.c_str(), b.name);
            return false;
        }
    }
    return true;
}

void print_copied(const RawFile (&files)[std::size(kBackupFiles)], const std::string& to)
{
    for (std::size_t i = 0; i < std::size(kBackupFiles); ++i)
        if (files[i].present)
            std::printf("%s (%zu bytes) -> %s\n", kBackupFiles[i].name, files[i].bytes.size(),
                        in_folder(to, kBackupFiles[i].name).c_str());
}

// A backup is a copy beside the game, file by file.
bool copy_out(const std::string& to)
{
    RawFile files[std::size(kBackupFiles)];
    if (!read_set(".", "backup", files)) return false;
    for (std::size_t i = 0; i < std::size(kBackupFiles); ++i) {
        if (!files[i].present) continue;
        const std::string target = in_folder(to, kBackupFiles[i].name);
        if (write_raw(target.c_str(), files[i]) != 0) {
            std::fprintf(stderr, "zntv2-sysop backup: %s could not be written: %s\n",
                         target.c_str(), std::strerror(errno));
            return false;
        }
    }
    print_copied(files, to);
    return true;
}

void open_log() { utl_logopen(LOG_FILE, DATA_FILE, MIN_FREE_BYTES); }

}  // namespace

int backup_into(const std::string& folder)
{
    if (!make_folder(folder)) return SYSOP_PROBLEM;
    return copy_out(folder) ? SYSOP_DONE : SYSOP_PROBLEM;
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
    const std::string folder = caller_path(a.positional[0]);
    RawFile           files[std::size(kBackupFiles)];
    if (!read_set(folder, "restore", files)) return SYSOP_PROBLEM;
    open_log();
    hold_writes();  // the whole set at once, through the door's journal: a kill leaves no mix
    for (std::size_t i = 0; i < std::size(kBackupFiles); ++i)
        if (files[i].present)
            replace_held(kBackupFiles[i].name, files[i].bytes.data(), files[i].bytes.size());
    commit_writes();
    print_copied(files, ".");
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
        std::fprintf(stderr,
                     "zntv2-sysop repair: no %s: install the game first "
                     "(zntv2-sysop install); nothing was changed\n",
                     CONFIG_FILE);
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
    if (backup_into(backup) != SYSOP_DONE) {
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
    hold_writes();  // the mended files at once, through the door's journal
    for (const auto& w : writes) {
        if (w.before->present && w.before->bytes == w.after->bytes) continue;
        replace_held(w.name, w.after->bytes.data(), w.after->bytes.size());
    }
    commit_writes();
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
