// Several nodes on one game folder: the folder lock that steps and installation take, and the
// lock that keeps one player to one node. All are kernel locks on ZNTV2.LCK, let go however
// the visit ends.
#include <cstdint>
#include "door/bbs.h"
#include "door/terminal.h"
#include "game/files.h"
#include "game/game.h"
#include "platform/dos.h"
#include "platform/lock.h"
#include "util/program.h"

namespace {

constexpr int TELL_AFTER_CS = 100;  // a wait longer than a second is told to the caller
constexpr std::int32_t CS_PER_DAY = 8640000;
constexpr int BBS_NAME_KEPT = 20;  // as player entry matches a caller to a record
// Slot 0 is the folder; installation has its own slot while visits still take the folder
// whole; the players' slots lie above both.
constexpr std::uint64_t INSTALL_SLOT = 1;
constexpr std::uint64_t FIRST_PLAYER_SLOT = 2;
constexpr std::uint64_t PLAYER_SLOTS = std::uint64_t{1} << 62;  // l_start stays positive

int install_lock = -1;
int player_lock = -1;

std::int32_t centiseconds_now()
{
    int hour, minute, second, hundredths;
    dos_gettime(&hour, &minute, &second, &hundredths);
    return ((hour * 60 + minute) * 60 + second) * 100 + hundredths;
}

std::int32_t centiseconds_since(std::int32_t start)
{
    std::int32_t now = centiseconds_now();
    if (now < start)
        now += CS_PER_DAY;
    return now - start;
}

int open_lock_file()
{
    const int handle = dos_lock_open(LOCK_FILE);
    if (handle < 0)
        fatal_error(LOCK_FILE " can not be opened.");
    return handle;
}

// Waits for a slot as long as it takes, guarding the line; tells the caller once after a second.
void wait_for_slot(int handle, std::uint64_t slot, const char* waiting)
{
    const std::int32_t start = centiseconds_now();
    bool               told = false;
    for (;;) {
        const std::int32_t waited = centiseconds_since(start);
        const int timeout = told ? -1 : (waited >= TELL_AFTER_CS ? 0 : (TELL_AFTER_CS - waited) * 10);
        const int got = dos_lock_take(handle, slot, timeout);
        if (got == DOS_LOCK_TAKEN)
            break;
        if (got == DOS_LOCK_FAILED)
            fatal_error(LOCK_FILE " can not be locked.");
        trm_checkcarrier();  // a caller who hangs up while waiting has changed nothing yet
        if (!told && centiseconds_since(start) >= TELL_AFTER_CS) {
            trm_println(CC(14) "%s", waiting);
            told = true;
        }
    }
    if (told)
        last_key_time = trm_daysecond();  // the caller was kept waiting, not idle
}

// The caller's BBS name as player entry compares it: its first 20 characters, a to z folded.
std::uint64_t player_slot(const char* bbs_name)
{
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (int i = 0; i < BBS_NAME_KEPT && bbs_name[i]; ++i) {
        char c = bbs_name[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return FIRST_PLAYER_SLOT + hash % PLAYER_SLOTS;
}

}  // namespace

void node_hold_install()
{
    if (install_lock < 0)
        install_lock = open_lock_file();
    wait_for_slot(install_lock, INSTALL_SLOT,
                  "Another node is setting up the game files; this call goes on when it is done.");
}

void node_release_install()
{
    if (install_lock >= 0)
        dos_lock_release(install_lock);
}

void node_claim_player()
{
    if (player_lock < 0)
        player_lock = open_lock_file();
    const int got = dos_lock_take(player_lock, player_slot(caller.caller_name), 0);
    if (got == DOS_LOCK_TAKEN)
        return;
    if (got == DOS_LOCK_FAILED)
        fatal_error(LOCK_FILE " can not be locked.");
    trm_println(CC(12) "You are already playing %s on another node.", GAME_NAME);
    dos_exit(EXIT_ERROR);
}
