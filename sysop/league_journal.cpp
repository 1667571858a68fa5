// The league journal: a send or a toss changes several files (the standings, the board's
// settings, packets and flow files in the outbound, the packets taken from the inbound). Its
// operations go into ZNTV2.LJN first, whole and with a checksum, and each can be done twice
// with the result of once; so a kill anywhere leaves either the old state with no journal, or
// a journal that the next league command carries out: nothing lost, nothing doubled.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include "platform/dos.h"
#include "sysop/league.h"
#include "sysop/sysop.h"
#include "util/crc.h"
#include "util/log.h"

namespace {

constexpr char          MAGIC[8] = {'Z', 'N', 'T', 'V', '2', 'L', 'J', 'N'};
constexpr std::uint32_t MOST_OPS = 4 * LEAGUE_MAX_BOARDS;
constexpr std::uint32_t AS_BEFORE = 0xFFFFFFFFu;  // an op's data: the op before's
constexpr std::size_t   MOST_BYTES = std::size_t{LEAGUE_MAX_BOARDS + 8} * LEAGUE_STANDINGS_MAX;

void put_u32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put_text(std::string& out, const std::string& s)
{
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

struct Cursor {
    const std::string& bytes;
    std::size_t        at = 0;
    bool               ok = true;
    std::uint32_t      u32()
    {
        if (bytes.size() - at < 4) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += 4;
        return v;
    }
    std::uint32_t peek_u32()
    {
        const std::size_t   at_before = at;
        const std::uint32_t v = u32();
        at = at_before;
        return v;
    }
    std::string text()
    {
        const std::uint32_t n = u32();
        if (!ok || bytes.size() - at < n) {
            ok = false;
            return {};
        }
        std::string s = bytes.substr(at, n);
        at += n;
        return s;
    }
};

std::string journal_bytes(const std::vector<LeagueOp>& ops)
{
    std::string out(MAGIC, sizeof MAGIC);
    put_u32(out, static_cast<std::uint32_t>(ops.size()));
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const LeagueOp& op = ops[i];
        out += static_cast<char>(op.kind);
        put_text(out, op.path);
        // The same standings go to every member: held once, the rest say "as before".
        if (i > 0 && !op.data.empty() && op.data == ops[i - 1].data)
            put_u32(out, AS_BEFORE);
        else
            put_text(out, op.data);
        put_text(out, op.flow);
    }
    put_u32(out, utl_crc32(out.data(), out.size()));
    return out;
}

bool journal_read(const std::string& bytes, std::vector<LeagueOp>* ops)
{
    if (bytes.size() < sizeof MAGIC + 8 || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0)
        return false;
    Cursor tail{bytes, bytes.size() - 4};
    if (tail.u32() != utl_crc32(bytes.data(), bytes.size() - 4)) return false;
    Cursor              c{bytes, sizeof MAGIC};
    const std::uint32_t count = c.u32();
    if (count > MOST_OPS) return false;
    for (std::uint32_t i = 0; i < count && c.ok; ++i) {
        if (c.at >= bytes.size() - 4) return false;
        const auto kind = static_cast<std::uint8_t>(bytes[c.at++]);
        if (kind < LeagueOp::PUT || kind > LeagueOp::DROP) return false;
        LeagueOp op{static_cast<LeagueOp::Kind>(kind), c.text(), {}, {}};
        if (c.peek_u32() == AS_BEFORE && !ops->empty()) {
            c.u32();
            op.data = ops->back().data;
        } else {
            op.data = c.text();
        }
        op.flow = c.text();
        ops->push_back(std::move(op));
    }
    return c.ok && c.at == bytes.size() - 4;
}

// Inside a folder named by the settings (the zone folders OUTBOUND.zzz beside the outbound
// count as its own), with no way back up out of it.
bool under(const std::string& path, const std::string& folder, bool zones)
{
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    const std::size_t rest = folder.size();
    if (rest >= path.size()) return false;
    if (path[rest] != '/' && !(zones && path[rest] == '.')) return false;
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") return false;
    return true;
}

// A journal is read back from the folder: it may only name the league's own files and those
// in the folders the settings give, never anything else on the disk.
bool op_allowed(const LeagueConfig& c, const LeagueOp& op)
{
    const bool own = op.path == LEAGUE_FILE || op.path == STANDINGS_FILE;
    const bool outgoing = under(op.path, c.outbound, true) || under(op.path, c.outbox, false);
    switch (op.kind) {
    case LeagueOp::PUT: return own && op.flow.empty();
    case LeagueOp::SEND:
        return outgoing &&
               (op.flow.empty() ? c.outbound.empty() : under(op.flow, c.outbound, true));
    case LeagueOp::DROP: return under(op.path, c.inbound, false) && op.flow.empty();
    }
    return false;
}

// What this folder's tool writes into a .bsy it takes. One it finds with these very words was
// left by a run of its own that was killed: no other can be running, as the folder is held.
std::string busy_mark()
{
    std::error_code error;
    return "zntv2-sysop " + std::filesystem::current_path(error).string() + "\n";
}

// The .bsy comes into being whole, with its words in it (a link of a copy made first), so a
// kill can never leave an empty one that no one would know as its own.
bool take_busy(const std::string& busy, std::string* why)
{
    const std::string mark = busy_mark();
    const std::string copy = busy + ".zntv2";
    std::error_code   error;
    if (std::FILE* f = std::fopen(copy.c_str(), "wb")) {
        const bool written = std::fwrite(mark.data(), 1, mark.size(), f) == mark.size();
        if (std::fclose(f) == 0 && written) std::filesystem::create_hard_link(copy, busy, error);
        std::remove(copy.c_str());
        if (!written) error = std::make_error_code(std::errc::io_error);
    } else {
        error = std::error_code(errno, std::generic_category());
    }
    if (!error) return true;
    std::string found;
    if (error == std::errc::file_exists && league_read_file(busy.c_str(), mark.size(), &found) &&
        found == mark)
        return true;
    *why = error == std::errc::file_exists
               ? busy + " is held: the mailer is in a session with that address"
               : busy + ": " + error.message();
    return false;
}

// The flow file names the packet once, with "^" so the mailer removes it once it is sent.
// The mailer's .bsy for that address is taken meanwhile, as BinkleyTerm-style mailers expect
// of every program that changes their outbound, so a session never reads a half-made change.
// The packet put in place whole. The standings are the same for every member, so after the
// first the others are links to it (a new name taking the old one's place at once), where the
// disk allows; the mailer's "^" removes one name, never the bytes another still needs.
bool put_packet(const LeagueOp& op, const std::string& same_as)
{
    if (!same_as.empty()) {
        const std::string fresh = op.path + ".new";
        std::error_code   error;
        std::filesystem::remove(fresh, error);
        std::filesystem::create_hard_link(same_as, fresh, error);
        if (!error) std::filesystem::rename(fresh, op.path, error);
        if (!error) return true;
        std::filesystem::remove(fresh, error);
    }
    return dos_replacefile_cached(op.path.c_str(), op.data.data(), op.data.size()) == 0;
}

bool send_op(const LeagueOp& op, const std::string& same_as, std::string* why)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(op.path).parent_path(), error);
    if (op.flow.empty()) {
        if (put_packet(op, same_as)) return true;
        *why = op.path + ": " + std::strerror(errno);
        return false;
    }
    const std::string busy = op.flow.substr(0, op.flow.size() - 4) + ".bsy";
    if (!take_busy(busy, why)) return false;
    bool        ok = put_packet(op, same_as);
    std::string flow;
    if (!ok) *why = op.path + ": " + std::strerror(errno);
    if (ok) league_read_file(op.flow.c_str(), LEAGUE_STANDINGS_MAX, &flow);
    const std::string line = "^" + op.path;
    bool              named = false;
    for (std::size_t at = 0; ok && at < flow.size();) {
        std::size_t end = flow.find('\n', at);
        if (end == std::string::npos) end = flow.size();
        std::string l = flow.substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        named = named || l == line || l == op.path;
        at = end + 1;
    }
    if (ok && !named) {
        // A flow file cut off inside a line first gets its line end, so ours stands alone.
        std::string add = (!flow.empty() && flow.back() != '\n') ? "\r\n" : "";
        add += line + "\r\n";
        ok = dos_appendfile(op.flow.c_str(), add.data(), add.size()) == 0;
        if (!ok) *why = op.flow + ": " + std::strerror(errno);
    }
    std::remove(busy.c_str());
    return ok;
}

