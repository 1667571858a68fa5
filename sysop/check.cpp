// Every problem in the game files, found on copies of their bytes and mended on the copies;
// only repair writes the copies back. One pass serves both, so check and repair never differ
// on what counts as a problem.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include "game/actions.h"
#include "game/files.h"
#include "game/install.h"
#include "game/pete.h"
#include "game/state.h"
#include "game/valuation.h"
#include "platform/dos.h"
#include "sysop/sysop.h"
#include "util/util.h"

namespace {

constexpr int MAX_LADY_HOURS = 10;  // hours a lady works in a day
constexpr int MAX_PERCENT = 100;    // loyalty
constexpr int MAX_LADY_CONDOMS = 100;
// A hiring rate of at most 99, one Bar and one Lounge of at most 199 each, then Hotel Rooms x10.
constexpr int           MOST_LADY_RATE = (99 + 199 + 199) * 10;
constexpr int           MOST_LOAN_RATE = 10;      // a new player's; each repaid loan lowers it
constexpr int           LEAST_LOAN_RATE = 5;      // ... while above 5; a failed collection sets 0
constexpr int           BOOM_MOST_PERCENT = 119;  // a street boom: land / 100 x (110 to 119)
constexpr std::uint16_t ATTRACTION_BITS = (1u << ATTRACTION_COUNT) - 1;
// The years a DOS clock can tell.
constexpr int FIRST_YEAR = 1980, LAST_YEAR = 2107;
// A record with this many fields the game never writes is no slip of one field: its bytes are
// not the game's, and mending each field would only make up a player or a property.
constexpr int         TOO_DAMAGED_FIELDS = 4;
constexpr const char* BACKUP_PREFIX = PROGRAM_NAME "-backup-";
constexpr const char* ANOTHER_ADVENTURE = "another adventure";

SYS_PRINTF(1, 2) std::string format(const char* fmt, ...)
{
    char         text[512];
    std::va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

template <class Record> std::vector<Record> records_of(const RawFile& f)
{
    std::vector<Record> out(f.bytes.size() / sizeof(Record));
    if (!out.empty()) std::memcpy(out.data(), f.bytes.data(), out.size() * sizeof(Record));
    return out;
}

template <class Record> void bytes_of(const Record* recs, std::size_t count, RawFile* f)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(recs);
    f->bytes.assign(p, p + count * sizeof(Record));
    f->present = true;
}

bool date_sound(const Date& d)
{
    if (d.year == 0 && d.month == 0 && d.day == 0) return true;
    return d.year >= FIRST_YEAR && d.year <= LAST_YEAR && d.month >= 1 && d.month <= 12 &&
           d.day >= 1 && d.day <= 31;
}

bool no_date(const Date& d) { return d.year == 0 && d.month == 0 && d.day == 0; }

std::string owner_words(int owner) { return owner == 0 ? "Big Mo" : format("player %d", owner); }

// The most a fresh land price can become after this many street booms.
std::int32_t most_land_price(int booms)
{
    std::int32_t most = LAND_PRICE_BASE + LAND_PRICE_SPREAD - 1;
    for (int i = 0; i < booms; ++i)
        most = most / 100 * BOOM_MOST_PERCENT;
    return most;
}

int bit_count(unsigned bits)
{
    int n = 0;
    for (; bits; bits &= bits - 1)
        ++n;
    return n;
}

// Keys typed into a line never hold a control byte; a name's line refuses digits, "*" and "?"
// too.
bool typed_byte(char c, bool name)
{
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return false;
    return !name || !((c >= '0' && c <= '9') || c == '*' || c == '?');
}

// The problems of one record, each with what repair does, and how many of its fields hold
// what the game never writes.
struct Findings {
    std::vector<std::pair<std::string, std::string>> lines;
    int                                              wrong = 0;

