// Every problem in the game files, found on copies of their bytes and mended on the copies;
// only repair writes the copies back. One pass serves both, so check and repair never differ
// on what counts as a problem.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "game/actions.h"
#include "game/files.h"
#include "game/pete.h"
#include "game/state.h"
#include "game/valuation.h"
#include "sysop/sysop.h"

namespace {

constexpr int           MAX_LADY_HOURS = 10;  // hours a lady works in a day
constexpr int           MAX_PERCENT = 100;    // loyalty
constexpr int           MAX_LADY_CONDOMS = 100;
constexpr std::uint16_t ATTRACTION_BITS = (1u << ATTRACTION_COUNT) - 1;
// The years a DOS clock can tell.
constexpr int FIRST_YEAR = 1980, LAST_YEAR = 2107;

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

std::string owner_words(int owner) { return owner == 0 ? "Big Mo" : format("player %d", owner); }

class Examiner {
public:
    Examiner(RawGame* g, bool mend, ProblemReport report, void* ctx)
        : game_(g), mend_(mend), report_(report), ctx_(ctx)
    {
    }

    int run()
    {
        // The sizes and kinds of the files are the door's own rule, which refuses a visit.
        check_record_files(collect_size_problem, &sizes_);
        config_file();
        load_players();
        load_properties();
        load_messages();
        players();
        owners();
        properties();
        messages();
        for (const auto& [file, line] : sizes_)
            size_problem(file.c_str(), "left as it is");
        store();
        return problems_;
    }

private:
    RawGame*                           game_;
    bool                               mend_;
    ProblemReport                      report_;
    void*                              ctx_;
    int                                problems_ = 0;
    GameConfig                         config_{};
    std::vector<PlayerRecord>          players_;
    PropertyRecord                     props_[PROPERTY_COUNT]{};
    std::vector<MessageRecord>         messages_;
    std::string                        where_;  // the record the next problem belongs to
    std::map<std::string, std::string> sizes_;  // file name: what check_record_files said

    static void collect_size_problem(const char* problem, void* ctx)
    {
        const std::string line = problem;
        (*static_cast<std::map<std::string, std::string>*>(ctx))[line.substr(0, line.find(' '))] =
            line;
    }

    // The door's line about a file's size, with what repair does about it; once per file.
    void size_problem(const char* file, const std::string& mended)
    {
        const auto it = sizes_.find(file);
        if (it == sizes_.end()) return;
        std::string line = it->second;
        sizes_.erase(it);
        if (!line.empty() && line.back() == '.') line.pop_back();
        ++problems_;
        report_(line + (mend_ ? "; " + mended : "") + ".", ctx_);
    }

    // One problem of the record in where_, with what repair does about it.
    void problem(const std::string& what, const std::string& mended)
    {
        ++problems_;
        const std::string line = where_ + ": " + what + (mend_ ? "; " + mended : "") + ".";
        report_(line, ctx_);
    }

    void text(char* field, std::size_t size, const char* name)
    {
        if (std::memchr(field, 0, size)) return;
        field[size - 1] = '\0';
        problem(format("%s has no terminating zero", name),
                format("cut to %zu characters", size - 1));
    }

    void date(Date* d, const char* name)
    {
        if (date_sound(*d)) return;
        problem(format("%s %u-%02u-%02u is no date", name, unsigned(d->year), unsigned(d->month),
                       unsigned(d->day)),
                "cleared");
        *d = Date{};
    }

    template <class Count> void count(Count* n, int limit, const char* name)
    {
        if (*n <= limit) return;
        problem(format("%s %d is beyond %d", name, int(*n), limit), format("set to %d", limit));
        *n = static_cast<Count>(limit);
    }

    void config_file()
    {
        where_ = CONFIG_FILE;
        RawFile& f = game_->cfg;
        if (!f.present) {
            // The BBS name is the sysop's answer: nothing here can make it up.
            ++problems_;
            report_(where_ + ": missing; install the game with zntv2-sysop install.", ctx_);
            return;
        }
        size_problem(CONFIG_FILE,
                     f.bytes.size() < sizeof config_ ? "filled out with zeros" : "cut to its size");
        std::memcpy(&config_, f.bytes.data(), std::min(f.bytes.size(), sizeof config_));
        text(config_.bbs_name, sizeof config_.bbs_name, "the BBS name");
        text(config_.winner_name, sizeof config_.winner_name, "the winner's name");
        text(config_.winner_bbs_name, sizeof config_.winner_bbs_name, "the winner's BBS name");
        count(&config_.adventure_over, 1, "the adventure-over flag");
        date(&config_.reroll_date, "the reroll date");
    }

