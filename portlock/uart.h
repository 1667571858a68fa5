// SERLATCH's view of the PC: the I/O ports of COM1..COM4's UARTs and the interrupt flag.
#pragma once
#include <cstdint>

#include "tty.h"

// Registers of an 8250-family UART, as offsets from the port's base address.
enum : std::uint16_t {
    UART_DATA = 0,  // receive buffer / transmit holding; divisor low byte while DLAB is set
    UART_IER = 1,   // interrupt enable; divisor high byte while DLAB is set
    UART_IIR = 2,
    UART_LCR = 3,
    UART_MCR = 4,
    UART_LSR = 5,
    UART_MSR = 6,
};
constexpr std::uint8_t UART_DLAB = 0x80;  // LCR bit that turns offsets 0 and 1 into the divisor

std::uint8_t port_in(std::uint16_t address);
void         port_out(std::uint16_t address, std::uint8_t value);
void         port_disable();  // CLI
void         port_enable();   // STI
// What the host device behind COM port com made of the setting its last modem control write
// put on it (TTY_NO_DEVICE when that register was never written).
TtyOutcome port_host_outcome(int com);