    void add(const std::string& what, const std::string& mended)
    {
        lines.emplace_back(what, mended);
        ++wrong;
    }
};

template <std::size_t N> bool zero_bytes(const std::uint8_t (&bytes)[N])
{
    for (const std::uint8_t b : bytes)
        if (b) return false;
    return true;
}

template <std::size_t N> void reserved(std::uint8_t (&bytes)[N], const char* name, Findings* f)
{
    if (zero_bytes(bytes)) return;
    f->add(format("the reserved bytes %s are not zero", name), "cleared");
    std::memset(bytes, 0, N);
}

void text(char* field, std::size_t size, const char* name, Findings* f)
{
    if (std::memchr(field, 0, size)) return;
    field[size - 1] = '\0';
    f->add(format("%s has no terminating zero", name), format("cut to %zu characters", size - 1));
}

// A text as typed: the bytes its line refuses are dropped. Returns false when nothing of the
// text is left.
bool typed_text(char* field, std::size_t size, const char* name, bool is_name, Findings* f)
{
    text(field, size, name, f);
    std::string kept;
    bool        refused = false;
    for (std::size_t i = 0; i < size && field[i]; ++i) {
        if (typed_byte(field[i], is_name))
            kept += field[i];
        else
            refused = true;
    }
    if (refused) {
        f->add(
            format("%s holds bytes that typing never gives", name),
            format("dropped them, leaving \"%s\"", cp437_text(kept.data(), kept.size()).c_str()));
        std::memset(field, 0, size);
        std::memcpy(field, kept.data(), kept.size());
    }
    return !kept.empty();
}

void date(Date* d, const char* name, Findings* f)
{
    if (date_sound(*d)) return;
    f->add(format("%s %u-%02u-%02u is no date", name, unsigned(d->year), unsigned(d->month),
                  unsigned(d->day)),
           "cleared");
    *d = Date{};
}

// The count, or the limit when it is beyond (a value, not a pointer: the fields are packed).
template <class Count> Count capped(Count n, int limit, const std::string& name, Findings* f)
{
    if (n <= limit) return n;
    f->add(format("%s %d is beyond %d", name.c_str(), int(n), limit), format("set to %d", limit));
    return static_cast<Count>(limit);
}

void drop_listed(PlayerRecord* p, int index)
{
    for (int i = index; i + 1 < p->property_count; ++i)
        p->properties[i] = p->properties[i + 1];
    p->properties[--p->property_count] = 0;
}

// One player's fields on their own; the owners are matched with the properties later.
void check_player(PlayerRecord* p, Findings* f)
{
    text(p->bbs_name, sizeof p->bbs_name, "the BBS name", f);
    if (!typed_text(p->name, sizeof p->name, "the name", true, f))
        f->add("has no name", "left without one");
    date(&p->last_played, "the last visit", f);
    if (p->location < LOCATION_STREET || p->location > LOCATION_PETE) {
        f->add(format("location %d is no location", p->location), "set to the street");
        p->location = LOCATION_STREET;
    }
    if (!valid_place(p->position)) {
        f->add(format("stands at place %d, which is no place code", p->position),
               format("moved to place %d and the street", FIRST_PLACE));
        p->position = FIRST_PLACE;
        p->location = LOCATION_STREET;
    }
    if (p->health < 0) {
        f->add(format("health %d is below 0", p->health), "set to 0");
        p->health = 0;
    }
    p->health = capped(p->health, MAX_HEALTH, "health", f);
    // A day starts with at most 879 minutes, and no action costs more than a day holds.
    const int day_most = p->health * DAY_MINUTES_PER_HEALTH + DAY_MINUTES_SPREAD - 1;
    if (p->minutes_left > MOST_DAY_MINUTES) {
        f->add(format("%d minutes left is beyond a day's %d", p->minutes_left, MOST_DAY_MINUTES),
               format("set to %d, the most a day at this health gives", day_most));
        p->minutes_left = static_cast<std::int16_t>(day_most);
    } else if (p->minutes_left < -MOST_DAY_MINUTES) {
        f->add(format("%d minutes left is more than a day overspent", p->minutes_left),
               "set to 0, the day spent");
        p->minutes_left = 0;
    }
    if (p->cash < 0) {
        f->add(format("cash %ld is below 0", long(p->cash)), "set to 0, as every write does");
        p->cash = 0;
    }
    if (p->loan_due < 0) {
        f->add(format("a loan of %ld is below 0", long(p->loan_due)), "the loan cleared");
        p->loan_due = 0;
        p->loan_due_date = Date{};
    }
    date(&p->loan_due_date, "the loan's due date", f);
    if (p->loan_due > 0 && no_date(p->loan_due_date)) {
        // Due at once: Big Mo collects it on the player's next visit, as on any due date.
        Date today_date{};
        (void)utl_getdate(&today_date);
        f->add(format("a loan of %ld has no due date", long(p->loan_due)),
               "made due today, " + date_iso(today_date));
        p->loan_due_date = today_date;
    }
    if (p->loan_rate > MOST_LOAN_RATE || (p->loan_rate > 0 && p->loan_rate < LEAST_LOAN_RATE)) {
        const int fixed = p->loan_rate > MOST_LOAN_RATE ? MOST_LOAN_RATE : LEAST_LOAN_RATE;
        f->add(format("the loan rate %u%% is none Big Mo gives", unsigned(p->loan_rate)),
               format("set to %d%%", fixed));
        p->loan_rate = static_cast<std::uint8_t>(fixed);
    }
    p->clothing_count = capped(p->clothing_count, WARDROBE_PIECES, "the wardrobe count", f);
    p->property_count = capped(p->property_count, MAX_PROPERTIES, "the property count", f);
    for (int i = 0; i < p->property_count;) {
        const int place = p->properties[i];
        bool      twice = false;
        for (int j = 0; j < i; ++j)
            twice = twice || p->properties[j] == place;
        if (!valid_place(place)) {
            f->add(format("lists place %d, which is no place code", place), "dropped it");
            drop_listed(p, i);
        } else if (twice) {
            f->add(format("lists place %d twice", place), "dropped the second");
            drop_listed(p, i);
        } else {
            ++i;
        }
    }
    reserved(p->reserved1, "after the loan", f);
    reserved(p->reserved2, "at the end", f);
}

// What a property's fields hold on their own and against its street's booms; the owner is
// matched with the players later.
void check_property(PropertyRecord* r, int street_booms, int name_count, Findings* f)
{
    typed_text(r->name, sizeof r->name, "the name", true, f);
    if (r->owner < 0) {
        f->add(format("owned by player %d, which is no player number", r->owner),
               "given back to Big Mo");
        r->owner = 0;
    }
    if (r->size != 0 && (r->size < INITIAL_BUILDING_SIZE || r->size > MAX_BUILDING_SIZE)) {
        const int fixed =
            r->size < INITIAL_BUILDING_SIZE ? INITIAL_BUILDING_SIZE : MAX_BUILDING_SIZE;
        f->add(format("building size %d is outside %d to %d", r->size, INITIAL_BUILDING_SIZE,
                      MAX_BUILDING_SIZE),
               format("set to %d", fixed));
        r->size = static_cast<std::int16_t>(fixed);
    }
    if (r->attractions & ~ATTRACTION_BITS) {
        f->add(
            format("attraction bits 0x%04x name no attraction", r->attractions & ~ATTRACTION_BITS),
            "cleared them");
        r->attractions &= ATTRACTION_BITS;
    }
    for (int i = 0; i < ATTRACTION_COUNT; ++i) {
        const Attraction& a = AttractionTable[i];
        if (!(r->attractions & (1u << i)) || r->size >= a.size_required) continue;
        f->add(format("has %s, which needs a building of %d, on %d", a.name, int(a.size_required),
                      r->size),
               format("took the %s off", a.name));
        r->attractions &= static_cast<std::uint16_t>(~(1u << i));
    }
    const std::int32_t most = most_land_price(street_booms);
    if (r->land_price < LAND_PRICE_BASE || r->land_price > most) {
        const std::int32_t fresh = fresh_land_price();
        f->add(format("land price %ld is outside %d to %ld", long(r->land_price), LAND_PRICE_BASE,
                      long(most)),
               format("set to a fresh %ld", long(fresh)));
        r->land_price = fresh;
    }
    r->lady_count = capped(r->lady_count, MAX_LADIES, "the lady count", f);
    int wrong_ladies = 0;
    for (int i = 0; i < r->lady_count; ++i) {
        LadyEntry& l = r->ladies[i];
        Findings   one;
        if (l.name_index >= name_count) {
            one.add(format("lady %d: name number %d is beyond the %d names", i + 1, l.name_index,
                           name_count),
                    "set to the first name");
            l.name_index = 0;
        }
        l.hours = capped(l.hours, MAX_LADY_HOURS, format("lady %d: hours", i + 1), &one);
        l.loyalty = capped(l.loyalty, MAX_PERCENT, format("lady %d: loyalty", i + 1), &one);
        l.condoms = capped(l.condoms, MAX_LADY_CONDOMS, format("lady %d: condoms", i + 1), &one);
        l.rate = capped(l.rate, MOST_LADY_RATE, format("lady %d: the rate", i + 1), &one);
        reserved(l.reserved, format("of lady %d", i + 1).c_str(), &one);
        f->lines.insert(f->lines.end(), one.lines.begin(), one.lines.end());
        wrong_ladies += one.wrong > 0;
    }
    f->wrong += std::min(wrong_ladies, 1);  // the ladies are one field of the record
    reserved(r->reserved, "at the end", f);
}

// The dated backups beside the game (repair's and restore's safety copies), newest first.
std::vector<std::string> backups_newest_first()
{
    std::vector<std::string> found;
    std::error_code          error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(BACKUP_PREFIX, 0) == 0 && entry.is_directory(error)) found.push_back(name);
    }
    // The stamp sorts by time; a later backup in the same second carries "-2", "-3", ...
    const std::size_t stamp = std::strlen(BACKUP_PREFIX) + std::strlen("YYYYMMDD-HHMMSS");
    const auto        second = [stamp](const std::string& name) {
        return name.size() > stamp + 1 ? std::atoi(name.c_str() + stamp + 1) : 1;
    };
    std::sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
        const int by_time = a.compare(0, stamp, b, 0, stamp);
        return by_time != 0 ? by_time > 0 : second(a) > second(b);
    });
    return found;
}