    void load_players()
    {
        where_ = PLAYER_FILE;
        RawFile& f = game_->ply;
        if (!f.present) problem("missing", "made anew with no players");
        players_ = records_of<PlayerRecord>(f);
        size_problem(PLAYER_FILE, players_.empty() ? "wrote the placeholder record"
                                                   : "dropped the cut-off last record");
        if (players_.empty()) players_.push_back(PlayerRecord{});
    }

    void load_properties()
    {
        where_ = PROPERTY_FILE;
        RawFile&                          f = game_->prp;
        const std::size_t                 whole = sizeof props_;
        const std::vector<PropertyRecord> found = records_of<PropertyRecord>(f);
        const std::size_t kept = std::min<std::size_t>(found.size(), PROPERTY_COUNT);
        if (kept) std::memcpy(props_, found.data(), kept * sizeof(PropertyRecord));
        if (!f.present)
            problem("missing", "made anew, every property Big Mo's");
        else if (f.bytes.size() > whole)
            size_problem(PROPERTY_FILE, "cut to the whole town");
        else
            size_problem(PROPERTY_FILE, format("kept %zu whole records, the places after them "
                                               "Big Mo's with fresh land",
                                               kept));
        // Places the file lacks get what a fresh file would give them.
        for (std::size_t i = kept; i < PROPERTY_COUNT; ++i)
            props_[i].land_price = 800 + rnd(1000);
    }

    void load_messages()
    {
        where_ = MESSAGE_FILE;
        RawFile& f = game_->msg;
        if (!f.present) problem("missing", "made anew with one free slot");
        messages_ = records_of<MessageRecord>(f);
        size_problem(MESSAGE_FILE,
                     messages_.empty() ? "wrote one free slot" : "dropped the cut-off last slot");
        if (messages_.empty()) messages_.push_back(MessageRecord{});
    }

    int  player_count() const { return static_cast<int>(players_.size()); }
    bool is_player(int n) const { return n >= 1 && n < player_count(); }

    void players()
    {
        where_ = std::string(PLAYER_FILE) + " player 0";
        static const PlayerRecord blank{};
        if (std::memcmp(&players_[0], &blank, sizeof blank) != 0) {
            problem("the placeholder record is not blank", "cleared");
            players_[0] = blank;
        }
        for (int k = 1; k < player_count(); ++k) {
            PlayerRecord& p = players_[k];
            where_ = format("%s player %d", PLAYER_FILE, k);
            text(p.bbs_name, sizeof p.bbs_name, "the BBS name");
            text(p.name, sizeof p.name, "the name");
            date(&p.last_played, "the last visit");
            date(&p.loan_due_date, "the loan's due date");
            if (p.health < 0) {
                problem(format("health %d is below 0", p.health), "set to 0");
                p.health = 0;
            }
            count(&p.health, MAX_HEALTH, "health");
            count(&p.clothing_count, WARDROBE_PIECES, "the wardrobe count");
            if (p.location < LOCATION_STREET || p.location > LOCATION_PETE) {
                problem(format("location %d is no location", p.location), "set to the street");
                p.location = LOCATION_STREET;
            }
            if (!valid_place(p.position)) {
                problem(format("stands at place %d, which is no place code", p.position),
                        format("moved to place %d and the street", FIRST_PLACE));
                p.position = FIRST_PLACE;
                p.location = LOCATION_STREET;
            }
            count(&p.property_count, MAX_PROPERTIES, "the property count");
            property_list(&p);
        }
    }

    static void drop_listed(PlayerRecord* p, int index)
    {
        for (int i = index; i + 1 < p->property_count; ++i)
            p->properties[i] = p->properties[i + 1];
        p->properties[--p->property_count] = 0;
    }

