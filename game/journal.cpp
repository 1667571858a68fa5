// A step's writes to the game files, held in memory and put on disk all together or not at
// all: an intent journal (ZNTV2.JNL) is written and flushed before any file changes in place,
// and the next start finishes a step whose journal is whole or forgets one that is not.
// The journal stays between steps, its size kept: once its step is whole, its mark (the magic
// it starts with) is overwritten with zeros, and one that does not start with it holds no step.
// The game files themselves keep their layouts.
#include "game/journal.h"
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "game/files.h"
#include "game/nodes.h"
#include "game/visit.h"
#include "platform/dos.h"
#include "util/crc.h"
#include "util/log.h"

namespace {

constexpr long WHOLE_FILE = -1;  // a held write that replaces the file's whole content

struct HeldWrite {
    std::string       file;    // the DOS name, e.g. ZNTV2.PLY
    long              offset;  // WHOLE_FILE: the data is the file's new content
    std::vector<char> data;
    std::vector<char> base;   // the bytes the step decided on; shorter: the file ended there
    std::vector<char> found;  // what the disk has there as the step stores, the folder held
};

// What the step read from the disk, kept while a conflict hook looks after the other nodes:
// the first read of a range is what the step's decision rests on.
struct HeldRead {
    std::string       file;
    long              offset;
    std::size_t       asked;
    std::vector<char> bytes;
};

std::vector<HeldWrite> held;
std::vector<HeldRead>  reads;
bool                   holding = false;
WriteConflict          conflict_hook = nullptr;
bool                   laid_over = false;  // the last commit laid a write over another's change

// Only the journaled files may be named in a journal, and so only their new copies can be
// left over: a journal is read back from the folder, so one naming anything else (a path,
// another file) is not trusted with a single byte.
bool journaled_file(const char* name)
{
    const GameFile* file = game_file(name);
    return file && file->journaled;
}

// The journal on disk: a header, the operations with their data, and a checksum of all of
// it last, so a journal cut short by a kill never passes for a whole one.
constexpr char JOURNAL_MAGIC[8] = {'Z', 'N', 'T', 'V', '2', 'J', 'N', 'L'};
constexpr int  JOURNAL_NAME_SIZE = 13;  // an 8.3 name and its zero byte
enum : std::uint8_t { OP_WRITE = 1, OP_REPLACE = 2 };

#pragma pack(push, 1)
struct JournalHeader {
    char          magic[8];
    std::uint32_t ops;
};
struct JournalOp {
    std::uint8_t  kind;
    char          name[JOURNAL_NAME_SIZE];
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t crc;  // of the data: inline for a write, the temporary copy for a replace
};
#pragma pack(pop)

void append(std::vector<char>& out, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    out.insert(out.end(), p, p + size);
}

// The bytes of a file as they are on disk (fewer where it ends).
std::vector<char> disk_bytes(const char* name, long offset, long size)
{
    std::vector<char> out;
    if (size <= 0) return out;
    out.resize(static_cast<std::size_t>(size));
    const long got = dos_readat(name, offset, out.data(), out.size());
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return out;
}

// The bytes of a range as the step first read them (shorter where the file ended), else as
// the disk has them now.
std::vector<char> base_of(const char* file, long offset, std::size_t size)
{
    const long end = offset + static_cast<long>(size);
    for (const HeldRead& r : reads) {
        const long got_end = r.offset + static_cast<long>(r.bytes.size());
        const bool ended = r.asked > r.bytes.size();  // the file ended where the read did
        if (r.file != file || r.offset > offset || (got_end < end && !ended)) continue;
        const long from = std::min(offset, got_end), to = std::min(end, got_end);
        return std::vector<char>(r.bytes.begin() + (from - r.offset),
                                 r.bytes.begin() + (to - r.offset));
    }
    // Past the end of the whole file as the step read it (a new record at its end): the step
    // saw nothing there, whatever another node put there since.
    for (const HeldRead& r : reads)
        if (r.file == file && r.offset == 0 && static_cast<long>(r.bytes.size()) <= offset)
            return {};
    return disk_bytes(file, offset, static_cast<long>(size));
}

HeldWrite* held_whole(const char* file)
{
    for (auto& w : held)
        if (w.offset == WHOLE_FILE && w.file == file) return &w;
    return nullptr;
}

WriteFailure failure_report = nullptr;  // set by a program with no caller to tell

// What went wrong, for the sysop: the file of the step, and the file and reason that failed;
// as_before: every file is as it was before the step (else the journal finishes it later).
[[noreturn]] void fail(const std::string& saving, const std::string& failed, int error,
                       bool as_before = true)
{
    held.clear();
    if (failure_report) failure_report(failed.c_str(), std::strerror(error), as_before);
    // The user too, as for the lock file: a file the door may not write is the usual cause.
    char detail[260];
    std::snprintf(detail, sizeof detail, "%s could not be saved (%s: %s; the door runs as %s).",
                  saving.c_str(), failed.c_str(), std::strerror(error), dos_username());
    save_failed(detail);
}

constexpr long LENGTH_KEPT = -1;  // a write that lay within the file left its length alone

struct Undo {
    std::string       file;
    long              offset;
    long              old_length;  // the file's length before the write; LENGTH_KEPT: within it
    std::vector<char> old_bytes;   // what the write covered, as far as the file reached
};

// Puts back what the applied writes changed, last first; false when that failed too. A write
// that failed before it changed a byte (past a file-size limit, say) needs nothing put back.
bool undo(const std::vector<Undo>& applied)
{
    bool ok = true;
    for (auto u = applied.rbegin(); u != applied.rend(); ++u) {
        const long size = static_cast<long>(u->old_bytes.size());
        if (size > 0 && disk_bytes(u->file.c_str(), u->offset, size) != u->old_bytes &&
            dos_writeat(u->file.c_str(), u->offset, u->old_bytes.data(), u->old_bytes.size()) != 0)
            ok = false;
        if (u->old_length != LENGTH_KEPT && dos_filelength(u->file.c_str()) != u->old_length &&
            dos_setsize(u->file.c_str(), u->old_length) != 0)
            ok = false;
    }
    return ok;
}

void drop_temps()
{
    for (const auto& w : held)
        if (w.offset == WHOLE_FILE) host_droptemp(w.file.c_str());
}

std::vector<char> build_journal()
{
    std::vector<char> out;
    JournalHeader     header{};
    std::memcpy(header.magic, JOURNAL_MAGIC, sizeof header.magic);
    header.ops = static_cast<std::uint32_t>(held.size());
    append(out, &header, sizeof header);
    for (const auto& w : held) {
        JournalOp op{};
        op.kind = w.offset == WHOLE_FILE ? OP_REPLACE : OP_WRITE;
        std::snprintf(op.name, sizeof op.name, "%s", w.file.c_str());
        op.offset = w.offset == WHOLE_FILE ? 0 : static_cast<std::uint32_t>(w.offset);
        op.size = static_cast<std::uint32_t>(w.data.size());
        op.crc = utl_crc32(w.data.data(), w.data.size());
        append(out, &op, sizeof op);
        if (op.kind == OP_WRITE) append(out, w.data.data(), w.data.size());
    }
    const std::uint32_t crc = utl_crc32(out.data(), out.size());
    append(out, &crc, sizeof crc);
    return out;
}

// The files a step wrote in place, each once, for the one flush that puts them on the disk.
void note_touched(std::vector<const char*>& touched, const char* name)
{
    if (std::none_of(touched.begin(), touched.end(),
                     [name](const char* t) { return std::strcmp(t, name) == 0; }))
        touched.push_back(name);
}

// Writes the held in-place writes to the cache, keeping what each covered (as found when the
// step was settled, the folder held since) and which files they touched; on a failure
// returns false with the failing file in failed.
bool apply_writes(std::vector<Undo>& applied, std::vector<const char*>& touched,
                  std::string& failed, int& error)
{
    for (const auto& w : held) {
        if (w.offset == WHOLE_FILE) continue;
        const bool within = w.found.size() == w.data.size();
        Undo u{w.file, w.offset, within ? LENGTH_KEPT : dos_filelength(w.file.c_str()), w.found};
        if (!within && u.old_length < 0) {
            failed = w.file;
            error = errno ? errno : ENOENT;
            return false;
        }
        applied.push_back(u);
        note_touched(touched, w.file.c_str());
        if (dos_writeat_cached(w.file.c_str(), w.offset, w.data.data(), w.data.size()) != 0) {
            failed = w.file;
            error = errno;
            return false;
        }
    }
    return true;
}

// Its mark overwritten in place: the size stays, so the next journal written over it is one
// write and one flush, with nothing to allocate.
bool clear_journal(bool flush)
{
    return dos_zerostart(JOURNAL_FILE, sizeof JOURNAL_MAGIC, flush) == 0;
}

// A step stored without a journal may change bytes that an older journal, cleared but not
// flushed, still names on the disk: the cleared journal reaches the disk first, so a power
// cut never brings that one back to be finished over this step. One with a step left in it
// is a dead step's, finished first.
bool journal_forgotten()
{
    DosFileInfo info{};
    if (dos_fileinfo(JOURNAL_FILE, &info) != 0) return errno == ENOENT;
    if (!info.regular) return true;  // no journal was ever written there
    if (journal_holds_step()) recover_writes();
    return clear_journal(true);
}

// A folder or device standing where a whole file goes would refuse the rename at the end;
// found now, before anything is written.
bool target_is_plain(const char* name)
{
    DosFileInfo info{};
    if (dos_fileinfo(name, &info) != 0) return errno == ENOENT;
    if (!info.regular) errno = info.folder ? EISDIR : EINVAL;
    return info.regular;
}

// With the folder held, each in-place write is read once against the disk as it is now: one
// on bytes another node changed since the step decided is laid over them by the conflict
// hook, or the step is refused; one of the bytes the disk already has is dropped, never
// written, journaled or flushed; the rest keep what they cover, to be put back on a failure.
const char* settle_over_disk()
{
    for (auto& w : held) {
        if (w.offset == WHOLE_FILE) continue;
        const long size = static_cast<long>(w.data.size());
        w.found = disk_bytes(w.file.c_str(), w.offset, size);
        if (!conflict_hook || w.found == w.base) continue;
        long        offset = w.offset;
        const char* refused = conflict_hook(w.file.c_str(), &offset, w.base, w.data, w.found);
        if (refused) return refused;
        laid_over = true;
        if (offset != w.offset || static_cast<long>(w.data.size()) != size) {
            w.offset = offset;
            w.found = disk_bytes(w.file.c_str(), w.offset, static_cast<long>(w.data.size()));
        }
    }
    std::erase_if(held,
                  [](const HeldWrite& w) { return w.offset != WHOLE_FILE && w.found == w.data; });
    return nullptr;
}

// The records of new whole content that differ from the file on disk, as in-place writes
// (each run of neighbouring records one write), appended to out; false when the content is
// not the file's own length in whole records, or the file not plainly there to compare with.
bool differing_records(const HeldWrite& whole, std::vector<HeldWrite>& out)
{
    const GameFile* file = game_file(whole.file.c_str());
    const long      size = static_cast<long>(whole.data.size());
    if (!file || file->record <= 0 || size % file->record != 0) return false;
    // One read a byte past the new length: it tells the file is just as long, and what it
    // holds (a folder or a pipe reads nothing).
    const std::vector<char> disk = disk_bytes(whole.file.c_str(), 0, size + 1);
    if (static_cast<long>(disk.size()) != size) return false;
    const auto differs = [&](long at) {
        return std::memcmp(disk.data() + at, whole.data.data() + at,
                           static_cast<std::size_t>(file->record)) != 0;
    };
    for (long at = 0; at < size;) {
        long end = at;
        while (end < size && differs(end))
            end += file->record;
        if (end > at)
            out.push_back({whole.file,
                           at,
                           {whole.data.begin() + at, whole.data.begin() + end},
                           {},
                           {disk.begin() + at, disk.begin() + end}});
        at = std::max(end, at + file->record);
    }
    return true;
}

// A whole file as long as before (the town, the configuration, the records after a step)
// is stored as the records that changed, in place under the journal like the step's other
// writes: no new copy to flush, no rename, no folder to flush. A file made, cut or grown
// keeps its new copy and rename, and so does any that is not plainly there.
void split_whole_files()
{
    std::vector<HeldWrite> out;
    for (auto& w : held)
        if (w.offset != WHOLE_FILE || !differing_records(w, out)) out.push_back(std::move(w));
    held = std::move(out);
}

}  // namespace