class Examiner {
public:
    Examiner(RawGame* g, bool backup, ProblemReport report, void* ctx)
        : game_(g), backup_(backup), report_(report), ctx_(ctx)
    {
    }

    int run()
    {
        // What stops the door at start-up stops it here, in the door's own words. The text
        // file is judged from the bytes read once: a backup's is read from the set.
        RawFile    dat = game_->of(DATA_FILE);
        std::FILE* text = nullptr;
        if (dat.present)  // an empty buffer is refused by some C libraries: an empty file is not
            text = dat.bytes.empty() ? std::tmpfile()
                                     : fmemopen(dat.bytes.data(), dat.bytes.size(), "rb");
        if (backup_ && !dat.present) {
            startup_problems(false, nullptr, collect_startup_problem, this);
            startup_.erase(
                DATA_FILE);  // a backup may leave the text file out: the game's own stays
        } else {
            startup_problems(!backup_, text, collect_startup_problem, this);
        }
        if (text && !data_names_problem(text)) {
            std::rewind(text);
            names_ = read_lady_names(text, nullptr);
        }
        if (text) std::fclose(text);
        data_file();
        for (std::string line : general_) {
            if (!line.empty() && line.back() == '.') line.pop_back();
            ++problems_;
            report_(line, "left as it is: make room on the disk", ctx_);
        }
        config_file();
        load_record_files();
        players();
        properties();
        owners();
        messages();
        for (const auto& [file, line] : startup_)
            size_problem(file.c_str(), "left as it is");
        store();
        return problems_;
    }

private:
    RawGame*                           game_;
    bool                               backup_;  // examining a backup before it is restored
    ProblemReport                      report_;
    void*                              ctx_;
    int                                problems_ = 0;
    int                                names_ = MAX_LADY_NAMES;
    GameConfig                         config_{};
    std::vector<PlayerRecord>          players_;
    PropertyRecord                     props_[PROPERTY_COUNT]{};
    std::vector<MessageRecord>         messages_;
    std::vector<bool>                  player_left_;  // too damaged and left as it is
    std::vector<bool>                  place_left_;
    std::string                        where_;    // the record the next problem belongs to
    std::map<std::string, std::string> startup_;  // file name: what the door's check said
    std::vector<std::string>           general_;  // the door's lines that name no file
    bool                               new_adventure_ = false;
    std::map<std::string, std::string> adventure_of_;  // backup folder: why not this adventure

