// The game files: whole-file loads and atomic rewrites, records by number, the data-file sections.
#include "game/files.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "game/install.h"
#include "game/journal.h"
#include "game/state.h"
#include "game/visit.h"
#include "platform/dos.h"
#include "util/log.h"
#include "util/util.h"

namespace {

constexpr long PLAYER_SIZE = sizeof(PlayerRecord);
constexpr long MESSAGE_SIZE = sizeof(MessageRecord);
constexpr int  LINE_BUFFER = 1024;  // lines are read up to 1023 characters
constexpr int  LADY_NAME_CHARS = LADY_NAME_SIZE - 1;

// The storage load_lady_names reserved: only that is ever released.
char (*loaded_names)[LADY_NAME_SIZE] = nullptr;

// Reads a whole record file into memory; what the file lacks stays zero.
void load_whole(const char* name, void* dest, std::size_t size)
{
    std::memset(dest, 0, size);
    read_held(name, 0, dest, size);  // a short file leaves zeros behind
}

// The whole of a record file as the step sees it, held writes included.
std::vector<char> load_all(const char* name)
{
    const long        length = held_length(name);
    std::vector<char> all(length > 0 ? static_cast<std::size_t>(length) : 0);
    all.resize(read_held(name, 0, all.data(), all.size()));
    return all;
}

// A text field that fills its record with no zero byte (a damaged or foreign file) is cut
// to the longest text the field holds, so nothing ever reads past it.
template <std::size_t N> void bound_text(char (&field)[N]) { field[N - 1] = '\0'; }

void bound_player(PlayerRecord& rec)
{
    bound_text(rec.bbs_name);
    bound_text(rec.name);
}

// Compares a search text with a fixed text field, a to z folded to capitals and nothing else.
bool same_name(const char* field, std::size_t field_size, const char* text)
{
    std::size_t i = 0;
    for (; i < field_size && field[i]; ++i)
        if (utl_capital(field[i]) != utl_capital(text[i])) return false;
    return text[i] == '\0';
}

int find_player(int match_bbs_name, const char* text, PlayerRecord* dest)
{
    if (!text) return 0;
    const std::vector<char> all = load_all(PLAYER_FILE);
    const long              count = static_cast<long>(all.size()) / PLAYER_SIZE;
    PlayerRecord            rec;
    for (long k = 1; k < count; ++k) {  // record 0 is the placeholder, never compared
        std::memcpy(&rec, all.data() + k * PLAYER_SIZE, sizeof rec);
        const bool hit = match_bbs_name ? same_name(rec.bbs_name, sizeof rec.bbs_name, text)
                                        : same_name(rec.name, sizeof rec.name, text);
        if (!hit) continue;
        bound_player(rec);
        if (dest) *dest = rec;
        return static_cast<int>(k);
    }
    return 0;
}

// The fault of one record file in words, or an empty text when it has none (or is missing).
void record_file_problem(const GameFile& rule, char* out, std::size_t size)
{
    out[0] = '\0';
    DosFileInfo info{};
    if (dos_fileinfo(rule.name, &info) != 0) {
        if (errno != ENOENT)
            std::snprintf(out, size, "%s can not be examined: %s.", rule.name,
                          std::strerror(errno));
        return;
    }
    if (info.folder) {
        std::snprintf(out, size, "%s is a folder, not a file.", rule.name);
        return;
    }
    if (!info.regular) {
        std::snprintf(out, size, "%s is not a plain file.", rule.name);
        return;
    }
    std::FILE* f = dos_fopen(rule.name, "rb");
    if (!f) {
        std::snprintf(out, size, "%s can not be read: %s.", rule.name, std::strerror(errno));
        return;
    }
    std::fclose(f);
    const long least = rule.record * rule.min_records;
    char       what[96];
    if (info.size < least || (rule.exact && info.size != least)) {
        std::snprintf(what, sizeof what, rule.wrong_size, least);
        std::snprintf(out, size, "%s has %ld bytes; %s", rule.name, info.size, what);
    } else if (info.size % rule.record != 0) {
        std::snprintf(what, sizeof what, rule.not_whole, rule.record);
        std::snprintf(out, size, "%s has %ld bytes, %s", rule.name, info.size, what);
    }
}

}  // namespace

const GameFile* game_file(const char* name)
{
    for (const GameFile& file : GAME_FILES)
        if (std::strcmp(name, file.name) == 0) return &file;
    return nullptr;
}

int check_record_files(void (*report)(const char* problem, void* ctx), void* ctx)
{
    int problems = 0;
    for (const GameFile& rule : GAME_FILES) {
        if (rule.record == 0) continue;  // a text file: any length will do
        char problem[160];
        record_file_problem(rule, problem, sizeof problem);
        if (!problem[0]) continue;
        ++problems;
        if (report) report(problem, ctx);
    }
    return problems;
}

void load_config()
{
    load_whole(CONFIG_FILE, &config, sizeof config);
    bound_text(config.bbs_name);
    bound_text(config.winner_name);
    bound_text(config.winner_bbs_name);
}

