// MS-DOS services as the door uses them. The host behind them lives in platform/ alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

void dos_getdate(int* year, int* month, int* day);
void dos_gettime(int* hour, int* minute, int* second, int* hundredths);

// Free space as DOS reports it: 16-bit counts, capped so their product fits 32 bits.
struct DosDiskFree {
    std::uint16_t avail_clusters;
    std::uint16_t total_clusters;
    std::uint16_t bytes_per_sector;
    std::uint16_t sectors_per_cluster;
};
int dos_getdiskfree(int drive, DosDiskFree* out);  // drive 0: current; 0 on success

// The set-date call; returns AL: 0 when the date was taken, 0xFF when it is impossible.
std::uint8_t dos_setdate(std::uint16_t year, std::uint8_t month, std::uint8_t day);

// Every end of the program gives the BBS one of these.
enum ExitCode : int {
    EXIT_BREAK = 0,      // Ctrl-Break or Ctrl-C ended it
    EXIT_ANSWERED = 0,   // --help and --version did what was asked
    EXIT_ERROR = 1,      // the call ended (hang-up, idle, the sysop) or the start was unusable
    EXIT_NORMAL = 2,     // every orderly end of a visit
    EXIT_INSTALLED = 3,  // start-up created game files; the caller starts again to play
    EXIT_FATAL = 5,      // a fatal error once the line is open
};

// Program end: runs the registered exit steps (last registered first), then ends.
void              dos_atexit(void (*step)());
[[noreturn]] void dos_exit(int code);  // code: one of ExitCode
int  dos_exitcode();  // while the exit steps run: the code the program ends with; else -1
void dos_setbreakhandler(void (*handler)());  // Ctrl-C / Ctrl-Break
// 1 when standard output and standard error lead to the same file (one terminal, one pipe).
int host_stderr_is_stdout();
// The user the program runs as, for a message about a file it may not open ("bbs", "uid 1001").
const char* dos_username();
long        dos_getpid();  // this process's id, which tells one node's log lines from another's

// Gives up the processor until the console or the line may have input, a signal comes, or
// timeout_ms pass (-1: no limit). A key wait passes its next deadline.
void dos_wait(int timeout_ms);
// The same for a short time: a send loop waiting for the line to take its bytes.
void dos_idle();
void dos_idle_wake();  // safe from the interrupt context
void dos_delay(int milliseconds);

// Files, named as DOS would name them: a name that does not exist as given is matched
// against the host folders regardless of letter case.
std::FILE* dos_fopen(const char* name, const char* mode);
// Replaces a whole file at once, so a crash never leaves it half-written. 0 on success.
int dos_replacefile(const char* name, const void* data, std::size_t size);

// Checked writes for whole steps. Each returns 0, or -1 with errno telling why; each puts
// what it wrote on the disk before it returns.
// The whole new content of a file, written beside it as its temporary copy (name + ".new").
int  host_writetemp(const char* name, const void* data, std::size_t size);
int  host_taketemp(const char* name);  // the temporary copy takes the file's place
void host_droptemp(const char* name);  // removes a temporary copy, if there is one
// Bytes written into an existing file at an offset (at its end, or beyond, it grows).
int dos_writeat(const char* name, long offset, const void* data, std::size_t size);
int dos_setsize(const char* name, long size);  // cuts a file (or lengthens it with zeros)
int dos_remove(const char* name);
// A file created or emptied, then filled with data.
int dos_writefile(const char* name, const void* data, std::size_t size);
// A folder and any missing folders above it, each with its parent's owner, group and group
// write (see dos_fit_to_folder). 0 when it is there afterwards; -1 with errno otherwise.
int dos_makefolder(const char* name);

// What a directory search tells of a name: whether it is there, whether it is a plain file
// (not a folder or a device), and its size. 0 when the name exists; -1 with errno otherwise.
struct DosFileInfo {
    bool regular;
    bool folder;
    long size;
};
int dos_fileinfo(const char* name, DosFileInfo* out);

// Replaces a whole file at once as dos_replacefile does, but leaves it to the cache: for a
// caller whose own journal is on the disk already and who calls dos_syncdisk before it
// forgets the journal. 0 on success.
int dos_replacefile_cached(const char* name, const void* data, std::size_t size);
int dos_syncdisk(const char* name);  // everything cached for the disk that holds name

// In-place writes left to the cache, for a step whose journal is on the disk already: it
// writes all its bytes with dos_writeat_cached, then puts them on the disk with one
// dos_flushfiles before it forgets the journal. Each returns 0, or -1 with errno.
int dos_writeat_cached(const char* name, long offset, const void* data, std::size_t size);
// What was written to these files, on the disk in one flush: the one file's data, or the
// whole disk that holds several (and any of them on another disk besides).
int dos_flushfiles(const char* const* names, std::size_t count);
// A file kept for use over and over (a journal): written over from its start, made when
// missing (its folder flushed then), never cut, so it grows only when the data is longer than
// any before; flushed once. Its first size bytes (as far as it reaches) are overwritten with
// zeros in place to mark it unused, its size kept, flushed when asked. 0, or -1 with errno.
int dos_writeover(const char* name, const void* data, std::size_t size);
int dos_zerostart(const char* name, std::size_t size, bool flush);
// Up to size bytes from the start of a file, without following a link or waiting on a
// device: how many were there (0 for a folder or a pipe), or -1 with errno.
int dos_readstart(const char* name, void* out, std::size_t size);
// Up to size bytes of the file from offset, in one open: how many were read (fewer where the
// file ends, none for a folder or a pipe), or -1 when it cannot be opened.
long dos_readat(const char* name, long offset, void* out, std::size_t size);
// A file's length, in one open (a pipe is not waited on), or -1 with errno when it cannot be
// opened or has none.
long dos_filelength(const char* name);

// Adds to the end of a file (created when missing) in one write, so that lines written by
// programs sharing the file never interleave. 0 on success.
int dos_appendfile(const char* name, const void* data, std::size_t size);