    static void collect_startup_problem(const char* problem, void* ctx)
    {
        auto&             self = *static_cast<Examiner*>(ctx);
        const std::string line = problem;
        const std::string file = line.substr(0, line.find(' '));
        if (file.rfind(PROGRAM_NAME ".", 0) == 0)
            self.startup_.emplace(file, line);
        else
            self.general_.push_back(line);
    }

    // The door's line about a file, with what repair does about it; once per file.
    void size_problem(const char* file, const std::string& mended)
    {
        const auto it = startup_.find(file);
        if (it == startup_.end()) return;
        std::string line = it->second;
        startup_.erase(it);
        if (!line.empty() && line.back() == '.') line.pop_back();
        ++problems_;
        report_(line, mended, ctx_);
    }

    void problem(const std::string& what, const std::string& mended)
    {
        ++problems_;
        report_(where_ + ": " + what, mended, ctx_);
    }

    void report_all(const Findings& f)
    {
        for (const auto& [what, mended] : f.lines)
            problem(what, mended);
    }

    // ZNTV2.DAT comes with the game: repair puts the installed copy back.
    void data_file()
    {
        const auto it = startup_.find(DATA_FILE);
        if (it == startup_.end()) return;
        const std::string installed = installed_data_file();
        RawFile           copy;
        if (backup_ || installed.empty() || !read_raw(installed.c_str(), &copy) ||
            copy.bytes.empty()) {
            size_problem(DATA_FILE, "left as it is: copy " DATA_FILE
                                    " from the game's package into the folder");
            return;
        }
        size_problem(DATA_FILE, "put back from " + installed);
        game_->of(DATA_FILE) = copy;
    }

    void config_file()
    {
        where_ = CONFIG_FILE;
        RawFile& f = game_->of(CONFIG_FILE);
        if (!f.present) {
            // The BBS name is the sysop's answer: nothing here can make it up.
            problem("missing", "left as it is: install the game with zntv2-sysop install");
            return;
        }
        size_problem(CONFIG_FILE,
                     f.bytes.size() < sizeof config_ ? "filled out with zeros" : "cut to its size");
        std::memcpy(&config_, f.bytes.data(), std::min(f.bytes.size(), sizeof config_));
        Findings found;
        if (!typed_text(config_.bbs_name, sizeof config_.bbs_name, "the BBS name", false, &found))
            found.add("the BBS name is empty", "left as it is: set it with zntv2-sysop install");
        text(config_.winner_name, sizeof config_.winner_name, "the winner's name", &found);
        text(config_.winner_bbs_name, sizeof config_.winner_bbs_name, "the winner's BBS name",
             &found);
        config_.adventure_over =
            capped(config_.adventure_over, 1, "the adventure-over flag", &found);
        date(&config_.reroll_date, "the reroll date", &found);
        if (!config_.adventure_over && !no_date(config_.reroll_date)) {
            found.add("a reroll date while the adventure goes on", "cleared");
            config_.reroll_date = Date{};
        }
        config_.restore_interrupt =
            capped(config_.restore_interrupt, 1, "the interrupt answer", &found);
        reserved(config_.reserved1, "after the BBS name", &found);
        reserved(config_.reserved2, "at the end", &found);
        report_all(found);
    }

    // A folder or other non-file where a record file goes holds no records: it goes aside and
    // the file counts as missing, as the door's start-up would find it once it is gone.
    void clear_the_way(const char* name, RawFile* file)
    {
        DosFileInfo info{};
        if (dos_fileinfo(name, &info) != 0 || info.regular) return;
        size_problem(name, "moved into the safety copy");
        if (backup_) return;
        game_->in_the_way.push_back(name);
        *file = RawFile{};
    }

