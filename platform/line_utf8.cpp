// A UTF-8 caller over another line: the door keeps speaking code page 437, the caller's
// terminal sees the same glyphs as the local screen.
#include <vector>
#include "platform/cp437.h"
#include "platform/hostline.h"

namespace {

class Utf8Line final : public FilterLine {
public:
    Utf8Line(LinePtr inner, const std::atomic<bool>* on) : FilterLine(std::move(inner)), on_(on) {}

    int read_byte() override
    {
        for (;;) {
            const int got = inner_->read_byte();
            if (got < 0) return -1;
            if (!on_->load()) {
                reader_ = Utf8Reader{};
                return got;
            }
            const int byte = take(static_cast<std::uint8_t>(got));
            if (byte >= 0) return byte;
        }
    }

    void write_bytes(const std::uint8_t* p, std::size_t n) override
    {
        if (!on_->load()) {
            inner_->write_bytes(p, n);
            return;
        }
        std::vector<std::uint8_t> out;
        out.reserve(n + n / 2);
        for (std::size_t i = 0; i < n; ++i) {
            // Controls and ASCII stay bytes: only the upper half has glyphs of its own.
            if (p[i] < 0x80) {
                out.push_back(p[i]);
                continue;
            }
            char      utf8[4];
            const int len = cp437_to_utf8(p[i], utf8);
            out.insert(out.end(), utf8, utf8 + len);
        }
        inner_->write_bytes(out.data(), out.size());
    }

private:
    // One arriving byte of UTF-8; the code page 437 byte of a finished character, or -1 (a
    // character on its way, one the code page lacks, or a malformed sequence, all dropped).
    int take(std::uint8_t b)
    {
        const std::int32_t code = utf8_take(&reader_, b);
        if (code == UTF8_PENDING) return -1;
        return code < 0x80 ? code : cp437_from_unicode(static_cast<std::uint32_t>(code));
    }

    const std::atomic<bool>* on_;
    Utf8Reader               reader_;
};

}  // namespace

LinePtr line_utf8_wrap(LinePtr inner, const std::atomic<bool>* on)
{
    return std::make_unique<Utf8Line>(std::move(inner), on);
}