void hold_writes(bool on) { holding = on; }

void on_write_failure(WriteFailure report) { failure_report = report; }

namespace {

// A write held for the step's end; its base is given (base_given) or, for the conflict hook,
// the bytes the step first read there.
void hold_write(const char* file, long offset, const void* data, std::size_t size,
                const void* base_given)
{
    const char* bytes = static_cast<const char*>(data);
    const char* given = static_cast<const char*>(base_given);
    if (HeldWrite* whole = held_whole(file)) {
        // A file replaced in this step takes the write into its new content.
        const std::size_t end = static_cast<std::size_t>(offset) + size;
        if (whole->data.size() < end) whole->data.resize(end, '\0');
        std::memcpy(whole->data.data() + offset, bytes, size);
    } else {
        bool merged = false;
        for (auto& w : held) {
            if (w.file == file && w.offset == offset && w.data.size() == size) {
                std::memcpy(w.data.data(), bytes, size);
                if (given) w.base.assign(given, given + size);
                merged = true;
            }
        }
        if (!merged) {
            std::vector<char> base;
            if (given)
                base.assign(given, given + size);
            else if (conflict_hook)
                base = base_of(file, offset, size);
            held.push_back({file, offset, std::vector<char>(bytes, bytes + size), base, {}});
        }
    }
    if (!holding) commit_writes();
}

}  // namespace