bool carry_out(const std::vector<LeagueOp>& ops, std::string* why)
{
    const LeagueOp* sent = nullptr;  // the last packet put in place, for its like to link to
    for (const LeagueOp& op : ops) {
        switch (op.kind) {
        case LeagueOp::PUT:
            if (dos_replacefile_cached(op.path.c_str(), op.data.data(), op.data.size()) != 0) {
                *why = op.path + ": " + std::strerror(errno);
                return false;
            }
            break;
        case LeagueOp::SEND:
            if (!send_op(op, sent && sent->data == op.data ? sent->path : "", why)) return false;
            sent = &op;
            break;
        case LeagueOp::DROP:
            if (!league_same_file(op.path, op.data)) break;  // gone, or a newer one came in
            if (std::remove(op.path.c_str()) != 0 && errno != ENOENT) {
                *why = op.path + ": " + std::strerror(errno);
                return false;
            }
            break;
        }
    }
    // The changes went to the cache, one disk flush at the end: the journal stays until then,
    // so a power cut before it redoes them all.
    std::set<std::string> folders{"."};
    for (const LeagueOp& op : ops)
        if (op.path.find('/') != std::string::npos)
            folders.insert(std::filesystem::path(op.path).parent_path().string());
    for (const std::string& folder : folders)
        if (dos_syncdisk(folder.c_str()) != 0) {
            *why = folder + ": " + std::strerror(errno);
            return false;
        }
    return true;
}

