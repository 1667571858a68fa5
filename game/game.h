// Routines of the game that more than one file calls. Each group names the file that holds it.
#pragma once
#include <cstdint>
#include <cstdio>
#include "game/state.h"

// files.cpp: the game files
void       load_config();
void       save_config();
void       load_properties();
void       save_properties();
int        read_player(PlayerRecord* dest, int number, int match_bbs_name, const char* text);
int        write_player(PlayerRecord* rec, int number);
int        player_file_records();  // records in ZNTV2.PLY, the placeholder included
int        player_name_in_use(const char* text);
int        property_name_in_use(const char* text);
void       post_message(const MessageRecord* rec);
std::FILE* open_data_section(int n);
bool       seek_data_section(std::FILE* f, int n);  // from f's start, past the marker's two lines
// Section 1 of an open ZNTV2.DAT as load_lady_names reads it: the count of names (into names
// when given, MAX_LADY_NAMES entries), or -1 when there is no section 1.
int  read_lady_names(std::FILE* f, char (*names)[LADY_NAME_SIZE]);
void load_lady_names();
void free_lady_names();

// journal.cpp: every write to a game file goes through here. While the visit holds its
// writes they wait in memory (and the reads below see them) until commit_writes puts them
// all on disk as one step; otherwise each is committed at once.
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