void write_held(const char* file, long offset, const void* data, std::size_t size)
{
    hold_write(file, offset, data, size, nullptr);
}

void write_held_over(const char* file, long offset, const void* base, const void* data,
                     std::size_t size)
{
    hold_write(file, offset, data, size, base);
}

void forget_reads() { reads.clear(); }

void on_write_conflict(WriteConflict hook) { conflict_hook = hook; }

bool held_write_at(const char* file, long offset)
{
    for (const auto& w : held)
        if (w.file == file && w.offset == offset) return true;
    return false;
}

void replace_held(const char* file, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    // Writes held for the old content are void: the new content replaces them all.
    std::erase_if(held, [file](const HeldWrite& w) { return w.file == file; });
    held.push_back({file, WHOLE_FILE, std::vector<char>(bytes, bytes + size), {}, {}});
    if (!holding) commit_writes();
}

long held_length(const char* file)
{
    if (const HeldWrite* whole = held_whole(file)) return static_cast<long>(whole->data.size());
    long length = dos_filelength(file);
    for (const auto& w : held)
        if (w.file == file && length >= 0)
            length = std::max(length, w.offset + static_cast<long>(w.data.size()));
    return length;
}

std::size_t read_held(const char* file, long offset, void* out, std::size_t size)
{
    char*       dest = static_cast<char*>(out);
    std::size_t got = 0;
    if (const HeldWrite* whole = held_whole(file)) {
        const long have = static_cast<long>(whole->data.size()) - offset;
        got = have <= 0 ? 0 : std::min(size, static_cast<std::size_t>(have));
        if (got) std::memcpy(dest, whole->data.data() + offset, got);
        return got;
    }
    const std::vector<char> disk = disk_bytes(file, offset, static_cast<long>(size));
    std::memcpy(dest, disk.data(), disk.size());
    got = disk.size();
    if (conflict_hook && holding) reads.push_back({file, offset, size, disk});
    // Held writes lie over what the disk has, in the order they were made.
    for (const auto& w : held) {
        if (w.file != file) continue;
        const long from = std::max(offset, w.offset);
        const long to =
            std::min(offset + static_cast<long>(size), w.offset + static_cast<long>(w.data.size()));
        if (from >= to) continue;
        std::memcpy(dest + (from - offset), w.data.data() + (from - w.offset),
                    static_cast<std::size_t>(to - from));
        got = std::max(got, static_cast<std::size_t>(to - offset));
    }
    return got;
}