    void load_record_files()
    {
        clear_the_way(PLAYER_FILE, &game_->of(PLAYER_FILE));
        clear_the_way(PROPERTY_FILE, &game_->of(PROPERTY_FILE));
        clear_the_way(MESSAGE_FILE, &game_->of(MESSAGE_FILE));
        players_ = records_of<PlayerRecord>(game_->of(PLAYER_FILE));
        const std::vector<PropertyRecord> found =
            records_of<PropertyRecord>(game_->of(PROPERTY_FILE));
        const std::size_t kept = std::min<std::size_t>(found.size(), PROPERTY_COUNT);
        if (kept) std::memcpy(props_, found.data(), kept * sizeof(PropertyRecord));
        messages_ = records_of<MessageRecord>(game_->of(MESSAGE_FILE));

        // A missing player or property file starts a new adventure, as the door's start-up
        // makes it: both files fresh, and the old players' mail dropped with them.
        if (!game_->of(PLAYER_FILE).present || !game_->of(PROPERTY_FILE).present) {
            new_adventure_ = true;
            where_ = game_->of(PLAYER_FILE).present ? PROPERTY_FILE : PLAYER_FILE;
            problem("missing",
                    "made anew with " +
                        std::string(game_->of(PLAYER_FILE).present ? PLAYER_FILE : PROPERTY_FILE) +
                        ", as the door's start-up does: a new adventure, no mail kept");
            size_problem(PLAYER_FILE, "made anew with the new adventure");
            size_problem(PROPERTY_FILE, "made anew with the new adventure");
            players_.assign(1, PlayerRecord{});
            std::memset(props_, 0, sizeof props_);
            for (PropertyRecord& p : props_)
                p.land_price = fresh_land_price();
            for (MessageRecord& m : messages_)
                m = MessageRecord{};
        } else {
            lost_players();
            if (game_->of(PROPERTY_FILE).bytes.size() > sizeof props_)
                size_problem(PROPERTY_FILE, "cut to the whole town");
            else
                lost_places(kept);
        }
        if (players_.empty()) players_.push_back(PlayerRecord{});
        where_ = MESSAGE_FILE;
        if (!game_->of(MESSAGE_FILE).present) problem("missing", "made anew with one free slot");
        size_problem(MESSAGE_FILE,
                     messages_.empty() ? "wrote one free slot" : "dropped the cut-off last slot");
        if (messages_.empty()) messages_.push_back(MessageRecord{});
        player_left_.assign(players_.size(), false);
        place_left_.assign(PROPERTY_COUNT, false);
    }

    using Taken = std::vector<std::pair<std::size_t, std::string>>;  // index, backup folder

    // The records a cut file lost, from index first on (up to end): each taken whole and sound
    // from the newest backup of this adventure that holds it, for as long as one holds the next.
    // sound(copy, the backup's records, index, findings) judges a copy; put(index, copy) keeps it.
    // *skipped names the backups of another adventure.
    template <class Record, class Sound, class Put>
    Taken take_lost(const char* file, std::size_t first, std::size_t end, Sound sound, Put put,
                    std::string* skipped)
    {
        Taken taken;
        if (backup_) return taken;  // a backup being restored is judged as it stands
        std::vector<std::pair<std::string, std::vector<Record>>> copies;
        for (const auto& [folder, raw] : sources(file, skipped))
            copies.emplace_back(folder, records_of<Record>(raw));
        for (std::size_t i = first; i < end; ++i) {
            const std::string* from = nullptr;
            for (const auto& [folder, records] : copies) {
                if (i >= records.size()) continue;
                Record   copy = records[i];
                Findings f;
                sound(&copy, records, i, &f);
                if (f.wrong > 0) continue;
                put(i, records[i]);
                from = &folder;
                break;
            }
            if (!from) break;
            taken.emplace_back(i, *from);
        }
        return taken;
    }

    // The backups holding file, newest first, with its bytes; those of another adventure are
    // left out and named in *skipped, as " (skipped A: why, B: why)".
    std::vector<std::pair<std::string, RawFile>> sources(const char* file, std::string* skipped)
    {
        std::vector<std::pair<std::string, RawFile>> found;
        std::string                                  words;
        for (const std::string& folder : backups_newest_first()) {
            RawFile raw;
            if (!read_raw((folder + "/" + file).c_str(), &raw)) continue;
            const std::string& why = same_adventure(folder);
            if (why.empty())
                found.emplace_back(folder, std::move(raw));
            else
                words += (words.empty() ? "" : ", ") + folder + ": " + why;
        }
        *skipped = words.empty() ? "" : " (skipped " + words + ")";
        return found;
    }

    // Why a backup is not of the adventure being repaired, or "" when it is; once per backup.
    // Player numbers start again after a reroll, so another adventure's records would hand
    // the players and the town of a finished game to this one.
    const std::string& same_adventure(const std::string& folder)
    {
        const auto it = adventure_of_.find(folder);
        if (it != adventure_of_.end()) return it->second;
        return adventure_of_[folder] = adventure_verdict(folder);
    }

