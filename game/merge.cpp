// A step decided on records read before its caller's answers; by the time it stores, other
// nodes may have stored theirs. Each record the step changed is laid over the fresh one here,
// or the step is refused with one line for its caller.
#include "game/merge.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "game/files.h"
#include "game/journal.h"
#include "game/records/records.h"

namespace {

constexpr const char* CHANGED = "Another player's move changed that meanwhile; nothing was done.";
constexpr const char* GONE = "That player is no longer in the game; nothing was done.";
constexpr const char* NO_CASH = "The cash for that is no longer there; nothing was done.";
constexpr const char* FULL = "That player can take no more properties; nothing was done.";
constexpr const char* NOT_YOURS = "That property is no longer yours; nothing was done.";
constexpr const char* BOUGHT = "Someone bought that property while you were deciding.";
constexpr const char* SOLD = "That property changed hands while you were deciding.";
constexpr const char* ALTERED = "That property was changed while you were deciding.";

// How a field of a player's record takes a change two nodes made at once.
enum class Merge {
    Identity,  // the player himself: changed meanwhile, the record is another player's now
    Plain,     // whoever changed it; both at once: the step is refused
    Sum,       // an amount: the step's difference added to the fresh amount
    List,      // the properties: the places the step added or removed, in the fresh list
};

struct Field {
    std::size_t offset;
    std::size_t size;
    Merge       how;
};

#define PLAYER_FIELD(name, how)                                                                    \
    {                                                                                              \
        offsetof(PlayerRecord, name), sizeof(PlayerRecord::name), Merge::how                       \
    }
constexpr Field PLAYER_FIELDS[] = {
    PLAYER_FIELD(bbs_name, Identity),
    PLAYER_FIELD(name, Identity),
    PLAYER_FIELD(last_played, Plain),
    PLAYER_FIELD(position, Plain),
    PLAYER_FIELD(location, Plain),
    PLAYER_FIELD(minutes_left, Plain),
    PLAYER_FIELD(cash, Sum),
    PLAYER_FIELD(health, Plain),
    PLAYER_FIELD(condoms, Plain),
    PLAYER_FIELD(loan_due_date, Plain),
    PLAYER_FIELD(loan_due, Plain),
    PLAYER_FIELD(reserved1, Plain),
    PLAYER_FIELD(property_count, List),
    PLAYER_FIELD(properties, List),
    PLAYER_FIELD(clothing_count, Plain),
    PLAYER_FIELD(loan_rate, Plain),
    PLAYER_FIELD(reserved2, Plain),
};
#undef PLAYER_FIELD

constexpr std::size_t fields_size()
{
    std::size_t total = 0;
    for (const Field& f : PLAYER_FIELDS)
        total += f.size;
    return total;
}
static_assert(fields_size() == sizeof(PlayerRecord), "every byte of a player has its rule");

template <class Record> Record record_of(const std::vector<char>& bytes)
{
    Record r{};
    std::memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
    return r;
}

bool same(const char* a, const char* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

// The fresh list with the places the step gave away taken out and those it got put in.
const char* merge_places(const PlayerRecord& base, const PlayerRecord& mine, PlayerRecord& out)
{
    auto has = [](const PlayerRecord& p, std::int16_t place) {
        for (int i = 0; i < p.property_count && i < MAX_PROPERTIES; ++i)
            if (p.properties[i] == place) return true;
        return false;
    };
    std::int16_t list[MAX_PROPERTIES] = {};
    int          count = 0;
    for (int i = 0; i < out.property_count && i < MAX_PROPERTIES; ++i) {
        const std::int16_t place = out.properties[i];
        if (has(base, place) && !has(mine, place)) continue;  // the step gave it away
        list[count++] = place;
    }
    for (int i = 0; i < base.property_count && i < MAX_PROPERTIES; ++i)
        if (!has(mine, base.properties[i]) && !has(out, base.properties[i])) return NOT_YOURS;
    for (int i = 0; i < mine.property_count && i < MAX_PROPERTIES; ++i) {
        const std::int16_t place = mine.properties[i];
        if (has(base, place) || has(out, place)) continue;
        if (count == MAX_PROPERTIES) return FULL;
        list[count++] = place;
    }
    std::memset(out.properties, 0, sizeof out.properties);
    std::memcpy(out.properties, list, sizeof list);
    out.property_count = static_cast<std::uint8_t>(count);
    return nullptr;
}

const char* merge_player(const std::vector<char>& base_bytes, std::vector<char>& mine_bytes,
                         const std::vector<char>& fresh_bytes)
{
    if (fresh_bytes.size() != sizeof(PlayerRecord) || base_bytes.size() != sizeof(PlayerRecord))
        return GONE;
    const char*  base = base_bytes.data();
    const char*  mine = mine_bytes.data();
    const char*  fresh = fresh_bytes.data();
    PlayerRecord out = record_of<PlayerRecord>(fresh_bytes);
    char*        merged = reinterpret_cast<char*>(&out);
    bool         list_changed = false;
    for (const Field& f : PLAYER_FIELDS) {
        const std::size_t at = f.offset;
        const bool        mine_changed = !same(mine + at, base + at, f.size);
        const bool        fresh_changed = !same(fresh + at, base + at, f.size);
        if (f.how == Merge::Identity && fresh_changed) return GONE;
        if (!mine_changed) continue;
        if (f.how == Merge::List) {
            list_changed = true;
        } else if (!fresh_changed) {
            std::memcpy(merged + at, mine + at, f.size);
        } else if (f.how == Merge::Sum) {
            const auto         b = record_of<PlayerRecord>(base_bytes).cash;
            const auto         m = record_of<PlayerRecord>(mine_bytes).cash;
            const std::int64_t sum = std::int64_t{out.cash} + m - b;
            if (sum < 0) return NO_CASH;
            out.cash = static_cast<std::int32_t>(std::min<std::int64_t>(sum, INT32_MAX));
        } else {
            return CHANGED;
        }
    }
    if (list_changed) {
        if (const char* refused = merge_places(record_of<PlayerRecord>(base_bytes),
                                               record_of<PlayerRecord>(mine_bytes), out))
            return refused;
    }
    mine_bytes.assign(merged, merged + sizeof out);
    return nullptr;
}

// A new message whose slot another node took goes to the first slot still free.
const char* move_message(long* offset, const std::vector<char>& base, std::vector<char>& mine,
                         const std::vector<char>& fresh)
{
    const bool was_free = base.empty() || base[0] == MSG_FREE;
    if (!was_free) {
        // Freeing a slot that changed: there is nothing of the step's left to free.
        if (!mine.empty() && mine[0] == MSG_FREE) {
            mine = fresh;
            return nullptr;
        }
        return CHANGED;
    }
    const long        size = static_cast<long>(sizeof(MessageRecord));
    const long        length = held_length(MESSAGE_FILE);
    std::vector<char> all(static_cast<std::size_t>(std::max(0L, length)));
    const std::size_t got = read_held(MESSAGE_FILE, 0, all.data(), all.size());
    const long        slots = static_cast<long>(got) / size;
    long              slot = 0;
    while (slot < slots && (all[static_cast<std::size_t>(slot * size)] != MSG_FREE ||
                            held_write_at(MESSAGE_FILE, slot * size)))
        ++slot;
    while (held_write_at(MESSAGE_FILE, slot * size))
        ++slot;
    (void)fresh;
    *offset = slot * size;
    return nullptr;
}

}  // namespace

const char* merge_step_write(const char* file, long* offset, const std::vector<char>& base,
                             std::vector<char>& mine, const std::vector<char>& fresh)
{
    const GameFile* f = game_file(file);
    if (!f || f->record == 0 || mine.size() != static_cast<std::size_t>(f->record)) return CHANGED;
    if (std::strcmp(file, PLAYER_FILE) == 0) return merge_player(base, mine, fresh);
    if (std::strcmp(file, PROPERTY_FILE) == 0)
        return merge_property_refusal(record_of<PropertyRecord>(base),
                                      record_of<PropertyRecord>(fresh));
    if (std::strcmp(file, MESSAGE_FILE) == 0) return move_message(offset, base, mine, fresh);
    return CHANGED;
}

const char* merge_property_refusal(const PropertyRecord& base, const PropertyRecord& fresh)
{
    if (base.owner != fresh.owner) return base.owner == 0 ? BOUGHT : SOLD;
    return ALTERED;
}
