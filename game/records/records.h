// Every record of the game files, little-endian on disk as in memory.
#pragma once
#include <bit>
#include "game/records/config.h"
#include "game/records/message.h"
#include "game/records/player.h"
#include "game/records/property.h"
#include "util/date.h"

static_assert(std::endian::native == std::endian::little, "the record files are little-endian");
