// Placeholders until each routine is written; every real definition replaces its own.
#pragma GCC diagnostic ignored "-Wunused-parameter"
// This file goes away once nothing here is used.
#include <cstdio>
#include <cstdlib>
#include "util/util.h"
#include "door/terminal.h"
#include "door/serial.h"
#include "door/bbs.h"
#include "game/game.h"
#include "platform/dos.h"
#include "platform/bios.h"
#include "platform/pc.h"
// Lets the program link and start while some of its routines are still to be written. Each
// function below is a weak definition that hands its own name to pending(), which prints it on
// stderr and aborts, so a run goes well until it first calls such a routine. A normal definition
// elsewhere wins at link time, and its placeholder is then not used. The variables at the end
// cannot stop a run in this way: they simply hold their starting values. abort() runs no atexit
// steps and no destructors.
[[noreturn]] static void pending(const char* what) { std::fprintf(stderr, "not built yet: %s\n", what); std::abort(); }
// Weak lets a definition here stand beside a normal one without a duplicate symbol error. The
// parameter types are part of a C++ function's linked name, so a placeholder must match them
// exactly: one with a differing parameter is another overload and is not replaced. The return type
// is not part of that name, so a mismatch there links without a word.
#define W __attribute__((weak))
// A call that lands here prints "not built yet: utl_getdate" and ends the process. The name is
// typed by hand in the string, so it has to be changed along with the function's.
W void utl_getdate(Date* d) { pending("utl_getdate"); }
W void utl_adddays(const Date* from, Date* to, int days) { pending("utl_adddays"); }
// No return statement is needed in the placeholders with a result: pending() is [[noreturn]], so
// control does not reach the closing brace.
W int utl_datecmp(const Date* a, const Date* b) { pending("utl_datecmp"); }
W std::int32_t utl_daysbetween(const Date* from, const Date* to) { pending("utl_daysbetween"); }
W void utl_readline(char* buffer, int size, std::FILE* f) { pending("utl_readline"); }
W void utl_skiplines(int count, std::FILE* f) { pending("utl_skiplines"); }
W int utl_fileexists(const char* name) { pending("utl_fileexists"); }
W void utl_clear(void* buffer, int size) { pending("utl_clear"); }
W char* utl_namecase(char* text) { pending("utl_namecase"); }
W int utl_isnumber(const char* text) { pending("utl_isnumber"); }
W void utl_dvdetect() { pending("utl_dvdetect"); }
W void utl_dvpause() { pending("utl_dvpause"); }
W int utl_charpos(const char* text, char c) { pending("utl_charpos"); }
// The format and its arguments are dropped unread; stderr shows the routine's name, not the text
// the caller wanted printed.
W void trm_print(const char* fmt, ...) { pending("trm_print"); }
W void trm_println(const char* fmt, ...) { pending("trm_println"); }
W void trm_listprint(const char* fmt, ...) { pending("trm_listprint"); }
W void trm_listprintln(const char* fmt, ...) { pending("trm_listprintln"); }
W void trm_newline() { pending("trm_newline"); }
W void trm_listnewline() { pending("trm_listnewline"); }
W void trm_cls() { pending("trm_cls"); }
W void trm_color(int code) { pending("trm_color"); }
W void trm_setattr(std::uint8_t attr) { pending("trm_setattr"); }
W void trm_putc(char c) { pending("trm_putc"); }
W void trm_putrepeat(char c, int count) { pending("trm_putrepeat"); }
W void trm_backspace() { pending("trm_backspace"); }
W void trm_localputc(char c) { pending("trm_localputc"); }
W char trm_getkey() { pending("trm_getkey"); }
W int trm_keyready() { pending("trm_keyready"); }
W char trm_hotkey(const char* set) { pending("trm_hotkey"); }
W int trm_getline(char* buffer, int size, int color, int options) { pending("trm_getline"); }
W std::int32_t trm_getnumber(int max_digits) { pending("trm_getnumber"); }
W void trm_pause() { pending("trm_pause"); }
W int trm_yesno() { pending("trm_yesno"); }
W int trm_ask(const char* question) { pending("trm_ask"); }
W int trm_askword() { pending("trm_askword"); }
W void trm_flushinput() { pending("trm_flushinput"); }
W void trm_checkcarrier() { pending("trm_checkcarrier"); }
W [[noreturn]] void trm_dropcaller(const char* message, int tell) { pending("trm_dropcaller"); }
W std::int32_t trm_daysecond() { pending("trm_daysecond"); }
W int trm_idle() { pending("trm_idle"); }
W int trm_detectansi() { pending("trm_detectansi"); }
W void com_open() { pending("com_open"); }
W void com_isr() { pending("com_isr"); }
W std::uint8_t com_getbyte() { pending("com_getbyte"); }
W void com_putbyte(std::uint8_t b) { pending("com_putbyte"); }
W void com_putlistbyte(std::uint8_t b) { pending("com_putlistbyte"); }
W void com_hangup() { pending("com_hangup"); }
W void com_restore() { pending("com_restore"); }
W int com_carrier() { pending("com_carrier"); }
W void bbs_parseargs(int argc, char** argv) { pending("bbs_parseargs"); }
W [[noreturn]] void bbs_fatal(const char* fmt, ...) { pending("bbs_fatal"); }
W void bbs_setlocal(const char* port, const char* remote, const char* first, const char* last) { pending("bbs_setlocal"); }
W void bbs_startup() { pending("bbs_startup"); }
W void bbs_readcallinfo(const char* file) { pending("bbs_readcallinfo"); }
W void bbs_readsystemhst(const char* file) { pending("bbs_readsystemhst"); }
W void bbs_readuserinfo(const char* file) { pending("bbs_readuserinfo"); }
W void bbs_readpcboard(const char* file) { pending("bbs_readpcboard"); }
W void bbs_readdorinfo(const char* file) { pending("bbs_readdorinfo"); }
W void bbs_readsfdoors(const char* file) { pending("bbs_readsfdoors"); }
W void bbs_readdoorsys(const char* file) { pending("bbs_readdoorsys"); }
W void bbs_readchain(const char* file) { pending("bbs_readchain"); }
W void load_config() { pending("load_config"); }
W void save_config() { pending("save_config"); }
W void load_properties() { pending("load_properties"); }
W void save_properties() { pending("save_properties"); }
// The steps in game/nodes.cpp take the player as found only when the result equals the number they
// asked for.
W int read_player(PlayerRecord* dest, int number, int match_bbs_name, const char* text) { pending("read_player"); }
W int write_player(PlayerRecord* rec, int number) { pending("write_player"); }
W int player_file_records() { pending("player_file_records"); }
W int player_name_in_use(const char* text) { pending("player_name_in_use"); }
W int property_name_in_use(const char* text) { pending("property_name_in_use"); }
W void post_message(const MessageRecord* rec) { pending("post_message"); }
W std::FILE* open_data_section(int n) { pending("open_data_section"); }
W void load_lady_names() { pending("load_lady_names"); }
W void free_lady_names() { pending("free_lady_names"); }
W [[noreturn]] void visit_main(int argc, char** argv) { pending("visit_main"); }
// Must not return: read_fresh copies the record it read into player right after the check that
// calls this, even when no such player was found.
W [[noreturn]] void leave_game() { pending("leave_game"); }
// The message is lost here, as only the routine's name is printed. A real one must not return
// either: open_lock_file would hand on a negative handle, and wait_for_slot would go round its
// loop again after a failed lock.
W [[noreturn]] void fatal_error(const char* message) { pending("fatal_error"); }
W void show_clock() { pending("show_clock"); }
W void location_step() { pending("location_step"); }
W void go_to_location(int kind) { pending("go_to_location"); }
W void show_data_page(int section) { pending("show_data_page"); }
W void toggle_ansi() { pending("toggle_ansi"); }
W void show_title() { pending("show_title"); }
W void show_credits() { pending("show_credits"); }
// PETE_ACTIONS stores this function's address, as it does those of show_credits and toggle_ansi,
// so the linker's choice of definition also decides what the menu key runs.
W void confirm_quit() { pending("confirm_quit"); }
W void lock_visit() { pending("lock_visit"); }
W void startup_checks() { pending("startup_checks"); }
W void configure_game() { pending("configure_game"); }
W void reroll_properties() { pending("reroll_properties"); }
W void reroll_players() { pending("reroll_players"); }
W void reroll_messages() { pending("reroll_messages"); }
W void enter_player() { pending("enter_player"); }
W int create_player() { pending("create_player"); }
W void check_name_words(char* text) { pending("check_name_words"); }
W int pick_attraction() { pending("pick_attraction"); }
W int pick_corner() { pending("pick_corner"); }
W int pick_lady(int place) { pending("pick_lady"); }
// hire_stiff_pete reads 0 as nobody picked. For any other result it counts on dest being filled,
// since it changes that record and writes it back under the returned number.
W int pick_player(PlayerRecord* dest) { pending("pick_player"); }
W int pick_property(int count, const std::int16_t* places) { pending("pick_property"); }
W void post_news(int recipient, const char* text) { pending("post_news"); }
W void show_mail(int kind) { pending("show_mail"); }
W void winning_test() { pending("winning_test"); }
// end_when_game_gone relies on this not coming back: by then the step's writes are dropped and,
// unless a reroll is due, the folder is let go.
W [[noreturn]] void end_of_adventure() { pending("end_of_adventure"); }
W void street_menu() { pending("street_menu"); }
W void property_menu() { pending("property_menu"); }
W void bigmo_menu() { pending("bigmo_menu"); }
W void enreekay_menu() { pending("enreekay_menu"); }
W void pete_menu() { pending("pete_menu"); }
W void enter_property() { pending("enter_property"); }
W void examine_player() { pending("examine_player"); }
W void champion_of_game() { pending("champion_of_game"); }
W void list_properties() { pending("list_properties"); }
W void move_street() { pending("move_street"); }
W void rest() { pending("rest"); }
W void summary_of_assets() { pending("summary_of_assets"); }
W void top_ten_list() { pending("top_ten_list"); }
W void street_boom(int place) { pending("street_boom"); }
W void apply_attraction_to_ladies(PropertyRecord* p, int attraction, int first, int end) { pending("apply_attraction_to_ladies"); }
W void player_add_property(PlayerRecord* rec, int number, int place) { pending("player_add_property"); }
W void player_remove_property(PlayerRecord* rec, int index) { pending("player_remove_property"); }
// game/pete.cpp defines this with the same int parameter, so once that file is linked in, its
// version is the one called.
W std::int32_t wardrobe_price(int piece) { pending("wardrobe_price"); }
W void property_add_lady(const LadyEntry* lady, int place) { pending("property_add_lady"); }
W void property_remove_lady(int index, int place) { pending("property_remove_lady"); }
W void talk_to_ladies() { pending("talk_to_ladies"); }
W void fire_lady() { pending("fire_lady"); }
W void give_condoms() { pending("give_condoms"); }
W void hire_agent() { pending("hire_agent"); }
W void give_to_player() { pending("give_to_player"); }
W void write_message() { pending("write_message"); }
W std::int32_t property_value(int place) { pending("property_value"); }
W std::int32_t property_min_profit(int place) { pending("property_min_profit"); }
W std::int32_t player_net_worth(const PlayerRecord* rec) { pending("player_net_worth"); }
W std::int32_t sale_offer(int place) { pending("sale_offer"); }
W std::int32_t loan_limit(const PlayerRecord* rec) { pending("loan_limit"); }
W void collect_loan() { pending("collect_loan"); }
W void nightly_processing() { pending("nightly_processing"); }
W const char* street_name(int place) { pending("street_name"); }
W const char* corner_name(int place) { pending("corner_name"); }
W const char* date_text(const Date* d) { pending("date_text"); }
W void show_player_statistics(const PlayerRecord* rec) { pending("show_player_statistics"); }
W void show_property_statistics(int place) { pending("show_property_statistics"); }
W void dos_getdate(int* year, int* month, int* day) { pending("dos_getdate"); }
W void dos_gettime(int* hour, int* minute, int* second, int* hundredths) { pending("dos_gettime"); }
W int dos_getdiskfree(int drive, DosDiskFree* out) { pending("dos_getdiskfree"); }
W std::uint8_t dos_setdate(std::uint16_t year, std::uint8_t month, std::uint8_t day) { pending("dos_setdate"); }
W void dos_atexit(void (*step)()) { pending("dos_atexit"); }
// node_claim_player ends with this call; if it returned, a caller already playing on another node
// would be let in.
W [[noreturn]] void dos_exit(int code) { pending("dos_exit"); }
W void dos_setbreakhandler(void (*handler)()) { pending("dos_setbreakhandler"); }
W void dos_idle() { pending("dos_idle"); }
W void dos_idle_wake() { pending("dos_idle_wake"); }
W void dos_delay(int milliseconds) { pending("dos_delay"); }
W std::FILE* dos_fopen(const char* name, const char* mode) { pending("dos_fopen"); }
W int dos_replacefile(const char* name, const void* data, std::size_t size) { pending("dos_replacefile"); }
W int bios_keyready() { pending("bios_keyready"); }
W std::uint16_t bios_readkey() { pending("bios_readkey"); }
W void bios_setattr(std::uint8_t attr) { pending("bios_setattr"); }
W void bios_putc(char c) { pending("bios_putc"); }
W void bios_cls() { pending("bios_cls"); }
W void con_release_stdio() { pending("con_release_stdio"); }
W std::uint8_t inportb(std::uint16_t port) { pending("inportb"); }
W void outportb(std::uint16_t port, std::uint8_t value) { pending("outportb"); }
W void disable() { pending("disable"); }
W void enable() { pending("enable"); }
W InterruptHandler getvect(int vector) { pending("getvect"); }
W void setvect(int vector, InterruptHandler handler) { pending("setvect"); }
// From here on the placeholders are data, so using one gives no sign that the real definition is
// not linked. A variable's linked name does not carry its type: the type here must be kept equal
// to the real one by hand. Those without an initializer start as zero.
W std::uint8_t text_attribute = 7;
W std::int16_t list_stop;
// wait_for_slot sets this to the current second after a wait it told the caller about, so that
// time spent waiting for another node does not count as idle.
W std::int32_t last_key_time;
W ReceiveRing receive_ring;
W std::int16_t restore_vector = 1;
W CallerInfo caller;
W int dv_present;
// A const object at namespace scope is private to its file by default; extern gives it the
// external linkage that weak needs. The empty braces make every entry a null pointer, so nothing
// may print a name from this table. The definition in game/pete.cpp has no extern of its own and
// is visible outside only if a header declared it extern first.
W extern const char* const WARDROBE_NAMES[WARDROBE_PIECES] = {};
