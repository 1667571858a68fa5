// A location's menu as one table: each row gives a key, the label printed when it is taken,
// the action and the time it costs; the key set and the dispatch come from the rows.
#pragma once
#include <cstddef>

struct Minutes {
    int fixed;
    int spread;  // plus random(spread)
};
constexpr Minutes FREE = {0, 0};   // nothing, or the action charges only when it goes through
constexpr Minutes WALK = {6, 3};   // to another location
constexpr Minutes TALK = {15, 3};  // a shopkeeper's talk page

struct MenuAction {
    char        key;
    const char* label;        // printed on a line of its own when the key is taken
    bool        blank_after;  // one more line end before the action
    void (*run)();
    Minutes minutes = FREE;       // charged after the action, whatever it did
    bool (*offered)() = nullptr;  // nullptr: always; otherwise the key counts only then
};

constexpr std::size_t MENU_MAX_KEYS = 32;

// Reads one key of the offered rows, prints its label and runs it.
void                          run_menu(const MenuAction* actions, std::size_t count);
template <std::size_t N> void run_menu(const MenuAction (&actions)[N])
{
    static_assert(N <= MENU_MAX_KEYS, "a menu's keys must fit its key set");
    run_menu(actions, N);
}

// The options every location shares.
void show_data_page(int section);  // a section of ZNTV2.DAT, paged; a talk page charges its talk
void toggle_ansi();
void show_credits();
void confirm_quit();