void say_unfinished(const std::string& why)
{
    utl_log("League: unfinished, %s", why.c_str());
    sysop_fail(
        "%s; %s holds the rest, and the next league command "
        "finishes it",
        why.c_str(), LEAGUE_JOURNAL);
}

}  // namespace

std::string league_file_mark(const std::string& bytes)
{
    char mark[32];
    std::snprintf(mark, sizeof mark, "%08x:%zu", utl_crc32(bytes.data(), bytes.size()),
                  bytes.size());
    return mark;
}

bool league_same_file(const std::string& path, const std::string& mark)
{
    std::string bytes;
    return league_read_file(path.c_str(), LEAGUE_STANDINGS_MAX, &bytes) &&
           league_file_mark(bytes) == mark;
}

bool league_commit(const LeagueConfig& c, const std::vector<LeagueOp>& ops)
{
    for (const LeagueOp& op : ops)
        if (!op_allowed(c, op)) {
            sysop_fail("%s lies outside the league's folders", op.path.c_str());
            return false;
        }
    const std::string journal = journal_bytes(ops);
    if (dos_replacefile(LEAGUE_JOURNAL, journal.data(), journal.size()) != 0) {
        sysop_fail("%s could not be written: %s; nothing changed", LEAGUE_JOURNAL,
                   std::strerror(errno));
        return false;
    }
    std::string why;
    if (!carry_out(ops, &why)) {
        say_unfinished(why);
        return false;
    }
    dos_remove(LEAGUE_JOURNAL);
    return true;
}

bool league_recover()
{
    std::string bytes;
    if (!league_read_file(LEAGUE_JOURNAL, MOST_BYTES, &bytes)) return true;
    std::vector<LeagueOp> ops;
    std::string           settings, why;
    LeagueConfig          c;
    bool                  trusted = journal_read(bytes, &ops) &&
                   league_read_file(LEAGUE_FILE, LEAGUE_STANDINGS_MAX, &settings) &&
                   league_config_read(settings, &c, &why);
    for (const LeagueOp& op : ops)
        trusted = trusted && op_allowed(c, op);
    if (!trusted) {
        // Never half written (it is put in place whole), so this one was not ours to finish.
        utl_log("League: %s dropped unread: not a whole journal of this league", LEAGUE_JOURNAL);
        sysop_fail(
            "%s is not a whole journal of this league; "
            "dropped, nothing of it done",
            LEAGUE_JOURNAL);
        dos_remove(LEAGUE_JOURNAL);
        return true;
    }
    if (!carry_out(ops, &why)) {
        say_unfinished(why);
        return false;
    }
    utl_log("League: a send or toss cut short was finished");
    dos_remove(LEAGUE_JOURNAL);
    return true;
}