bool writes_held() { return holding; }

bool writes_pending() { return !held.empty(); }

bool writes_laid_over() { return laid_over; }

const char* commit_writes()
{
    reads.clear();
    laid_over = false;
    if (held.empty()) return nullptr;
    const NodeWriteHold folder;  // two nodes never write, nor journal, at once
    if (const char* refused = settle_over_disk()) {
        held.clear();
        return refused;
    }
    split_whole_files();
    if (held.empty()) return nullptr;  // nothing differs: nothing written, flushed or made
    const std::string saving = held.front().file;
    // A single whole file needs no journal: its rename is one step of its own.
    const bool journaled = !(held.size() == 1 && held.front().offset == WHOLE_FILE);
    if (!journaled && !journal_forgotten()) fail(saving, JOURNAL_FILE, errno);

    // The new contents of whole files go beside them first; nothing else has changed yet.
    for (const auto& w : held) {
        if (w.offset != WHOLE_FILE) continue;
        if (!target_is_plain(w.file.c_str())) {
            const int error = errno;
            drop_temps();
            fail(w.file, w.file, error);
        }
        if (host_writetemp(w.file.c_str(), w.data.data(), w.data.size()) != 0) {
            const int error = errno;
            drop_temps();
            fail(w.file, w.file + ".new", error);
        }
    }

    // The journal is kept between steps and written over from its start, never cut, so
    // writing it is its one flush; only its first making flushes the folder too.
    if (journaled) {
        const std::vector<char> journal = build_journal();
        if (dos_writeover(JOURNAL_FILE, journal.data(), journal.size()) != 0) {
            const int error = errno;
            clear_journal(false);  // cut short, it would be dropped anyway
            drop_temps();
            fail(saving, JOURNAL_FILE, error);
        }
    }

    // From here the step is on disk in the journal; the in-place writes come first because
    // they can be taken back, the renames last, and what was written in place is flushed
    // once, all together, before the journal is forgotten.
    std::vector<Undo>        applied;
    std::vector<const char*> touched;
    std::string              failed;
    int                      error = 0;
    bool                     ok = apply_writes(applied, touched, failed, error);
    bool                     renamed = false;
    for (const auto& w : held) {
        if (!ok || w.offset != WHOLE_FILE) continue;
        if (host_taketemp(w.file.c_str()) != 0) {
            ok = false;
            failed = w.file;
            error = errno;
        } else {
            renamed = true;
        }
    }
    if (ok && !touched.empty() && dos_flushfiles(touched.data(), touched.size()) != 0) {
        ok = false;
        failed = touched.size() == 1 ? touched.front() : saving;
        error = errno;
    }
    if (!ok) {
        // Taken back whole when it can be, and the cleared journal flushed so that a power
        // loss never brings the step back; otherwise the journal stays and the next start
        // finishes the step, so it is never left half done.
        const bool taken_back = !renamed && undo(applied) && (!journaled || clear_journal(true));
        if (taken_back) drop_temps();
        fail(saving, failed, error, taken_back);
    }
    // Cleared, not flushed, once the step is whole. Should a power loss bring it back,
    // finishing it again writes the same bytes once more: every later change of these bytes
    // went through a newer journal, flushed over this one, or flushed this one cleared first.
    if (journaled && !clear_journal(false)) fail(saving, JOURNAL_FILE, errno, false);
    held.clear();
    return nullptr;
}

