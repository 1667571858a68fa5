// The host's advisory locks on a game folder's lock file. Every lock belongs to one open of
// the file and goes with it however the program ends, a kill included.
#pragma once
#include <cstdint>

enum : int { DOS_LOCK_TAKEN = 0, DOS_LOCK_BUSY = -1, DOS_LOCK_FAILED = -2, DOS_LOCK_NONE = -3 };

// The slot of the whole folder: every step of every node, and the sysop's tools, take it. It is
// flock(2) on the lock file, so `flock ZNTV2.LCK command` in a script takes it too.
constexpr std::uint64_t DOS_LOCK_FOLDER = 0;

// Opens the lock file (created when missing, never deleted); a handle, or DOS_LOCK_FAILED.
int dos_lock_open(const char* name);
// Takes one slot of the lock file for this handle, exclusively; a handle holds one slot at a
// time. Waits up to timeout_ms (0: one try, -1: no limit) without spending the processor. The
// wait ends early with DOS_LOCK_BUSY when the line, a key or a signal wakes the program, so
// the caller can look at its guards and call again: the request stays queued meanwhile.
int dos_lock_take(int handle, std::uint64_t slot, int timeout_ms);
// The same, shared with the other shared takers of the slot (a node that only reads): no
// exclusive taker meanwhile. A handle holding one kind is refused the other (DOS_LOCK_FAILED)
// until it lets go: the kernel's conversion lets go before it takes, so another could come
// between unseen.
int  dos_lock_take_shared(int handle, std::uint64_t slot, int timeout_ms);
void dos_lock_release(int handle);  // lets go of the slot held or asked for
void dos_lock_close(int handle);

// The whole folder for a tool: waits up to wait_seconds. A handle (0 or more), DOS_LOCK_BUSY
// when another node still holds it, DOS_LOCK_FAILED when the file cannot be opened.
// Failures leave errno telling why the file could not be opened.
int dos_lock(const char* name, int wait_seconds);
// The whole folder shared, for a tool that only reads: any number of readers together, none
// while a step holds it. The file is opened for reading and never created: DOS_LOCK_NONE when
// it is not there, since then no visit has run to share the folder with.
int  dos_lock_shared(const char* name, int wait_seconds);
void dos_unlock(int handle);
