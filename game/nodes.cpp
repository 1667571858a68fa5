// Several nodes on one game folder. A step, not the visit, owns the game files: it takes the
// folder lock once its key is taken, shared with the other nodes' reads, reads what it decides
// on fresh from the files and lets go; it holds the folder alone again only to store its
// writes. A visit waiting at its prompt or at a question holds nothing. Another lock
// keeps one player to one node. All are kernel locks on ZNTV2.LCK, let go however the visit
// ends.
#include "game/nodes.h"
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "door/bbs.h"
#include "door/terminal.h"
#include "game/files.h"
#include "game/install.h"
#include "game/journal.h"
#include "game/merge.h"
#include "game/state.h"
#include "game/visit.h"
#include "game/winning.h"
#include "platform/dos.h"
#include "platform/lock.h"
#include "util/dayclock.h"
#include "util/log.h"
#include "util/program.h"
#include "util/util.h"

namespace {

constexpr int TELL_AFTER_CS = 100;  // a wait longer than a second is told to the caller
// Installing, repairing or an ordinary step: the waiting node cannot tell which, nor need it.
constexpr const char* WAITING = "Waiting for another node to finish with the game files...";
// Slot 0 is the folder; the players' slots lie above it (slot 1 stays unused).
constexpr std::uint64_t FIRST_PLAYER_SLOT = 2;
constexpr std::uint64_t PLAYER_SLOTS = std::uint64_t{1} << 62;  // l_start stays positive

// A step that only reads shares the folder with the other readers; whatever may write holds
// it alone.
enum class Hold { NONE, SHARED, ALONE };

int  folder_lock = -1;
Hold folder_held = Hold::NONE;
bool steps_shared = false;  // the visit flow's steps; a routine run on its own shares nothing
int  player_lock = -1;

std::int32_t centiseconds_now() { return utl_dayclock().centisecond; }

std::int32_t centiseconds_since(std::int32_t start)
{
    return utl_dayspan(start, centiseconds_now(), CENTISECONDS_PER_DAY);
}

int open_lock_file()
{
    const int handle = dos_lock_open(LOCK_FILE);
    if (handle < 0) {
        // The sysop needs the reason and the user to put the folder's rights right.
        const char* why = std::strerror(errno);
        char        text[160];
        std::snprintf(text, sizeof text, LOCK_FILE " can not be opened: %s (the door runs as %s).",
                      why, dos_username());
        fatal_error(text);
    }
    return handle;
}

// Waits for a slot as long as it takes, guarding the line; tells the caller once after a second.
void wait_for_slot(int handle, std::uint64_t slot, const char* waiting, bool shared = false)
{
    const std::int32_t start = centiseconds_now();
    bool               told = false;
    for (;;) {
        const std::int32_t waited = centiseconds_since(start);
        const int          timeout =
            told ? -1 : (waited >= TELL_AFTER_CS ? 0 : (TELL_AFTER_CS - waited) * 10);
        const int got = shared ? dos_lock_take_shared(handle, slot, timeout)
                               : dos_lock_take(handle, slot, timeout);
        if (got == DOS_LOCK_TAKEN) break;
        if (got == DOS_LOCK_FAILED) fatal_error(LOCK_FILE " can not be locked.");
        trm_checkcarrier();  // a caller who hangs up while waiting has changed nothing yet
        if (!told && centiseconds_since(start) >= TELL_AFTER_CS) {
            trm_println(CC(14) "%s", waiting);
            told = true;
        }
    }
    if (told) last_key_time = trm_daysecond();  // the caller was kept waiting, not idle
}

// The caller's BBS name as player entry compares it: its first 20 characters, a to z folded.
std::uint64_t player_slot(const char* bbs_name)
{
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (int i = 0; i < BBS_NAME_KEPT && bbs_name[i]; ++i) {
        char c = bbs_name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return FIRST_PLAYER_SLOT + hash % PLAYER_SLOTS;
}

// Every way to the game files finishes first what a node killed in the middle of its commit
// left: a write of our own would otherwise put its journal over the dead one's, a read would
// see its half. One look for the journal; the new copies a kill left without one are never
// used. Finishing writes, so a reader lets go and holds the folder alone for it: a shared
// hold is never turned into the other kind in place, another node could come between.
void hold_folder(const char* waiting, Hold kind = Hold::ALONE)
{
    if (folder_held == kind || folder_held == Hold::ALONE) return;
    if (folder_held == Hold::SHARED) node_step_end();
    if (folder_lock < 0) folder_lock = open_lock_file();
    wait_for_slot(folder_lock, DOS_LOCK_FOLDER, waiting, kind == Hold::SHARED);
    folder_held = kind;
    const bool left = journal_holds_step();  // kept between steps, only marked while in use
    if (kind == Hold::SHARED) {
        if (left) hold_folder(waiting);  // looks again: another node may have finished it meanwhile
        return;
    }
    if (left) recover_writes();
}

bool same_bbs_name(const char* a, const char* b, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y) return false;
        if (x == '\0') return true;
    }
    return true;
}

