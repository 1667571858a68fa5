// The printed names of streets, corners and dates: rotating static buffers, so several may
// stand in one print.
#pragma once
#include "util/date.h"

const char* street_name(int place);
const char* corner_name(int place);
const char* date_text(const Date* d);
