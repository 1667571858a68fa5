// News and messages: posting news to a player, and showing then freeing a player's mail.
#include <cstdio>
#include "door/terminal.h"
#include "game/files.h"
#include "game/game.h"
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

// Shows the player's items of one kind in file order; returns how many, their slots in slots.
int show_items(std::FILE* f, int kind, int* slots)
{
    int count = 0;
    MessageRecord rec;
    for (int slot = 0; count < MAIL_MEMORY && std::fread(&rec, sizeof rec, 1, f) == 1; ++slot) {
        if (rec.kind != kind || rec.recipient != player_number)
            continue;
        if (count == 0)
            print_heading(kind);
        rec.text[sizeof rec.text - 1] = '\0';  // a damaged slot must not run on into the next
        trm_println(CC(12) "- " CC(15) "%s", rec.text);
        slots[count++] = slot;
        if (count % MAIL_PAGE == 0)
            trm_pause();
    }
    return count;
}

void free_slots(const int* slots, int count)
{
    std::FILE* f = dos_fopen(MESSAGE_FILE, "r+b");
    if (!f)
        return;
    const MessageRecord free_slot{};
    for (int i = 0; i < count; ++i) {
        if (std::fseek(f, static_cast<long>(slots[i]) * static_cast<long>(sizeof free_slot),
                       SEEK_SET) == 0)
            std::fwrite(&free_slot, sizeof free_slot, 1, f);
    }
    std::fclose(f);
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
    std::FILE* f = dos_fopen(MESSAGE_FILE, "r+b");
    if (!f)
        return;
    int slots[MAIL_MEMORY];
    const int count = show_items(f, kind, slots);
    std::fclose(f);
    if (count % MAIL_PAGE != 0) {
        trm_newline();
        trm_pause();
    }
    free_slots(slots, count);
}
