// The 8259 interrupt controller at ports 0x20 and 0x21, as the BIOS leaves a PC. Private
// to platform/.
#pragma once
#include <cstdint>

class Pic {
public:
    std::uint8_t read(int offset);  // 0: request or in-service register (OCW3 picks), 1: mask
    void         write(int offset, std::uint8_t value);

    void set_lines(std::uint8_t levels);  // the IRQ inputs as the devices drive them now
    // The IRQ to serve now, marked in service; -1 when none may run.
    int  acknowledge();
    int  vector_of(int irq) const { return vector_base_ + irq; }
    void mask_irq(int irq);   // what the BIOS does with an interrupt nobody handles
    void end_of_interrupt();  // non-specific: the highest-priority one in service

    std::uint8_t in_service() const { return isr_; }

private:
    // Timer, keyboard, cascade and floppy unmasked; the serial IRQs wait for their driver.
    std::uint8_t imr_ = 0xB8;
    std::uint8_t irr_ = 0;
    std::uint8_t isr_ = 0;
    std::uint8_t vector_base_ = 8;
    bool         read_isr_ = false;
    int          init_step_ = 0;  // initialisation words still expected at port 0x21
    bool         expect_icw4_ = false;
    bool         single_ = false;  // no cascade word expected
};