void save_config() { replace_held(CONFIG_FILE, &config, sizeof config); }

void load_properties()
{
    load_whole(PROPERTY_FILE, property_table, sizeof property_table);
    for (PropertyRecord& p : property_table)
        bound_text(p.name);
}

void save_properties() { replace_held(PROPERTY_FILE, property_table, sizeof property_table); }

int player_file_records()
{
    const long length = held_length(PLAYER_FILE);
    return length > 0 ? static_cast<int>(length / PLAYER_SIZE) : 0;
}

int read_player(PlayerRecord* dest, int number, int match_bbs_name, const char* text)
{
    if (number == 0) return find_player(match_bbs_name, text, dest);
    // One read: a number past the file's whole records finds no whole record there.
    PlayerRecord rec;
    if (number < 1 || read_held(PLAYER_FILE, number * PLAYER_SIZE, &rec, sizeof rec) != sizeof rec)
        return 0;
    bound_player(rec);
    if (dest) *dest = rec;
    return number;
}

int write_player(PlayerRecord* rec, int number)
{
    if (rec->health < 0) rec->health = 0;
    if (rec->cash < 0) rec->cash = 0;
    if (number < 0) return 0;
    const long length = held_length(PLAYER_FILE);
    if (length < 0) return 0;
    // A new player goes at the next whole record, so its number always finds it.
    if (number == 0)
        number = static_cast<int>(length / PLAYER_SIZE);
    else if (number * PLAYER_SIZE > length)
        return 0;
    write_held(PLAYER_FILE, number * PLAYER_SIZE, rec, sizeof *rec);
    return number;
}

int player_name_in_use(const char* text) { return read_player(nullptr, 0, 0, text); }

int property_name_in_use(const char* text)
{
    if (!text) return 0;
    for (int place = FIRST_PLACE; place <= LAST_PLACE; ++place) {
        const PropertyRecord& p = property_at(place);
        if (same_name(p.name, sizeof p.name, text)) return place;
    }
    return 0;
}

void post_message(const MessageRecord* rec)
{
    const std::vector<char> all = load_all(MESSAGE_FILE);
    if (held_length(MESSAGE_FILE) < 0) return;
    const long slots = static_cast<long>(all.size()) / MESSAGE_SIZE;
    long       slot = 0;
    while (slot < slots && all[static_cast<std::size_t>(slot * MESSAGE_SIZE)] != MSG_FREE)
        ++slot;
    // Free slot or not, the record goes at a whole slot: a cut-off last slot is replaced.
    write_held(MESSAGE_FILE, slot * MESSAGE_SIZE, rec, sizeof *rec);
}

bool seek_data_section(std::FILE* f, int n)
{
    char marker[16];
    std::snprintf(marker, sizeof marker, "%%%d", n);
    char line[LINE_BUFFER];
    while (!utl_textend(f)) {
        utl_readline(line, sizeof line, f);
        if (std::strcmp(line, marker) != 0) continue;
        utl_skiplines(2, f);
        return true;
    }
    return false;
}

std::FILE* open_data_section(int n)
{
    std::FILE* f = dos_fopen(DATA_FILE, "rb");
    if (!f) return nullptr;
    if (seek_data_section(f, n)) return f;
    std::fclose(f);
    return nullptr;
}

int read_lady_names(std::FILE* f, char (*names)[LADY_NAME_SIZE])
{
    if (!seek_data_section(f, 1)) return -1;
    int  count = 0;
    char line[LINE_BUFFER];
    while (count < MAX_LADY_NAMES && !utl_textend(f)) {
        utl_readline(line, sizeof line, f);
        // A short section ends at its page end; the names after it would be page text.
        if (std::strncmp(line, "%%", 2) == 0) break;
        if (names) std::snprintf(names[count], LADY_NAME_SIZE, "%.*s", LADY_NAME_CHARS, line);
        ++count;
    }
    return count;
}

void load_lady_names()
{
    std::FILE* f = dos_fopen(DATA_FILE, "rb");
    if (!f || !seek_data_section(f, 1)) {
        if (f) std::fclose(f);
        fatal_error(NO_NAMES_SECTION_TEXT);
    }
    std::rewind(f);
    free_lady_names();
    loaded_names =
        static_cast<char(*)[LADY_NAME_SIZE]>(std::calloc(MAX_LADY_NAMES, LADY_NAME_SIZE));
    lady_names = loaded_names;
    if (!lady_names) {
        std::fclose(f);
        fatal_error("Not enough memory to execute.");
    }
    lady_name_count = read_lady_names(f, lady_names);
    std::fclose(f);
    if (lady_name_count == 0) fatal_error(NO_NAMES_TEXT);
}

void free_lady_names()
{
    if (lady_names == loaded_names) {
        lady_names = nullptr;
        lady_name_count = 0;
    }
    std::free(loaded_names);
    loaded_names = nullptr;
}
