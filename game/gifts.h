// Give to Player and Write Message: the street actions that reach another player.
#pragma once

void give_to_player();
void write_message();
