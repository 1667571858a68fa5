// The game folder's log: one dated line per event, appended whole. Play never depends on it:
// a line that cannot be written is dropped and nothing else changes.
#pragma once
#include <cstdint>

#define UTL_PRINTF(f, a) __attribute__((format(printf, f, a)))

constexpr long LOG_LIMIT = 1L << 20;  // past this many bytes the older half is dropped

// From now on lines go to the file name in the current folder, but only while the file guard
// is there (the game's own folder) and the disk keeps min_free bytes after the line.
void utl_logopen(const char* name, const char* guard, std::uint32_t min_free);
void utl_logclose();
// One line: "YYYY-MM-DD HH:MM:SS [node N, pid P, CALLER] " and the text; a line end inside the
// text becomes a blank. Nodes sharing a folder share its log, so each line says whose it is.
void utl_log(const char* fmt, ...) UTL_PRINTF(1, 2);
// The node and the caller the lines name from now on; empty or nullptr is "-" (not known).
void utl_lognode(const char* node);
void utl_logcaller(const char* name);
// Why the program is about to end (hang-up, idle, time, ...): the first reason given stands.
void        utl_logreason(const char* why);
const char* utl_logreason_given();  // nullptr when none was given
