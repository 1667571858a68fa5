// Calendar and text utilities shared by every layer.
#pragma once
#include <cstdint>
#include <cstdio>
#include "util/date.h"

// 0 when there is no date to fill: the caller ends the visit, the calendar knows no terminal.
[[nodiscard]] int utl_getdate(Date* d);
void              utl_adddays(const Date* from, Date* to, int days);
int               utl_datecmp(const Date* a, const Date* b);
std::int32_t      utl_daysbetween(const Date* from, const Date* to);
void              utl_readline(char* buffer, int size, std::FILE* f);
void              utl_skiplines(int count, std::FILE* f);
int               utl_fileexists(const char* name);
int               utl_textend(std::FILE* f);
void              utl_clear(void* buffer, int size);
char*             utl_namecase(char* text);
char              utl_capital(char c);  // a to z as capitals, every other byte as it is
int               utl_isnumber(const char* text);
void              utl_dvdetect();
void              utl_dvpause();
int               utl_charpos(const char* text, char c);

// 1 when a person may type this byte into a text the game keeps (a name, a message, the BBS
// name): every code page 437 character from the space up; never a control byte, which would
// reach other callers' terminals as a command.
int utl_typedchar(unsigned char b);

extern int dv_present;  // the DESQview flag set by utl_dvdetect