    void property_list(PlayerRecord* p)
    {
        for (int i = 0; i < p->property_count;) {
            const int place = p->properties[i];
            bool      twice = false;
            for (int j = 0; j < i; ++j)
                twice = twice || p->properties[j] == place;
            if (!valid_place(place)) {
                problem(format("lists place %d, which is no place code", place), "dropped it");
                drop_listed(p, i);
            } else if (twice) {
                problem(format("lists place %d twice", place), "dropped the second");
                drop_listed(p, i);
            } else {
                ++i;
            }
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
    // back to Big Mo. Every other list that names it lets it go.
    std::vector<int> final_owner_;

    void owners()
    {
        final_owner_.assign(PROPERTY_COUNT, 0);
        for (int place = FIRST_PLACE; place <= LAST_PLACE; ++place) {
            const int owner = props_[place - FIRST_PLACE].owner;
            int       chosen = is_player(owner) && lists(owner, place) ? owner : 0;
            for (int k = 1; k < player_count() && chosen == 0; ++k)
                if (lists(k, place)) chosen = k;
            final_owner_[place - FIRST_PLACE] = chosen;
        }
        for (int k = 1; k < player_count(); ++k) {
            PlayerRecord& p = players_[k];
            where_ = format("%s player %d", PLAYER_FILE, k);
            for (int i = 0; i < p.property_count;) {
                const int place = p.properties[i];
                const int owner = final_owner_[place - FIRST_PLACE];
                if (owner == k) {
                    ++i;
                    continue;
                }
                problem(format("lists place %d, owned by %s", place, owner_words(owner).c_str()),
                        "dropped it from the list");
                drop_listed(&p, i);
            }
        }
    }

    void properties()
    {
        for (int place = FIRST_PLACE; place <= LAST_PLACE; ++place) {
            PropertyRecord& r = props_[place - FIRST_PLACE];
            where_ = format("%s place %d", PROPERTY_FILE, place);
            text(r.name, sizeof r.name, "the name");
            const int chosen = final_owner_[place - FIRST_PLACE];
            if (r.owner != chosen) {
                const std::string mended =
                    chosen ? format("owner set to player %d, who lists it", chosen)
                           : std::string("given back to Big Mo");
                if (r.owner == 0)
                    problem(format("owned by Big Mo, but player %d lists it", chosen), mended);
                else if (!is_player(r.owner))
                    problem(format("owned by player %d, who does not exist", r.owner), mended);
                else
                    problem(format("owned by player %d, who does not list it", r.owner), mended);
                r.owner = static_cast<std::int16_t>(chosen);
            }
            if (r.size != 0 && (r.size < INITIAL_BUILDING_SIZE || r.size > MAX_BUILDING_SIZE)) {
                const int fixed =
                    r.size < INITIAL_BUILDING_SIZE ? INITIAL_BUILDING_SIZE : MAX_BUILDING_SIZE;
                problem(format("building size %d is outside %d to %d", r.size,
                               INITIAL_BUILDING_SIZE, MAX_BUILDING_SIZE),
                        format("set to %d", fixed));
                r.size = static_cast<std::int16_t>(fixed);
            }
            if (r.attractions & ~ATTRACTION_BITS) {
                problem(format("attraction bits 0x%04x name no attraction",
                               r.attractions & ~ATTRACTION_BITS),
                        "cleared them");
                r.attractions &= ATTRACTION_BITS;
            }
            count(&r.lady_count, MAX_LADIES, "the lady count");
            for (int i = 0; i < r.lady_count; ++i) {
                LadyEntry& l = r.ladies[i];
                where_ = format("%s place %d lady %d", PROPERTY_FILE, place, i + 1);
                if (l.name_index >= MAX_LADY_NAMES) {
                    problem(format("name number %d is beyond the %d names", l.name_index,
                                   MAX_LADY_NAMES),
                            "set to the first name");
                    l.name_index = 0;
                }
                count(&l.hours, MAX_LADY_HOURS, "hours");
                count(&l.loyalty, MAX_PERCENT, "loyalty");
                count(&l.condoms, MAX_LADY_CONDOMS, "condoms");
            }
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
            text(m.text, sizeof m.text, "the text");
        }
    }

    void store()
    {
        if (game_->cfg.present) bytes_of(&config_, 1, &game_->cfg);
        bytes_of(players_.data(), players_.size(), &game_->ply);
        bytes_of(props_, PROPERTY_COUNT, &game_->prp);
        bytes_of(messages_.data(), messages_.size(), &game_->msg);
    }
};

}  // namespace

int examine_game(RawGame* game, bool mend, ProblemReport report, void* ctx)
{
    return Examiner(game, mend, report, ctx).run();
}
