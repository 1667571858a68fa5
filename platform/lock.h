// The host's advisory file lock: one visit at a time on a game folder.
#pragma once

enum : int { DOS_LOCK_BUSY = -1, DOS_LOCK_FAILED = -2 };

// Takes an exclusive lock on the named file (created when missing, never deleted), trying
// for up to wait_seconds. Returns a handle (0 or more) when taken, DOS_LOCK_BUSY when another
// open of the file still holds it, DOS_LOCK_FAILED when the file cannot be opened. The lock
// lasts until dos_unlock or until the program ends, however it ends.
int  dos_lock(const char* name, int wait_seconds);
void dos_unlock(int handle);
