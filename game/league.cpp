// The league's packets and ZNTV2.LGC: written as lines of code page 437 text, read back as
// foreign bytes (parsed once into plain entries, every field checked, then used).
#include "game/league.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "platform/dos.h"
#include "util/crc.h"

namespace {

// Turns league packets and the league's configuration into lines of text and back into plain
// structs. The writers put out lines in a fixed order; the readers cut the bytes with text_lines,
// cut a line with split, and pass the words through the parse functions before using them. Both
// formats share the news line, the address form and the date form, so a change to one of those
// helpers affects both. A reader fills its result as it goes, so after a false return the result
// may be half filled and must not be used; the reason is in why.
constexpr const char* PACKET_MAGIC = "ZNTV2 LEAGUE ";
// The packet's magic is a prefix of this one. Comparing the whole first line, number included, is
// what tells the two formats apart.
constexpr const char* CONFIG_MAGIC = "ZNTV2 LEAGUE CONFIG ";

// The kinds as the packets name them; one table for writing and reading.
struct Named {
    int         value;
    const char* word;
};
// These words are part of the format: changing one makes packets and news lines already written
// unreadable.
constexpr Named PACKET_KINDS[] = {{LEAGUE_SCORES, "SCORES"}, {LEAGUE_STANDINGS, "STANDINGS"}};
constexpr Named NEWS_KINDS[] = {{NEWS_WIN, "WIN"}, {NEWS_REROLL, "REROLL"}};

template <std::size_t N> const char* word_of(const Named (&table)[N], int value)
{
    for (const Named& n : table)
        if (n.value == value) return n.word;
    // A value missing from the table is written as a question mark, which value_of does not find,
    // so the reader refuses the line.
    return "?";
}

// The word must match exactly, case included; out is left alone when nothing matches.
template <std::size_t N> bool value_of(const Named (&table)[N], const std::string& w, int* out)
{
    for (const Named& n : table)
        if (w == n.word) {
            *out = n.value;
            return true;
        }
    return false;
}

// The zero padding gives the fixed ten characters that parse_date insists on, such as 2024-03-09.
std::string date_word(const Date& d)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(d.year), unsigned(d.month),
                  unsigned(d.day));
    return text;
}

bool parse_number(const std::string& w, std::uint64_t max, std::uint64_t* out)
{
    // Ten digits are enough for 4294967295, the largest limit used here, and stopping there keeps
    // the sum far from overflowing 64 bits. The limit itself is checked after the loop.
    if (w.empty() || w.size() > 10) return false;
    std::uint64_t n = 0;
    for (const char c : w) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > max) return false;
    *out = n;
    return true;
}

bool parse_date(const std::string& w, Date* out)
{
    std::uint64_t y = 0, m = 0, d = 0;
    // The length is tested first, so the characters and pieces taken after it exist. Signs and
    // blanks fail in parse_number, which takes digits alone.
    if (w.size() != 10 || w[4] != '-' || w[7] != '-' || !parse_number(w.substr(0, 4), 9999, &y) ||
        !parse_number(w.substr(5, 2), 12, &m) || !parse_number(w.substr(8, 2), 31, &d) ||
        y < 1980 || m < 1 || d < 1)
        return false;
    *out = {static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(d),
            static_cast<std::uint8_t>(m)};
    return true;
}