    std::string adventure_verdict(const std::string& folder) const
    {
        RawFile cfg, ply;
        if (!read_raw((folder + "/" CONFIG_FILE).c_str(), &cfg) ||
            cfg.bytes.size() != sizeof(GameConfig))
            return "its " CONFIG_FILE " cannot tell its adventure";
        if (!read_raw((folder + "/" PLAYER_FILE).c_str(), &ply))
            return "it holds no " PLAYER_FILE " to tell its adventure";
        GameConfig theirs;
        std::memcpy(&theirs, cfg.bytes.data(), sizeof theirs);
        // Only a win names a winner; the reroll after it takes the flag and the date down.
        if (!same_field(theirs.winner_name, config_.winner_name) ||
            !same_field(theirs.winner_bbs_name, config_.winner_bbs_name))
            return ANOTHER_ADVENTURE;
        if (theirs.adventure_over &&
            (!config_.adventure_over ||
             std::memcmp(&theirs.reroll_date, &config_.reroll_date, sizeof(Date)) != 0))
            return ANOTHER_ADVENTURE;
        // A reroll empties the players and numbers them from 1 again: within one adventure the
        // players both files hold are the same people, and a whole file only grows.
        const RawFile&                  game_players = game_->of(PLAYER_FILE);
        const std::vector<PlayerRecord> ours = records_of<PlayerRecord>(game_players);
        const std::vector<PlayerRecord> others = records_of<PlayerRecord>(ply);
        if (game_players.present && game_players.bytes.size() % sizeof(PlayerRecord) == 0 &&
            others.size() > ours.size())
            return "it holds players this game never had";
        for (std::size_t k = 1; k < std::min(ours.size(), others.size()); ++k) {
            PlayerRecord ours_k = ours[k], others_k = others[k];
            Findings     f_ours, f_others;
            check_player(&ours_k, &f_ours);
            check_player(&others_k, &f_others);
            if (f_ours.wrong >= TOO_DAMAGED_FIELDS || f_others.wrong > 0) continue;
            if (!same_field(ours_k.name, others_k.name) ||
                !same_field(ours_k.bbs_name, others_k.bbs_name))
                return ANOTHER_ADVENTURE;
        }
        return "";
    }

    template <std::size_t N> static bool same_field(const char (&a)[N], const char (&b)[N])
    {
        return std::strncmp(a, b, N) == 0;
    }

    // "player 2 from A" or "players 2 to 4 from A, player 5 from B": runs of one backup.
    static std::string taken_words(const char* one, const char* many, const Taken& taken,
                                   int number_of_first_index)
    {
        std::string words;
        for (std::size_t i = 0; i < taken.size();) {
            std::size_t j = i;
            while (j + 1 < taken.size() && taken[j + 1].second == taken[i].second)
                ++j;
            const int from = static_cast<int>(taken[i].first) + number_of_first_index;
            const int to = static_cast<int>(taken[j].first) + number_of_first_index;
            words +=
                (words.empty() ? "" : ", ") +
                (from == to ? format("%s %d", one, from) : format("%s %d to %d", many, from, to)) +
                " from " + taken[i].second;
            i = j + 1;
        }
        return words;
    }

    // A player file cut off inside a record lost the players from that record on: each comes
    // back from the newest backup that holds it whole and sound, as long as one does.
    void lost_players()
    {
        if (game_->of(PLAYER_FILE).bytes.size() % sizeof(PlayerRecord) == 0) {
            size_problem(PLAYER_FILE, players_.empty() ? "wrote the placeholder record"
                                                       : "dropped the cut-off last record");
            return;
        }
        const std::size_t whole = players_.size();
        if (players_.empty()) players_.push_back(PlayerRecord{});  // the placeholder
        std::string skipped;
        const Taken taken = take_lost<PlayerRecord>(
            PLAYER_FILE, players_.size(), SIZE_MAX,
            [](PlayerRecord* p, const std::vector<PlayerRecord>&, std::size_t, Findings* found) {
                check_player(p, found);
            },
            [this](std::size_t, const PlayerRecord& p) { players_.push_back(p); }, &skipped);
        const std::string kept = whole == 0 ? std::string("wrote the placeholder record")
                                            : format("kept %zu whole records", whole);
        const std::string mended =
            taken.empty() ? kept + (whole == 0 ? "" : ", dropped the cut-off last one") +
                                "; no backup holds a lost player whole"
                          : kept + "; took " + taken_words("player", "players", taken, 0);
        size_problem(PLAYER_FILE, mended + skipped);
    }

    // The booms of place's street as a town's records hold them (those it holds).
    static int booms_in(const std::vector<PropertyRecord>& town, std::size_t index)
    {
        const std::size_t first = (index + FIRST_PLACE) / 4 * 4 - FIRST_PLACE;
        int               booms = 0;
        for (std::size_t i = first; i < first + 4 && i < town.size(); ++i)
            booms += bit_count(town[i].attractions & ATTRACTION_BITS);
        return booms;
    }