void drop_writes()
{
    held.clear();
    reads.clear();
}

namespace {

// One operation of a journal read back from the folder, its data still inside the journal.
struct FoundOp {
    JournalOp   op;
    const char* data;  // an in-place write's bytes; nullptr for a replace
};

// A journal is no bigger than what it may write: the files it names and a few records more.
constexpr long JOURNAL_SLACK = 64 * 1024;

long journal_limit()
{
    long limit = JOURNAL_SLACK;
    for (const GameFile& file : GAME_FILES)
        if (file.journaled) limit += std::max(0L, dos_filelength(file.name));
    return limit;
}

// Where the journal's own operations end, their sizes followed through the bytes read (its
// checksum comes right after them), or 0 when they run past those bytes. A shorter journal
// written over a longer one leaves that one's tail behind its checksum, never part of it.
std::size_t journal_end(const std::vector<char>& j, const JournalHeader& header)
{
    std::size_t at = sizeof header;
    for (std::uint32_t i = 0; i < header.ops; ++i) {
        if (j.size() - at < sizeof(JournalOp)) return 0;
        JournalOp op;
        std::memcpy(&op, j.data() + at, sizeof op);
        at += sizeof op;
        if (op.kind == OP_WRITE) {
            if (j.size() - at < op.size) return 0;
            at += op.size;
        }
    }
    return j.size() - at < sizeof(std::uint32_t) ? 0 : at;
}

// Why the journal is not whole, or nullptr: its magic, its checksum and every operation
// parsed once, each one checked against its file's layout before anything is believed.
const char* parse_journal(const std::vector<char>& j, std::vector<FoundOp>& ops, char* why,
                          std::size_t why_size)
{
    if (j.size() < sizeof(JournalHeader) + sizeof(std::uint32_t)) return "it is cut short";
    JournalHeader header;
    std::memcpy(&header, j.data(), sizeof header);
    if (std::memcmp(header.magic, JOURNAL_MAGIC, sizeof JOURNAL_MAGIC) != 0)
        return "it is not whole";
    const std::size_t end = journal_end(j, header);
    std::uint32_t     crc = 0;
    if (end > 0) std::memcpy(&crc, j.data() + end, sizeof crc);
    if (end == 0 || crc != utl_crc32(j.data(), end)) return "it is not whole";
    std::size_t at = sizeof header;
    // Each file's length as the operations before leave it: a write may extend a file by
    // whole records at its end, never leave a hole.
    long length[std::size(GAME_FILES)];
    for (std::size_t f = 0; f < std::size(GAME_FILES); ++f)
        length[f] = std::max(0L, dos_filelength(GAME_FILES[f].name));
    for (std::uint32_t i = 0; i < header.ops; ++i) {
        if (at + sizeof(JournalOp) > end) return "it has fewer operations than it says";
        FoundOp found{};
        std::memcpy(&found.op, j.data() + at, sizeof found.op);
        at += sizeof found.op;
        const JournalOp& op = found.op;
        if (std::memchr(op.name, '\0', sizeof op.name) == nullptr || !journaled_file(op.name))
            return "it names a file that is no game file";
        const GameFile&   file = *game_file(op.name);
        const std::size_t f = static_cast<std::size_t>(&file - GAME_FILES);
        const long        whole = file.record * file.min_records;  // an exact file's size
        const long        size = static_cast<long>(op.size);
        const long        offset = static_cast<long>(op.offset);
        if (op.kind == OP_WRITE) {
            if (size > static_cast<long>(end - at)) return "an operation's data is cut short";
            found.data = j.data() + at;
            at += op.size;
            const bool fits = file.record > 0 && size > 0 && size % file.record == 0 &&
                              offset % file.record == 0 && offset <= length[f] &&
                              (!file.exact || offset + size <= whole);
            if (!fits) {
                std::snprintf(why, why_size, "it writes %ld bytes at %ld of %s, which holds %ld",
                              size, offset, file.name, length[f]);
                return why;
            }
            length[f] = std::max(length[f], offset + size);
        } else if (op.kind == OP_REPLACE) {
            const bool fits =
                op.offset == 0 && (file.record == 0 || (size % file.record == 0 && size >= whole &&
                                                        (!file.exact || size == whole)));
            if (!fits) {
                std::snprintf(why, why_size, "it makes %s %ld bytes long", file.name, size);
                return why;
            }
            length[f] = size;
        } else {
            return "an operation is of no known kind";
        }
        ops.push_back(found);
    }
    return at == end ? nullptr : "it holds more than its operations";
}

// Renames the new copy a replace names, but only the copy this journal made: its size is
// looked at before a byte is read, so a journal never makes recovery read more than is there.
void take_copy(const JournalOp& op)
{
    const std::string temp = std::string(op.name) + ".new";
    DosFileInfo       info{};
    if (dos_fileinfo(temp.c_str(), &info) != 0 || !info.regular ||
        info.size != static_cast<long>(op.size))
        return;
    const std::vector<char> copy = disk_bytes(temp.c_str(), 0, info.size);
    if (copy.size() == op.size && utl_crc32(copy.data(), copy.size()) == op.crc &&
        host_taketemp(op.name) != 0)
        fail(op.name, op.name, errno, false);
}

}  // namespace