// What the step read at its key, the base its changes are measured against when it stores.
struct StepBase {
    bool           marked = false;
    GameConfig     config;
    PlayerRecord   player;
    PropertyRecord properties[PROPERTY_COUNT];
};
StepBase step_base;

// A won game whose reroll date has come: the next to read it rolls the new adventure.
bool reroll_due() { return config.adventure_over && utl_datecmp(&today, &config.reroll_date) >= 0; }

// Ends the visit when the files no longer hold its game: won on another node (as a call now
// would end, saving nothing; only a reroll that is due writes, and for that the folder stays
// held), or the players set up anew by a repair (nothing of this visit is written over them).
void end_when_game_gone(const PlayerRecord& fresh, bool found)
{
    if (config.adventure_over) {
        drop_writes();
        if (!reroll_due()) node_step_end();
        end_of_adventure();
    }
    if (!found || !same_bbs_name(fresh.bbs_name, player.bbs_name, sizeof player.bbs_name)) {
        drop_writes();
        node_step_end();
        leave_game();
    }
}

// The shared state afresh, with the folder held: the config, the town and this player.
void read_fresh()
{
    load_config();
    if (reroll_due() && folder_held == Hold::SHARED) {
        hold_folder(WAITING);  // the reroll writes: decided again with the folder alone
        load_config();
    }
    PlayerRecord fresh{};
    const bool   found = read_player(&fresh, player_number, 0, nullptr) == player_number;
    end_when_game_gone(fresh, found);
    load_properties();
    player = fresh;
}

// The town as stored now with the properties this step changed laid in, saved whole as ever;
// a property another node changed meanwhile refuses the step, whose decision rested on it.
// A step that changed no property reads nothing here. Returns the refusal, or nullptr with
// *read telling whether the town now is as stored.
const char* lay_properties_over_fresh(bool* read)
{
    *read = false;
    if (std::memcmp(property_table, step_base.properties, sizeof property_table) == 0)
        return nullptr;
    PropertyRecord mine[PROPERTY_COUNT];
    std::memcpy(mine, property_table, sizeof mine);
    load_properties();
    *read = true;
    for (int i = 0; i < PROPERTY_COUNT; ++i) {
        if (std::memcmp(&mine[i], &step_base.properties[i], sizeof mine[i]) == 0) continue;
        if (std::memcmp(&property_table[i], &step_base.properties[i], sizeof mine[i]) != 0)
            return merge_property_refusal(step_base.properties[i], property_table[i]);
        property_table[i] = mine[i];
    }
    save_properties();
    return nullptr;
}

}  // namespace

void node_hold_install() { hold_folder(WAITING); }

void node_share_steps(bool on)
{
    steps_shared = on;
    on_write_conflict(on ? merge_step_write : nullptr);
    if (on) return;
    node_step_end();
    step_base.marked = false;
    if (folder_lock >= 0) dos_lock_close(folder_lock);
    if (player_lock >= 0) dos_lock_close(player_lock);
    folder_lock = player_lock = -1;
}

