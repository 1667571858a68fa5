// Every write to a game file goes through here. While the visit holds its writes they wait in
// memory (and the reads below see them) until commit_writes puts them all on disk as one step;
// otherwise each is committed at once.
#pragma once
#include <cstddef>

void        hold_writes(bool on = true);
void        write_held(const char* file, long offset, const void* data, std::size_t size);
void        replace_held(const char* file, const void* data, std::size_t size);
long        held_length(const char* file);  // -1 when the file is neither held nor on disk
std::size_t read_held(const char* file, long offset, void* out, std::size_t size);
bool        writes_held();    // the visit holds its writes until each step's end
void        commit_writes();  // on a failure: save_failed, with every file as before
void        drop_writes();
int         recover_writes();  // with the folder held: 1 when a dead visit's step was finished
// What a failed commit does instead of save_failed in a program with no caller to tell: the
// file that failed, why, and whether every file is as before (else the next start finishes
// the step from the journal). It must not return.
using WriteFailure = void (*)(const char* file, const char* reason, bool as_before);
void on_write_failure(WriteFailure report);