// A name as it travels: printable code page 437 (no control byte, no DEL), 1 to max bytes.
bool good_text(const std::string& t, std::size_t max)
{
    if (t.empty() || t.size() > max) return false;
    for (const char c : t) {
        // Where char is signed, the upper half of the code page would be negative and fall below
        // 0x20; as unsigned bytes those letters pass.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

// One line cut into its first words and the rest (which may hold blanks).
struct Fields {
    std::vector<std::string> words;
    std::string              rest;
    // Tells a line that stops after its words from one whose rest is present but empty, as after a
    // trailing blank.
    bool                     has_rest = false;
};
Fields split(const std::string& line, std::size_t words)
{
    Fields      f;
    std::size_t at = 0;
    // With words = 2, "2:280/1 500 Big Al" gives the words 2:280/1 and 500 and the rest Big Al.
    // Two blanks in a row give an empty word, which the parsers refuse.
    while (f.words.size() < words) {
        const std::size_t blank = line.find(' ', at);
        // When the blanks run out, the words may be fewer than asked, so callers check the count
        // or has_rest before using more than words[0]. That first word exists even for an empty
        // line.
        if (blank == std::string::npos) {
            f.words.push_back(line.substr(at));
            return f;
        }
        f.words.push_back(line.substr(at, blank - at));
        at = blank + 1;
    }
    f.rest = line.substr(at);
    f.has_rest = true;
    return f;
}

// The lines of a text, each ending in eol; false when a line does not, or holds a bare CR/LF.
bool text_lines(const std::string& bytes, const char* eol, std::vector<std::string>* out)
{
    const std::size_t eol_size = std::strlen(eol);
    std::size_t       at = 0;
    // Empty input succeeds with no lines, so callers test the number of lines themselves.
    while (at < bytes.size()) {
        const std::size_t end = bytes.find(eol, at);
        if (end == std::string::npos) return false;
        std::string line = bytes.substr(at, end - at);
        // With CR LF as the ending this catches a lone CR or LF; with LF alone it refuses a file
        // saved with CR LF endings.
        if (line.find_first_of("\r\n") != std::string::npos) return false;
        out->push_back(std::move(line));
        at = end + eol_size;
    }
    return true;
}

// Eight lowercase hex digits with leading zeros. The reader compares this text, not the number, so
// capitals do not match.
std::string crc_word(std::uint32_t crc)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

struct Reader {
    std::string* why;
    // Takes the line counted from 0 and reports it counted from 1. It returns false so that a
    // reader can report and leave in one statement.
    bool         fail(const char* reason, std::size_t line)
    {
        char text[120];
        std::snprintf(text, sizeof text, "%s (line %zu)", reason, line + 1);
        *why = text;
        return false;
    }
};

// The pointer leads into the vector and is valid until the next board is added, so use it at once
// and do not keep it.
LeagueBoard* find_board(std::vector<LeagueBoard>& boards, const FtnAddress& a)
{
    for (LeagueBoard& b : boards)
        if (b.address == a) return &b;
    return nullptr;
}

std::string news_line(const LeagueNews& n)
{
    std::string line = ftn_text(n.board) + " " + date_word(n.date) + " " +
                       word_of(NEWS_KINDS, n.kind) + " " + std::to_string(n.adventure);
    return n.name.empty() ? line : line + " " + n.name;
}

// "ADDRESS DATE KIND ADVENTURE [NAME]", the name only for a win.
bool parse_news(const std::string& value, LeagueNews* n)
{
    // A win reads like "2:280/1 2024-05-01 WIN 3 Big Al". The name comes last because it may hold
    // blanks. The fields of n are filled one by one, even when a later one fails.
    const Fields  f = split(value, 4);
    std::uint64_t adventure = 0;
    if (f.words.size() != 4 || !ftn_parse(f.words[0], &n->board) ||
        !parse_date(f.words[1], &n->date) || !value_of(NEWS_KINDS, f.words[2], &n->kind) ||
        !parse_number(f.words[3], 0xFFFFFFFFu, &adventure))
        return false;
    n->adventure = static_cast<std::uint32_t>(adventure);
    n->name = f.rest;
    if (n->kind == NEWS_WIN) return f.has_rest && good_text(n->name, LEAGUE_PLAYER_MAX);
    // A reroll must end right after the adventure number; even a trailing blank counts as a rest
    // and is refused.
    return !f.has_rest;
}

}  // namespace

bool ftn_parse(const std::string& text, FtnAddress* out)
{
    const std::size_t colon = text.find(':'), slash = text.find('/');
    // The colon must come before the slash, or the length of the net part below would be wrong.
    // Zone 0 is refused, while net and node may be 0. An address with a point, such as
    // 2:280/5555.1, fails because the dot is no digit.
    if (colon == std::string::npos || slash == std::string::npos || slash < colon) return false;
    std::uint64_t zone = 0, net = 0, node = 0;
    if (!parse_number(text.substr(0, colon), 32767, &zone) ||
        !parse_number(text.substr(colon + 1, slash - colon - 1), 32767, &net) ||
        !parse_number(text.substr(slash + 1), 32767, &node) || zone == 0)
        return false;
    *out = {static_cast<std::uint16_t>(zone), static_cast<std::uint16_t>(net),
            static_cast<std::uint16_t>(node)};
    return true;
}

std::string ftn_text(const FtnAddress& a)
{
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

// Writes the fields without checking them, so the caller must supply what league_packet_read
// accepts: names of legal length, the players in falling worth, and a board for every player and
// news item.
std::string league_packet_bytes(const LeaguePacket& p)
{
    std::string out;
    const auto  line = [&out](const std::string& l) { out += l + "\r\n"; };
    line(PACKET_MAGIC + std::to_string(LEAGUE_FORMAT));
    line(std::string("KIND ") + word_of(PACKET_KINDS, p.kind));
    line("LEAGUE " + p.league);
    line("FROM " + ftn_text(p.from));
    line("TO " + ftn_text(p.to));
    line("DATE " + date_word(p.date));
    line("SERIAL " + std::to_string(p.serial));
    // Boards go first because the reader looks up the board of a champion, player or news item
    // among those already read.
    for (const LeagueBoard& b : p.boards) {
        line("BOARD " + ftn_text(b.address) + " " + std::to_string(b.serial) + " " +
             std::to_string(b.adventure) + " " + date_word(b.date) + " " + b.name);
        // No line is written for an empty champion, as the reader refuses an empty name.
        if (!b.champion.empty()) line("CHAMPION " + ftn_text(b.address) + " " + b.champion);
    }
    for (const LeagueTopEntry& t : p.top)
        line("TOP " + ftn_text(t.board) + " " + std::to_string(t.worth) + " " + t.name);
    for (const LeagueNews& n : p.news)
        line("NEWS " + news_line(n));
    // The checksum covers everything up to the END line, including the last CR LF before it.
    return out + "END " + crc_word(utl_crc32(out.data(), out.size())) + "\r\n";
}

bool league_packet_read(const std::string& bytes, LeaguePacket* out, std::string* why)
{
    *out = LeaguePacket{};
    // The larger of the two size limits applies until the kind is known; the tighter one for a
    // board's packet follows once KIND has been read.
    if (bytes.size() > LEAGUE_STANDINGS_MAX) {
        *why = "larger than any packet may be";
        return false;
    }
    std::vector<std::string> lines;
    // Eight lines are the least possible: the format line, six header lines and END. This also
    // makes the fixed indexes below valid.
    if (!text_lines(bytes, "\r\n", &lines) || lines.size() < 8) {
        *why = "not lines of a packet";
        return false;
    }
    Reader r{why};
    if (lines[0].rfind(PACKET_MAGIC, 0) != 0) return r.fail("not a league packet", 0);
    // The magic was tested by itself first, so a packet of another format gets its own reason
    // instead of passing for a foreign file.
    if (lines[0] != PACKET_MAGIC + std::to_string(LEAGUE_FORMAT))
        return r.fail("a packet format this version does not know", 0);
    // The checksum covers every byte before the END line, so a packet cut short or changed
    // on the way is known before any of its fields is believed.
    const std::string& last = lines.back();
    // The 2 is the CR LF after the last line. A regular END line has 12 characters, so the body is
    // the size less 14, the same bytes the writer summed.
    const std::size_t  body = bytes.size() - last.size() - 2;
    if (last.rfind("END ", 0) != 0) return r.fail("no END line", lines.size() - 1);
    if (last.substr(4) != crc_word(utl_crc32(bytes.data(), body)))
        return r.fail("the checksum does not match", lines.size() - 1);

    const char*   HEADER[] = {"KIND", "LEAGUE", "FROM", "TO", "DATE", "SERIAL"};
    std::string   head[6];
    std::uint64_t serial = 0;
    // The header lines have a fixed order, the one league_packet_bytes writes; a missing or
    // swapped line fails here.
    for (std::size_t i = 0; i < 6; ++i) {
        const Fields f = split(lines[i + 1], 1);
        if (f.words[0] != HEADER[i] || !f.has_rest) return r.fail("a header line is wrong", i + 1);
        head[i] = f.rest;
    }
    if (!value_of(PACKET_KINDS, head[0], &out->kind)) return r.fail("an unknown kind", 1);
    if (out->kind == LEAGUE_SCORES && bytes.size() > LEAGUE_SCORES_MAX)
        return r.fail("larger than a board's packet may be", 1);
    out->league = head[1];
    if (!good_text(out->league, LEAGUE_NAME_MAX)) return r.fail("a bad league name", 2);
    if (!ftn_parse(head[2], &out->from)) return r.fail("a bad FROM address", 3);
    if (!ftn_parse(head[3], &out->to)) return r.fail("a bad TO address", 4);
    if (!parse_date(head[4], &out->date)) return r.fail("a bad date", 5);
    if (!parse_number(head[5], 0xFFFFFFFFu, &serial) || serial == 0)
        return r.fail("a bad serial number", 6);
    out->serial = static_cast<std::uint32_t>(serial);

    // Runs parallel to out->boards: both grow together, so a board's index there is also the index
    // of its count here.
    std::vector<int> tops_per_board;
    // Starts after the format line and the six header lines and stops before END, which has been
    // checked above.
    for (std::size_t i = 7; i + 1 < lines.size(); ++i) {
        const Fields       f = split(lines[i], 1);
        const std::string& key = f.words[0];
        if (!f.has_rest) return r.fail("a line without a value", i);
        if (key == "BOARD") {
            const Fields  b = split(f.rest, 4);
            LeagueBoard   board;
            std::uint64_t s = 0, adventure = 0;
            if (b.words.size() != 4 || !b.has_rest || !ftn_parse(b.words[0], &board.address) ||
                !parse_number(b.words[1], 0xFFFFFFFFu, &s) ||
                !parse_number(b.words[2], 0xFFFFFFFFu, &adventure) ||
                !parse_date(b.words[3], &board.date) || !good_text(b.rest, LEAGUE_NAME_MAX))
                return r.fail("a bad BOARD line", i);
            if (find_board(out->boards, board.address)) return r.fail("a board given twice", i);
            if (out->boards.size() >= static_cast<std::size_t>(LEAGUE_MAX_BOARDS))
                return r.fail("more boards than a league may have", i);
            board.serial = static_cast<std::uint32_t>(s);
            board.adventure = static_cast<std::uint32_t>(adventure);
            board.name = b.rest;
            out->boards.push_back(board);
            tops_per_board.push_back(0);
        } else if (key == "CHAMPION") {
            const Fields c = split(f.rest, 1);
            FtnAddress   a;
            if (!c.has_rest || !ftn_parse(c.words[0], &a) || !good_text(c.rest, LEAGUE_PLAYER_MAX))
                return r.fail("a bad CHAMPION line", i);
            LeagueBoard* b = find_board(out->boards, a);
            // A second CHAMPION line for the same board is refused for the same reason as one for
            // an unlisted board.
            if (!b || !b->champion.empty()) return r.fail("a champion of no board", i);
            b->champion = c.rest;
        } else if (key == "TOP") {
            const Fields   t = split(f.rest, 2);
            LeagueTopEntry e;
            std::uint64_t  worth = 0;
            // The limit is the largest 32-bit signed value, so the conversion to worth below
            // cannot turn negative.
            if (t.words.size() != 2 || !t.has_rest || !ftn_parse(t.words[0], &e.board) ||
                !parse_number(t.words[1], 0x7FFFFFFF, &worth) ||
                !good_text(t.rest, LEAGUE_PLAYER_MAX))
                return r.fail("a bad TOP line", i);
            e.worth = static_cast<std::int32_t>(worth);
            e.name = t.rest;
            const LeagueBoard* b = find_board(out->boards, e.board);
            if (!b) return r.fail("a player of no board", i);
            // The pointer's distance from the start of the vector gives the board's index. The
            // eleventh player of one board is refused, however many the other boards have.
            if (++tops_per_board[static_cast<std::size_t>(b - out->boards.data())] > LEAGUE_TOP)
                return r.fail("more than a Top Ten", i);
            // Equal worths pass: 900, 900, 400 is accepted, while 400 followed by 500 is not.
            if (!out->top.empty() && e.worth > out->top.back().worth)
                return r.fail("the players are not in order of worth", i);
            out->top.push_back(e);
        } else if (key == "NEWS") {
            LeagueNews n;
            if (!parse_news(f.rest, &n)) return r.fail("a bad NEWS line", i);
            if (!find_board(out->boards, n.board)) return r.fail("news of no board", i);
            out->news.push_back(n);
        } else {
            // A line with an unfamiliar key refuses the whole packet instead of being skipped, so
            // a reader like this one cannot take packets with added kinds of lines.
            return r.fail("an unknown line", i);
        }
    }
    if (out->kind == LEAGUE_SCORES) {
        // The count is tested first because the other two tests read boards[0]. The board must
        // carry the sender's address and the packet's own serial.
        if (out->boards.size() != 1 || !(out->boards[0].address == out->from) ||
            out->boards[0].serial != out->serial)
            return r.fail("a board's packet must name that board alone", 7);
        if (out->news.size() > static_cast<std::size_t>(LEAGUE_BOARD_NEWS))
            return r.fail("more news than a board sends", 7);
    } else if (out->news.size() > static_cast<std::size_t>(LEAGUE_NEWS_KEPT)) {
        return r.fail("more news than the standings carry", 7);
    }
    return true;
}

// Returns null when the packet does not list the address; otherwise the pointer lives as long as
// the packet's board list is unchanged.
const LeagueBoard* league_board(const LeaguePacket& p, const FtnAddress& a)
{
    for (const LeagueBoard& b : p.boards)
        if (b.address == a) return &b;
    return nullptr;
}

void league_rank(std::vector<LeagueTopEntry>* top, const std::vector<LeagueBoard>& boards)
{
    const auto board_index = [&boards](const FtnAddress& a) {
        for (std::size_t i = 0; i < boards.size(); ++i)
            if (boards[i].address == a) return i;
        // A board not in the list gets an index past the end, so its players come after those of
        // listed boards with equal worth.
        return boards.size();
    };
    // Stable: a board's own Top Ten order stands among its equal worths.
    std::stable_sort(top->begin(), top->end(),
                     [&](const LeagueTopEntry& a, const LeagueTopEntry& b) {
                         // With board A listed before B, B's 700 comes first, then A's 500, then
                         // B's 500.
                         if (a.worth != b.worth) return a.worth > b.worth;
                         return board_index(a.board) < board_index(b.board);
                     });
}

// --- ZNTV2.LGC ------------------------------------------------------------------------

std::string league_config_bytes(const LeagueConfig& c)
{
    std::string out;
    const auto  line = [&out](const char* key, const std::string& v) {
        out += std::string(key) + " " + v + "\n";
    };
    out += CONFIG_MAGIC + std::to_string(LEAGUE_FORMAT) + "\n";
    line("board", c.board);
    line("address", ftn_text(c.address));
    line("league", c.league);
    line("hub", ftn_text(c.hub));
    // The default zone goes with the outbound folder, and the reader requires both together. A
    // configuration with a plain outbox leaves both lines out.
    if (!c.outbound.empty()) {
        line("outbound", c.outbound);
        line("default-zone", std::to_string(c.default_zone));
    }
    if (!c.outbox.empty()) line("outbox", c.outbox);
    line("inbound", c.inbound);
    for (const LeagueMember& m : c.members)
        line("member", ftn_text(m.address) + " " + m.name);
    line("sent", std::to_string(c.sent));
    line("adventure", std::to_string(c.adventure));
    line("seen-over", c.seen_over ? "1" : "0");
    if (!c.seen_winner.empty()) line("seen-winner", c.seen_winner);
    for (const LeagueNews& n : c.news)
        line("news", news_line(n));
    return out;
}

// After the first line the keys may come in any order. A repeated single setting replaces the
// earlier one, while member and news lines add up.
bool league_config_read(const std::string& bytes, LeagueConfig* out, std::string* why)
{
    *out = LeagueConfig{};
    std::vector<std::string> lines;
    Reader                   r{why};
    if (bytes.size() > LEAGUE_SCORES_MAX * 16 || !text_lines(bytes, "\n", &lines) ||
        lines.empty()) {
        *why = "not lines of text";
        return false;
    }
    if (lines[0] != CONFIG_MAGIC + std::to_string(LEAGUE_FORMAT))
        return r.fail("not a league configuration of this version", 0);
    bool have_address = false, have_hub = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const Fields       f = split(lines[i], 1);
        const std::string& key = f.words[0];
        const std::string& v = f.rest;
        std::uint64_t      n = 0;
        bool               ok = f.has_rest;
        // A line without a value matches no key here and falls through to the common refusal
        // below, where the line number is reported.
        if (!ok) {
        } else if (key == "board") {
            ok = good_text(v, LEAGUE_NAME_MAX);
            out->board = v;
        } else if (key == "address") {
            ok = have_address = ftn_parse(v, &out->address);
        } else if (key == "league") {
            ok = good_text(v, LEAGUE_NAME_MAX);
            out->league = v;
        } else if (key == "hub") {
            ok = have_hub = ftn_parse(v, &out->hub);
        } else if (key == "outbound" || key == "outbox" || key == "inbound") {
            ok = good_text(v, 4096);
            (key == "outbound" ? out->outbound : key == "outbox" ? out->outbox : out->inbound) = v;
        } else if (key == "default-zone") {
            ok = parse_number(v, 32767, &n) && n > 0;
            out->default_zone = static_cast<std::uint16_t>(n);
        } else if (key == "member") {
            const Fields m = split(v, 1);
            LeagueMember member;
            // The limit looks at the list before this member is added, so the 500th is taken and
            // the 501st refused. The entry is added even when ok is false, but the reader then
            // fails at once.
            ok = m.has_rest && ftn_parse(m.words[0], &member.address) &&
                 good_text(m.rest, LEAGUE_NAME_MAX) &&
                 out->members.size() < static_cast<std::size_t>(LEAGUE_MAX_BOARDS);
            member.name = m.rest;
            out->members.push_back(member);
        } else if (key == "sent" || key == "adventure") {
            ok = parse_number(v, 0xFFFFFFFFu, &n);
            (key == "sent" ? out->sent : out->adventure) = static_cast<std::uint32_t>(n);
        } else if (key == "seen-over") {
            ok = v == "0" || v == "1";
            out->seen_over = v == "1";
        } else if (key == "seen-winner") {
            ok = good_text(v, LEAGUE_PLAYER_MAX);
            out->seen_winner = v;
        } else if (key == "news") {
            LeagueNews news;
            ok = parse_news(v, &news) && out->news.size() < std::size_t(LEAGUE_BOARD_NEWS);
            out->news.push_back(news);
        } else {
            ok = false;
        }
        if (!ok) return r.fail("a line this version does not take", i);
    }
    // Comparing the two empty tests demands exactly one of outbound and outbox: both set or both
    // missing fails. The counters and the seen values may be absent and keep their defaults.
    if (out->board.empty() || out->league.empty() || !have_address || !have_hub ||
        out->inbound.empty() || (out->outbound.empty() == out->outbox.empty()) ||
        (!out->outbound.empty() && out->default_zone == 0))
        return r.fail("a setting is missing", lines.size() - 1);
    return true;
}

bool league_read_file(const char* name, std::size_t limit, std::string* out)
{
    out->clear();
    std::FILE* f = dos_fopen(name, "rb");
    if (!f) return false;
    char        chunk[4096];
    std::size_t got = 0;
    // Reading goes on until the text is longer than limit, so the result may exceed it by up to
    // one chunk. The caller must compare the size, since true does not mean that the file fits.
    while (out->size() <= limit && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out->append(chunk, got);
    std::fclose(f);
    return true;
}

bool league_joined()
{
    DosFileInfo info{};
    // A folder or other special entry by that name does not count as being in a league.
    return dos_fileinfo(LEAGUE_FILE, &info) == 0 && info.regular;
}