// visit.cpp: the visit and its ends
[[noreturn]] void visit_main(int argc, char** argv);
[[noreturn]] void leave_game();
[[noreturn]] void fatal_error(const char* message);
// The step's writes failed: the caller is told the game could not be saved, the sysop's
// screen and standard error get the detail, and the visit ends with the fatal exit code.
[[noreturn]] void save_failed(const char* detail);
// The one place a step is put on disk: the player's record, the properties when they
// changed, and whatever else the step wrote (other players, news, messages); then the
// step's confirmations are shown.
void commit_step();
// A step's closing line ("You now own the property."): shown once the step is on disk.
void confirm_step(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void show_clock();

// location.cpp: the step of the day and the menu options every location shares
void location_step();
void go_to_location(int kind);
void show_data_page(int section);
void toggle_ansi();
void show_title();
void show_credits();
void confirm_quit();

// install.cpp: start-up checks, installation and reroll
void startup_checks();
void recover_dead_step();  // with the folder held: finishes or drops a killed visit's step
void configure_game();
void reroll_properties();
void reroll_players();
void reroll_messages();
void print_rerolled(const char* file);  // "ZNTV2.xxx rerolled." on the screen
// The files themselves, made without a word on the screen (the sysop's tool uses them too).
void new_config(const char* bbs_name, int restore_interrupt);  // config, not yet saved
void create_property_file();  // fresh land prices into property_table and ZNTV2.PRP
void create_player_file();
void create_message_file();
void log_created_files(bool configured, bool game, bool mail);

// nodes.cpp: several nodes on one game folder
void node_hold_install();  // waits, however long, while another node checks or creates files
// A step's hold on the game files: waits for the other nodes' steps, then reads the shared
// state afresh (ending the visit when the adventure ended meanwhile); the end lets go.
void node_share_steps();  // the visit flow's steps from now on; until then begin does nothing
void node_step_begin();
void node_step_end();
// Held around a commit made outside any step (the freed news slots): the folder for the write.
struct NodeWriteHold {
    NodeWriteHold();
    ~NodeWriteHold();
    bool took;
};
void node_claim_player();  // refuses a caller already playing on another node, exit code 1

// entry.cpp: player entry
void enter_player();
int  create_player();
void check_name_words(char* text);

// pickers.cpp: the shared choosing prompts
int pick_attraction();                                     // 0-7, 8: nothing
int pick_corner();                                         // place code, 0: nothing
int pick_lady(int place);                                  // 0-9, 10: nothing
int pick_player(PlayerRecord* dest);                       // player number, 0: nothing
int pick_property(int count, const std::int16_t* places);  // 0-9, 10 or more: nothing

// mail.cpp: news and messages
void post_news(int recipient, const char* text);
void show_mail(int kind);
// Frees every slot in use; the file keeps its size. For a new ZNTV2.PLY, whose numbers
// start again at 1: the old players' mail must not reach whoever gets their numbers.
void drop_all_mail();

// winning.cpp: winning and the end of an adventure
void              winning_test();
[[noreturn]] void end_of_adventure();
void              reroll_adventure(
                 void (*made)(const char* file));  // the files in the game's order, then config

// The location handlers: each reads one key and carries out one action.
void street_menu();    // street.cpp
void property_menu();  // property.cpp
void bigmo_menu();     // bigmo.cpp
void enreekay_menu();  // enreekay.cpp
void pete_menu();      // pete.cpp

// street_actions.cpp
void enter_property();
void examine_player();
void champion_of_game();
void list_properties();
void move_street();
void rest();
void summary_of_assets();
void top_ten_list();
// The Top Ten's order, also the sysop's score bulletin: among equal worths the later player first.
constexpr int TOP_PLACES = 10;
constexpr int TOP_NAME_SIZE = 20;  // 19 characters of a player's name
struct TopEntry {
    char         name[TOP_NAME_SIZE];
    std::int32_t worth;
    int          number;  // the player's record number
};
int top_ten_rank(TopEntry* table);  // TOP_PLACES entries from ZNTV2.PLY; returns those filled

// enreekay.cpp
void street_boom(int place);
void apply_attraction_to_ladies(PropertyRecord* p, int attraction, int first, int end);

// bigmo.cpp
constexpr int LOAN_DAYS = 10;  // a loan falls due this many days after it is taken
void          player_add_property(PlayerRecord* rec, int number, int place);
void          player_remove_property(PlayerRecord* rec, int index);

// pete.cpp: the wardrobe, bought in this order
constexpr int            WARDROBE_PIECES = 10;
extern const char* const WARDROBE_NAMES[WARDROBE_PIECES];
std::int32_t             wardrobe_price(int piece);  // piece counted from 1

// ladies.cpp
void property_add_lady(const LadyEntry* lady, int place);
void property_remove_lady(int index, int place);
void talk_to_ladies();
void fire_lady();
void give_condoms();
void hire_agent();

// gifts.cpp
void give_to_player();
void write_message();

// valuation.cpp
struct Attraction {
    const char*   name;
    std::int32_t  cost;
    std::uint16_t size_required;
};
constexpr int               ATTRACTION_COUNT = 8;
constexpr int               ATTR_BAR = 0, ATTR_LOUNGE = 1, ATTR_RESTAURANT = 5, ATTR_HOTEL = 7;
constexpr int               CONSTRUCTION_UNIT_COST = 1000;  // dollars per unit of a new building
constexpr int               UNIT_COST = 100;                // dollars per unit added by expansion
constexpr int               MAX_BUILDING_SIZE = 5000;
inline constexpr Attraction AttractionTable[ATTRACTION_COUNT] = {
    {"Bar", 5000, 10},
    {"Lounge", 10000, 50},
    {"Casino Game Tables", 20000, 100},
    {"Slot Machines", 50000, 200},
    {"Performance Stage", 100000, 200},
    {"Restaurant", 200000, 500},
    {"Off Track Betting", 500000, 1000},
    {"Hotel Rooms", 1000000, 5000},
};
// A new building is exactly as big as the smallest attraction needs.
inline constexpr int INITIAL_BUILDING_SIZE = AttractionTable[0].size_required;
std::int32_t         property_value(int place);
std::int32_t         property_min_profit(int place);
std::int32_t         player_net_worth(const PlayerRecord* rec);
std::int32_t         sale_offer(int place);
std::int32_t         loan_limit(const PlayerRecord* rec);

// nightly.cpp
// One night's amounts of a property: the eight attractions, then the ladies, then the total.
struct PropertyEarnings {
    std::int64_t attraction[ATTRACTION_COUNT];
    std::int64_t ladies;
    std::int64_t total;
};
// A night worked out and added to the player's cash, kept for its report.
struct NightReport {
    std::int32_t     days;      // 0: no night passed, nothing to show
    std::int64_t     odd_jobs;  // the pay of a player without property
    int              row_count;
    int              places[MAX_PROPERTIES];
    PropertyEarnings rows[MAX_PROPERTIES];
};
void collect_loan();
void work_out_night(NightReport* night);  // draws and pays the whole night; shows nothing
void show_night_report(const NightReport* night);
void nightly_processing();  // both at once

// places.cpp: rotating static buffers, so several may stand in one print
const char* street_name(int place);
const char* corner_name(int place);
const char* date_text(const Date* d);

// stats.cpp
void show_player_statistics(const PlayerRecord* rec);
void show_property_statistics(int place);
