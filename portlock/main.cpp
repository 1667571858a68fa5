// SERLATCH: programs one COM port's UART to a fixed speed and line format, and says so.
#include <cstdio>

#include "latch.h"
#include "uart.h"

static void latch_program(const LatchLine& line)
{
    std::uint16_t base = LATCH_PORT_BASE[line.port];
    port_disable();
    (void)port_in(base + UART_LSR);
    (void)port_in(base + UART_DATA);
    port_out(base + UART_LCR, line.line_control);
    port_out(base + UART_LCR, static_cast<std::uint8_t>(port_in(base + UART_LCR) | UART_DLAB));
    port_out(base + UART_DATA, static_cast<std::uint8_t>(line.divisor & 0xFF));
    port_out(base + UART_IER, static_cast<std::uint8_t>(line.divisor >> 8));
    port_out(base + UART_LCR, static_cast<std::uint8_t>(port_in(base + UART_LCR) & ~UART_DLAB));
    (void)port_in(base + UART_MSR);
    (void)port_in(base + UART_LSR);
    (void)port_in(base + UART_DATA);
    (void)port_in(base + UART_IIR);
    port_out(base + UART_MCR, 0x0B);  // DTR, RTS, and OUT2 which gates the UART's interrupt line
    // Reading every status register clears any interrupt condition left pending.
    static const std::uint16_t CLEAR_READS[] = {UART_MSR, UART_LSR, UART_DATA, UART_IIR,
                                                UART_IIR, UART_MSR, UART_LSR};
    for (std::uint16_t offset : CLEAR_READS)
        (void)port_in(base + offset);
    port_enable();
}

int main(int argc, char** argv)
{
    LatchLine line{};
    if (!latch_parse(argc - 1, argv + 1, &line)) {
        std::printf("\nSERLATCH Parameter line invalid please read SERLATCH.DOC.\n\n");
        return 0;
    }
    latch_program(line);
    std::printf("\nCOM %s now locked at %s %s %s %s.\n\n", argv[1], argv[2], argv[3], argv[4],
                argv[5]);
    return 0;
}
