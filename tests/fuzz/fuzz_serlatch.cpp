// SERLATCH's command line: the input, split at zero bytes, is its parameters. A line it takes
// gives a port, a speed and a format in range, and the register values they stand for.
#include <cstdlib>
#include <string>
#include <vector>
#include "portlock/latch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> params(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            params.emplace_back();
        else
            params.back().push_back(static_cast<char>(data[i]));
    }
    std::vector<const char*> argv;
    for (const std::string& p : params)
        argv.push_back(p.c_str());
    LatchLine line{};
    if (!latch_parse(static_cast<int>(argv.size()), argv.data(), &line)) return 0;
    if (argv.size() != LATCH_PARAMS || line.port < 1 || line.port > 4) std::abort();
    if (line.speed < LATCH_MIN_SPEED || line.speed > LATCH_MAX_SPEED) std::abort();
    if (line.data_bits < 5 || line.data_bits > 8 || line.stop_bits < 1 || line.stop_bits > 2)
        std::abort();
    if (line.divisor < 1 || line.divisor > 2304) std::abort();
    // The divisor is 115200 / speed to the nearest whole number (an exact half either way).
    const double low = 115200.0 / (line.divisor + 0.500001);
    const double high = 115200.0 / (line.divisor - 0.500001);
    if (line.speed < low || line.speed > high) std::abort();
    if (line.line_control != latch_line_control(line.parity, line.data_bits, line.stop_bits))
        std::abort();
    if ((line.line_control & 3) != line.data_bits - 5) std::abort();
    if (((line.line_control >> 2) & 1) != line.stop_bits - 1) std::abort();
    return 0;
}