    // A town cut short lost the places after its whole records: each comes back from the
    // newest backup that holds it whole and sound; the rest are Big Mo's with fresh land, as
    // a fresh file would give them.
    void lost_places(std::size_t kept)
    {
        const int   names = names_;
        std::string skipped;
        const Taken taken = take_lost<PropertyRecord>(
            PROPERTY_FILE, kept, PROPERTY_COUNT,
            [this, names](PropertyRecord* r, const std::vector<PropertyRecord>& town, std::size_t i,
                          Findings* found) {
                check_property(r, booms_in(town, i), names, found);
                owned_here(*r, found);
            },
            [this](std::size_t i, const PropertyRecord& r) { props_[i] = r; }, &skipped);
        for (std::size_t i = kept + taken.size(); i < PROPERTY_COUNT; ++i)
            props_[i].land_price = fresh_land_price();
        std::string mended = format("kept %zu whole records", kept);
        if (!taken.empty())
            mended += "; took " + taken_words("place", "places", taken, FIRST_PLACE);
        if (kept + taken.size() < PROPERTY_COUNT)
            mended += std::string(taken.empty() ? ", " : "; ") +
                      "the places after them Big Mo's with fresh land" +
                      (taken.empty() ? "; no backup holds a lost place whole" : "");
        size_problem(PROPERTY_FILE, mended + skipped);
    }

    int  player_count() const { return static_cast<int>(players_.size()); }
    bool is_player(int n) const { return n >= 1 && n < player_count(); }

    // A property of a backup can come back only owned by Big Mo or by a player of this game.
    void owned_here(const PropertyRecord& r, Findings* f) const
    {
        if (r.owner != 0 && !is_player(r.owner))
            f->add(format("owned by player %d, who is no player of this game", r.owner), "");
    }

    // A record too damaged to mend: the newest backup of this adventure that holds it whole,
    // or the record left as it is with what the sysop can do. check_copy says whether a copy
    // is whole; *skipped names the backups of another adventure.
    template <class Record, class Check>
    bool from_backup(const char* file, std::size_t index, Record* rec, Check check_copy,
                     std::string* from, std::string* skipped)
    {
        const Taken taken = take_lost<Record>(
            file, index, index + 1,
            [&check_copy](Record* copy, const std::vector<Record>&, std::size_t, Findings* f) {
                check_copy(copy, f);
            },
            [rec](std::size_t, const Record& copy) { *rec = copy; }, skipped);
        if (taken.empty()) return false;
        *from = taken.front().second;
        return true;
    }

    // What one damaged record comes to: its own problems mended, the copy from a backup, or
    // itself left as it was. Returns true when it is left. fits(copy, findings) adds what makes
    // a backup's copy no record of this game.
    template <class Record, class Check, class Fits>
    bool damaged_record(const char* file, std::size_t index, Record* rec, Check check, Fits fits)
    {
        Record   mended = *rec;
        Findings f;
        check(&mended, &f);
        if (f.wrong == 0) return false;
        if (f.wrong < TOO_DAMAGED_FIELDS) {
            report_all(f);
            *rec = mended;
            return false;
        }
        std::string       from, skipped;
        const std::string what =
            format("%s: %d of its fields hold what the game never writes (first: %s)", TOO_DAMAGED,
                   f.wrong, f.lines.front().first.c_str());
        const auto whole_here = [&check, &fits](Record* copy, Findings* found) {
            check(copy, found);
            fits(*copy, found);
        };
        if (!backup_ && from_backup(file, index, rec, whole_here, &from, &skipped)) {
            problem(what, "taken whole from the backup in " + from + skipped);
            return false;
        }
        problem(what, "left as it is: no backup holds it whole" + skipped +
                          "; restore a sound backup (zntv2-sysop restore DIR) or start a new "
                          "adventure (zntv2-sysop reroll)");
        return true;
    }

    void players()
    {
        where_ = std::string(PLAYER_FILE) + " player 0";
        static const PlayerRecord blank{};
        if (std::memcmp(&players_[0], &blank, sizeof blank) != 0) {
            problem("the placeholder record is not blank", "cleared");
            players_[0] = blank;
        }
        for (int k = 1; k < player_count(); ++k) {
            where_ = format("%s player %d", PLAYER_FILE, k);
            player_left_[k] = damaged_record(PLAYER_FILE, k, &players_[k], check_player,
                                             [](const PlayerRecord&, Findings*) {});
        }
        // Names are unique regardless of case: the later of two is the one entry never made.
        for (int k = 2; k < player_count(); ++k) {
            if (player_left_[k] || players_[k].name[0] == '\0') continue;
            for (int j = 1; j < k; ++j) {
                if (player_left_[j] || !same_letters(players_[j].name, players_[k].name)) continue;
                where_ = format("%s player %d", PLAYER_FILE, k);
                problem(format("the name \"%s\" is player %d's too",
                               cp437_text(players_[k].name, sizeof players_[k].name).c_str(), j),
                        "left as it is: the sysop must tell which of the two it is");
                break;
            }
        }
    }

    static bool same_letters(const char* a, const char* b)
    {
        for (; *a && *b; ++a, ++b)
            if (utl_capital(*a) != utl_capital(*b)) return false;
        return *a == *b;
    }