bool journal_holds_step()
{
    char mark[sizeof JOURNAL_MAGIC];
    return dos_readstart(JOURNAL_FILE, mark, sizeof mark) == static_cast<int>(sizeof mark) &&
           std::memcmp(mark, JOURNAL_MAGIC, sizeof mark) == 0;
}

int recover_writes()
{
    int done = 0;
    if (journal_holds_step()) {
        std::vector<FoundOp> ops;
        char                 detail[160];
        // Read no further than a journal may reach: the kept file may be longer, with an
        // older journal's tail, but the step's own journal ends within the bound.
        const long              length = dos_filelength(JOURNAL_FILE), limit = journal_limit();
        const std::vector<char> j = disk_bytes(JOURNAL_FILE, 0, std::min(length, limit));
        const char*             why = parse_journal(j, ops, detail, sizeof detail);
        if (why && length > limit) why = "it is larger than the game files";
        if (why) {
            utl_log("Left-over step dropped: %s is not used, as %s.", JOURNAL_FILE, why);
        } else {
            // The writes first, flushed together, then the renames, as the step made them.
            std::vector<const char*> touched;
            for (const FoundOp& found : ops) {
                if (!found.data) continue;
                if (dos_writeat_cached(found.op.name, found.op.offset, found.data, found.op.size) !=
                    0)
                    fail(found.op.name, found.op.name, errno, false);
                note_touched(touched, found.op.name);
            }
            if (!touched.empty() && dos_flushfiles(touched.data(), touched.size()) != 0)
                fail(touched.front(), touched.front(), errno, false);
            for (const FoundOp& found : ops)
                if (!found.data) take_copy(found.op);
            utl_log("Left-over step finished: %s stored, %zu changes.", JOURNAL_FILE, ops.size());
            done = 1;
        }
        if (!clear_journal(false)) fail(JOURNAL_FILE, JOURNAL_FILE, errno, false);
    }
    // A step killed before its journal was whole leaves at most its new copies: never used.
    for (const GameFile& file : GAME_FILES)
        if (file.journaled) host_droptemp(file.name);
    return done;
}