void node_step_mark()
{
    step_base.marked = true;
    step_base.config = config;
    step_base.player = player;
    std::memcpy(step_base.properties, property_table, sizeof property_table);
    forget_reads();
}

void node_step_begin()
{
    if (!steps_shared || folder_held != Hold::NONE) return;  // a step under way keeps what it read
    if (player_number <= 0) {
        hold_folder(WAITING);  // still at the start: the visit flow loads and writes itself
        return;
    }
    hold_folder(WAITING, Hold::SHARED);  // it only reads: the other nodes may read beside it
    // What the other nodes did since this visit's last step; the caller's answers that follow
    // hold nothing.
    read_fresh();
    node_step_mark();
    node_step_end();
}

const char* node_step_store()
{
    const bool shared = steps_shared;
    // A look (a listing, statistics, help) changed nothing it read: nothing to hold or store.
    if (shared && step_base.marked && !writes_pending() &&
        std::memcmp(&player, &step_base.player, sizeof player) == 0 &&
        std::memcmp(property_table, step_base.properties, sizeof property_table) == 0)
        return nullptr;
    if (shared) {
        hold_folder(WAITING);
        GameConfig fresh{};
        read_held(CONFIG_FILE, 0, &fresh, sizeof fresh);
        if (fresh.adventure_over && !config.adventure_over) {
            load_config();  // won on another node while this caller was answering
            end_when_game_gone(player, true);
        }
    }
    // What the step changed is what differs from what it read, record by record.
    const long  player_at = static_cast<long>(player_number) * static_cast<long>(sizeof player);
    const char* refused = nullptr;
    bool        town_read = false;  // the town as stored, read under this hold
    if (step_base.marked) {
        refused = lay_properties_over_fresh(&town_read);
        if (refused)
            drop_writes();
        else {
            if (player.health < 0) player.health = 0;  // as write_player keeps a record
            if (player.cash < 0) player.cash = 0;
            write_held_over(PLAYER_FILE, player_at, &step_base.player, &player, sizeof player);
        }
    } else {
        write_player(&player, player_number);
        save_properties();
    }
    if (!refused) refused = commit_writes();
    if (shared && step_base.marked) {
        // The records as stored: another node's gift laid in, or the step refused. A step
        // stored as it was decided has its own record there already.
        if (refused || writes_laid_over()) {
            const PlayerRecord mine = player;
            PlayerRecord       fresh{};
            const bool found = read_player(&fresh, player_number, 0, nullptr) == player_number;
            end_when_game_gone(fresh, found);
            player = fresh;
            if (!refused) {
                player.position = mine.position;
                player.location = mine.location;
            }
        }
        if (refused || !town_read) load_properties();
        node_step_mark();
    }
    if (shared) node_step_end();
    return refused;
}

// Nothing is written under a shared hold: one is let go and the folder taken alone.
NodeWriteHold::NodeWriteHold() : took(steps_shared && folder_held == Hold::NONE)
{
    if (steps_shared) hold_folder(WAITING);
}

NodeWriteHold::~NodeWriteHold()
{
    if (took) node_step_end();
}

void node_step_end()
{
    if (folder_held == Hold::NONE) return;
    dos_lock_release(folder_lock);
    folder_held = Hold::NONE;
}

void node_claim_player()
{
    if (player_lock < 0) player_lock = open_lock_file();
    const int got = dos_lock_take(player_lock, player_slot(caller.caller_name), 0);
    if (got == DOS_LOCK_TAKEN) return;
    if (got == DOS_LOCK_FAILED) fatal_error(LOCK_FILE " can not be locked.");
    trm_println(CC(12) "You are already playing %s on another node.", GAME_NAME);
    utl_logreason("already playing on another node");
    dos_exit(EXIT_ERROR);
}