    int street_booms(int place) const
    {
        const int first = place / 4 * 4;
        int       booms = 0;
        for (int p = first; p < first + 4; ++p)
            booms += bit_count(props_[p - FIRST_PLACE].attractions & ATTRACTION_BITS);
        return booms;
    }

    void properties()
    {
        for (int place = FIRST_PLACE; place <= LAST_PLACE; ++place) {
            where_ = format("%s place %d", PROPERTY_FILE, place);
            const int booms = street_booms(place);
            const int names = names_;
            place_left_[place - FIRST_PLACE] = damaged_record(
                PROPERTY_FILE, static_cast<std::size_t>(place - FIRST_PLACE),
                &props_[place - FIRST_PLACE],
                [booms, names](PropertyRecord* r, Findings* f) {
                    check_property(r, booms, names, f);
                },
                [this](const PropertyRecord& r, Findings* f) { owned_here(r, f); });
        }
    }

    bool lists(int k, int place) const
    {
        const PlayerRecord& p = players_[k];
        for (int i = 0; i < p.property_count; ++i)
            if (p.properties[i] == place) return true;
        return false;
    }

    // The owners follow the players' lists: the recorded owner keeps a property that it
    // lists; otherwise the first player listing it gets it, and nobody listing it gives it
    // back to Big Mo. Every other list that names it lets it go. A record left as it was
    // keeps what it holds, and gives nobody anything.
    void owners()
    {
        std::vector<int> final_owner(PROPERTY_COUNT, 0);
        for (int place = FIRST_PLACE; place <= LAST_PLACE; ++place) {
            const int owner = props_[place - FIRST_PLACE].owner;
            int&      chosen = final_owner[place - FIRST_PLACE];
            if (place_left_[place - FIRST_PLACE] || (is_player(owner) && player_left_[owner])) {
                chosen = owner;
                continue;
            }
            chosen = is_player(owner) && lists(owner, place) ? owner : 0;
            for (int k = 1; k < player_count() && chosen == 0; ++k)
                if (!player_left_[k] && lists(k, place)) chosen = k;
        }
        for (int k = 1; k < player_count(); ++k) {
            if (player_left_[k]) continue;
            PlayerRecord& p = players_[k];
            where_ = format("%s player %d", PLAYER_FILE, k);
            for (int i = 0; i < p.property_count;) {
                const int place = p.properties[i];
                const int owner = final_owner[place - FIRST_PLACE];
                if (owner == k) {
                    ++i;
                    continue;
                }
                problem(format("lists place %d, owned by %s", place, owner_words(owner).c_str()),
                        "dropped it from the list");
                drop_listed(&p, i);
            }
        }
        for (int place = FIRST_PLACE; place <= LAST_PLACE; ++place) {
            PropertyRecord& r = props_[place - FIRST_PLACE];
            const int       chosen = final_owner[place - FIRST_PLACE];
            if (r.owner == chosen) continue;
            where_ = format("%s place %d", PROPERTY_FILE, place);
            const std::string mended = chosen
                                           ? format("owner set to player %d, who lists it", chosen)
                                           : std::string("given back to Big Mo");
            if (r.owner == 0)
                problem(format("owned by Big Mo, but player %d lists it", chosen), mended);
            else if (!is_player(r.owner))
                problem(format("owned by player %d, who does not exist", r.owner), mended);
            else
                problem(format("owned by player %d, who does not list it", r.owner), mended);
            r.owner = static_cast<std::int16_t>(chosen);
        }
    }

    void messages()
    {
        for (std::size_t s = 0; s < messages_.size(); ++s) {
            MessageRecord& m = messages_[s];
            where_ = format("%s slot %zu", MESSAGE_FILE, s);
            if (m.kind > MSG_MESSAGE) {
                problem(format("kind %d is neither free, news nor a message", m.kind),
                        "freed the slot");
                m = MessageRecord{};
                continue;
            }
            if (m.kind == MSG_FREE) continue;
            if (!is_player(m.recipient)) {
                problem(format("%s for player %d, who does not exist",
                               m.kind == MSG_NEWS ? "news" : "a message", m.recipient),
                        "freed the slot");
                m = MessageRecord{};
                continue;
            }
            Findings f;
            if (!typed_text(m.text, sizeof m.text, "the text", false, &f)) {
                f.add("the text is empty", "freed the slot");
                m = MessageRecord{};
            }
            report_all(f);
        }
    }

    void store()
    {
        if (game_->of(CONFIG_FILE).present) bytes_of(&config_, 1, &game_->of(CONFIG_FILE));
        bytes_of(players_.data(), players_.size(), &game_->of(PLAYER_FILE));
        bytes_of(props_, PROPERTY_COUNT, &game_->of(PROPERTY_FILE));
        bytes_of(messages_.data(), messages_.size(), &game_->of(MESSAGE_FILE));
    }
};

}  // namespace

int examine_game(RawGame* game, bool backup, ProblemReport report, void* ctx)
{
    return Examiner(game, backup, report, ctx).run();
}
