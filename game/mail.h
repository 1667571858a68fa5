// News and messages.
#pragma once

void post_news(int recipient, const char* text);
void show_mail(int kind);
// Frees every slot in use; the file keeps its size. For a new ZNTV2.PLY, whose numbers
// start again at 1: the old players' mail must not reach whoever gets their numbers.
void drop_all_mail();
