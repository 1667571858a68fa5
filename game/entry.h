// Player entry.
#pragma once

void enter_player();
int  create_player();
void check_name_words(char* text);
