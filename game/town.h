// Names and sizes of the town that the street, the shops and the statistics share.
#pragma once

constexpr int STREETS = 40;  // numbered streets, every one crossing QOR Street
