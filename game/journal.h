// Every write to a game file goes through here. While the visit holds its writes they wait in
// memory (and the reads below see them) until commit_writes puts them all on disk as one step;
// otherwise each is committed at once.
#pragma once
#include <cstddef>
#include <vector>

void        hold_writes(bool on = true);
void        write_held(const char* file, long offset, const void* data, std::size_t size);
void        replace_held(const char* file, const void* data, std::size_t size);
long        held_length(const char* file);  // -1 when the file is neither held nor on disk
std::size_t read_held(const char* file, long offset, void* out, std::size_t size);
bool        writes_held();  // the visit holds its writes until each step's end
// On a failure: save_failed, with every file as before. Returns nullptr once stored, or the
// conflict hook's one line when the step was refused and nothing of it stored.
const char* commit_writes();
void        drop_writes();
int         recover_writes();      // with the folder held: 1 when a dead visit's step was finished
bool        journal_holds_step();  // the kept journal starts with its mark: a step is left in it
// What a failed commit does instead of save_failed in a program with no caller to tell: the
// file that failed, why, and whether every file is as before (else the next start finishes
// the step from the journal). It must not return.
using WriteFailure = void (*)(const char* file, const char* reason, bool as_before);
void on_write_failure(WriteFailure report);

// A write whose base (the bytes its step decided on) is given: commit_writes compares it with
// the disk. Other in-place writes take the bytes the step first read there as their base.
void write_held_over(const char* file, long offset, const void* base, const void* data,
                     std::size_t size);
void forget_reads();      // a new step: what it decides on is read from here
bool writes_pending();    // the step has written something, changed or not
bool writes_laid_over();  // the last commit laid a write over another node's change: the
                          // stored bytes are not the step's own
bool held_write_at(const char* file, long offset);
// Called, with the folder held, for a write whose bytes another node changed since the step
// read them: lays the step's change (mine, over base) into fresh, may move the write to
// another offset, and returns nullptr; or returns the line that tells the caller why his step
// was not carried out. Installed, it also keeps the step's reads.
using WriteConflict = const char* (*)(const char* file, long* offset, const std::vector<char>& base,
                                      std::vector<char>& mine, const std::vector<char>& fresh);
void on_write_conflict(WriteConflict hook);
