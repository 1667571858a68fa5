// Give to Player and Write Message: the street actions that reach another player.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "door/terminal.h"
#include "game/actions.h"
#include "game/bigmo.h"
#include "game/files.h"
#include "game/gifts.h"
#include "game/mail.h"
#include "game/pickers.h"
#include "game/state.h"
#include "game/visit.h"

constexpr std::int32_t GIFT_CASH_LIMIT = 10000000;  // the most one cash gift may carry
constexpr int          GIFT_DIGITS = 8;
constexpr int          MESSAGE_TEXT_SIZE = sizeof(MessageRecord::text);

static void give_cash(PlayerRecord* receiver, int number)
{
    trm_newline();
    if (player.cash <= 0) {
        trm_println("You do not have any cash to give.");
        return;
    }
    const std::int32_t cash = player.cash;  // a copy: the packed field cannot be bound
    const std::int32_t limit = cash < GIFT_CASH_LIMIT ? cash : GIFT_CASH_LIMIT;
    const std::int32_t amount = trm_asknumber(limit, GIFT_DIGITS,
                                              CC(12) "Enter amount to give " TXT
                                                     "%s " CC(09) "[$%ld MAX]" CC(12) ": " CC(14),
                                              receiver->name, long(limit));
    if (amount <= 0) return;
    trm_newline();
    if (!trm_ask("Are you sure you want to give $%ld to " TXT "%s?", long(amount), receiver->name))
        return;
    add_cash(*receiver, amount);
    // The giver pays only once the receiver's record holds the gift.
    if (write_player(receiver, number) == 0) return;
    player.cash -= amount;
    char news[MESSAGE_TEXT_SIZE];
    std::snprintf(news, sizeof news, "%s gave you $%ld.", player.name, long(amount));
    post_news(number, news);
    spend_minutes(20, 10);
    confirm_step(CC(15) "\nCash sent.");
}

static void give_property(PlayerRecord* receiver, int number)
{
    trm_newline();
    if (player.property_count == 0) {
        trm_println("You do not have any properties to give.");
        return;
    }
    // A full list could not take the property, and its owner field would then name a
    // player who does not list it: refused before anything changes.
    if (receiver->property_count >= MAX_PROPERTIES) {
        trm_println(TXT "%s already owns %d properties and cannot take another.", receiver->name,
                    MAX_PROPERTIES);
        return;
    }
    trm_println("Select property to give to " TXT "%s.\n", receiver->name);
    // An aligned copy: the list inside the packed record may sit at an odd address.
    std::int16_t places[MAX_PROPERTIES];
    std::memcpy(places, player.properties, sizeof places);
    int index = pick_property(player.property_count, places);
    if (index < 0 || index >= player.property_count || !valid_place(player.properties[index]))
        return;
    int             place = player.properties[index];
    PropertyRecord& p = property_at(place);
    trm_newline();
    if (!trm_ask("Are you sure you want to give " TXT "%s to " TXT "%s?", p.name, receiver->name))
        return;
    player_add_property(receiver, number, place);
    if (write_player(receiver, number) == 0) {
        p.owner = player_number;  // the receiver's record could not take it: it stays ours
        return;
    }
    player_remove_property(&player, index);
    p.owner = static_cast<std::int16_t>(number);
    char news[MESSAGE_TEXT_SIZE];
    std::snprintf(news, sizeof news, "%s gave you %s.", player.name, p.name);
    post_news(number, news);
    spend_minutes(20, 10);
    confirm_step(CC(15) "\nProperty sent.");
}

void give_to_player()
{
    PlayerRecord receiver{};
    int          number = pick_player(&receiver);
    if (number == 0) return;
    trm_println("\n" CC(15) "Press [P] for Property, [C] for Cash.\n");
    trm_print(CC(13) "Which do you want to give to " TXT "%s?", receiver.name);
    char key = trm_hotkey("PCQ\r");
    trm_newline();
    trm_color(15);
    switch (key) {
    case 'C': give_cash(&receiver, number); break;
    case 'P': give_property(&receiver, number); break;
    default: break;
    }
}

void write_message()
{
    PlayerRecord recipient{};
    int          number = pick_player(&recipient);
    if (number == 0) return;
    trm_println("\n" CC(15) "Enter message on following line.");
    trm_print(CC(12) ": ");
    char line[MESSAGE_TEXT_SIZE];
    if (!trm_getline(line, sizeof line, 14, 0)) return;
    MessageRecord rec{};
    rec.kind = MSG_MESSAGE;
    rec.recipient = static_cast<std::int16_t>(number);
    rec.sender = player_number;
    std::snprintf(rec.text, sizeof rec.text, "%s", line);
    post_message(&rec);
    spend_minutes(10, 2);
    confirm_step("\n" CC(15) "Message sent.");
}
