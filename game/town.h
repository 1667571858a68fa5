// Names and sizes of the town that the street, the shops and the statistics share.
#pragma once

constexpr const char* GAME_NAME = "Zentravo II";
constexpr const char* GAME_VERSION = "v1.00c";
constexpr int STREETS = 40;  // numbered streets, every one crossing QOR Street
