// Bytes from a telnet caller: the telnet filter, then the cursor-position report of the ANSI
// detection over the data it lets through. Whatever arrives, the line still hears keys after
// it, and data sent out comes back whole through another filter.
#include <cstdlib>
#include <memory>
#include <string>
#include "door/terminal.h"
#include "platform/hostline.h"
#include "platform/line_memory.h"

namespace {

std::string read_all(const LinePtr& line)
{
    std::string got;
    for (int b; (b = line->read_byte()) >= 0;)
        got.push_back(static_cast<char>(b));
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::string arriving(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto              line_owned = std::make_unique<MemoryLine>();
    MemoryLine&       line = *line_owned;
    LinePtr           telnet = line_telnet_wrap(std::move(line_owned), data[0] & 1);
    line.inject(arriving);
    const std::string game_sees = read_all(telnet);

    CursorReport report{};
    for (unsigned char b : game_sees) {
        if (trm_cursorreport(&report, b) && (report.row > 9999 || report.column > 9999))
            std::abort();
    }

    // Never deaf: a few hundred bytes that are no key to the game, then a key, which arrives.
    line.inject(std::string(300, '\0') + "k");
    const std::string after = read_all(telnet);
    if (after.empty() || after.back() != 'k') std::abort();

    // What the door sends, a second filter reads back byte for byte (CR aside, whose pairs
    // the receiving side folds).
    std::string out;
    for (char c : arriving)
        if (c != '\r') out.push_back(c);
    line.take_sent();
    telnet->write_bytes(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
    auto        back_owned = std::make_unique<MemoryLine>();
    MemoryLine& back = *back_owned;
    LinePtr     reader = line_telnet_wrap(std::move(back_owned), false);
    back.inject(line.take_sent());
    if (read_all(reader) != out) std::abort();
    return 0;
}
