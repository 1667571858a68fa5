#include "platform/pic.h"

namespace {
constexpr std::uint8_t ICW1 = 0x10;       // port 0x20, bit 4: start of initialisation
constexpr std::uint8_t ICW1_ICW4 = 0x01;  // a fourth initialisation word follows
constexpr std::uint8_t ICW1_SINGLE = 0x02;
constexpr std::uint8_t OCW3 = 0x08;  // port 0x20, bit 3 (bit 4 clear): read select
constexpr std::uint8_t OCW3_READ = 0x02, OCW3_ISR = 0x01;
constexpr std::uint8_t OCW2_EOI = 0x20, OCW2_SPECIFIC = 0x40;
}  // namespace

std::uint8_t Pic::read(int offset)
{
    if (offset & 1) return imr_;
    return read_isr_ ? isr_ : irr_;
}

void Pic::write(int offset, std::uint8_t value)
{
    if (offset & 1) {
        if (init_step_ == 3) {  // ICW2: the vector of IRQ 0
            vector_base_ = value & 0xF8;
            init_step_ = single_ ? (expect_icw4_ ? 1 : 0) : 2;
            return;
        }
        if (init_step_ == 2) {  // ICW3 (cascade wiring): nothing to wire here
            init_step_ = expect_icw4_ ? 1 : 0;
            return;
        }
        if (init_step_ == 1) {  // ICW4: 8086 mode and the like
            init_step_ = 0;
            return;
        }
        imr_ = value;
        return;
    }
    if (value & ICW1) {
        imr_ = 0;
        isr_ = 0;
        read_isr_ = false;
        expect_icw4_ = (value & ICW1_ICW4) != 0;
        single_ = (value & ICW1_SINGLE) != 0;
        init_step_ = 3;
        return;
    }
    if (value & OCW3) {
        if (value & OCW3_READ) read_isr_ = (value & OCW3_ISR) != 0;
        return;
    }
    if (value & OCW2_EOI) {
        if (value & OCW2_SPECIFIC)
            isr_ &= static_cast<std::uint8_t>(~(1u << (value & 7)));
        else
            end_of_interrupt();
    }
}

void Pic::end_of_interrupt()
{
    for (int irq = 0; irq < 8; ++irq) {
        if (isr_ & (1u << irq)) {
            isr_ &= static_cast<std::uint8_t>(~(1u << irq));
            return;
        }
    }
}

void Pic::set_lines(std::uint8_t levels) { irr_ = levels; }

int Pic::acknowledge()
{
    const std::uint8_t pending = irr_ & static_cast<std::uint8_t>(~imr_);
    // Fixed priority, IRQ 0 highest: nothing runs beside an equal or higher one in service.
    for (int irq = 0; irq < 8; ++irq) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
        if (isr_ & bit) return -1;
        if (pending & bit) {
            isr_ |= bit;
            return irq;
        }
    }
    return -1;
}

void Pic::mask_irq(int irq) { imr_ |= static_cast<std::uint8_t>(1u << irq); }
