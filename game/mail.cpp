// News and messages: posting news to a player, and showing then freeing a player's mail.
#include "game/mail.h"
#include <cstdio>
#include <vector>
#include "door/terminal.h"
#include "game/files.h"
#include "game/journal.h"
#include "game/state.h"
#include "platform/dos.h"

namespace {

constexpr int MAIL_PAGE = 18;     // items between pauses
constexpr int MAIL_MEMORY = 200;  // items shown and freed per visit; the rest wait for the next

void print_heading(int kind)
{
    trm_color(9);
    if (kind == MSG_NEWS) {
        trm_println("News");
        trm_println("____");
    } else {
        trm_println("Messages");
        trm_println("________");
    }
}

// The message file as the step sees it, read once; false when it is neither held nor on disk.
bool load_messages(std::vector<MessageRecord>& all)
{
    const long length = held_length(MESSAGE_FILE);
    if (length < 0) return false;
    all.resize(static_cast<std::size_t>(length) / sizeof(MessageRecord));
    all.resize(read_held(MESSAGE_FILE, 0, all.data(), all.size() * sizeof(MessageRecord)) /
               sizeof(MessageRecord));
    return true;
}

// Shows the player's items of one kind in file order; returns how many, their slots in slots.
int show_items(const std::vector<MessageRecord>& all, int kind, int* slots)
{
    int count = 0;
    for (int slot = 0; count < MAIL_MEMORY && slot < static_cast<int>(all.size()); ++slot) {
        const MessageRecord& rec = all[static_cast<std::size_t>(slot)];
        if (rec.kind != kind || rec.recipient != player_number) continue;
        if (count == 0) print_heading(kind);
        // A damaged slot's text is never read past its field.
        trm_println(CC(12) "- " CC(15) TXT "%.*s", static_cast<int>(sizeof rec.text) - 1, rec.text);
        slots[count++] = slot;
        if (count % MAIL_PAGE == 0) trm_pause();
    }
    return count;
}

// The shown items' slots become free, all in one step.
void free_slots(const int* slots, int count)
{
    const MessageRecord free_slot{};
    for (int i = 0; i < count; ++i)
        write_held(MESSAGE_FILE, static_cast<long>(slots[i]) * static_cast<long>(sizeof free_slot),
                   &free_slot, sizeof free_slot);
    commit_writes();
}

}  // namespace

void post_news(int recipient, const char* text)
{
    MessageRecord rec{};
    rec.kind = MSG_NEWS;
    rec.recipient = static_cast<std::int16_t>(recipient);
    rec.sender = 0;
    // A text longer than the slot holds is cut to fit, never written past it.
    std::snprintf(rec.text, sizeof rec.text, "%s", text);
    post_message(&rec);
}

void show_mail(int kind)
{
    std::vector<MessageRecord> all;
    if (!load_messages(all)) return;
    int       slots[MAIL_MEMORY];
    const int count = show_items(all, kind, slots);
    if (count % MAIL_PAGE != 0) {
        trm_newline();
        trm_pause();
    }
    free_slots(slots, count);
}

void drop_all_mail()
{
    std::vector<MessageRecord> all;
    if (!load_messages(all)) return;
    const MessageRecord free_slot{};
    for (std::size_t slot = 0; slot < all.size(); ++slot)
        if (all[slot].kind != MSG_FREE)
            write_held(MESSAGE_FILE, static_cast<long>(slot * sizeof free_slot), &free_slot,
                       sizeof free_slot);
}
