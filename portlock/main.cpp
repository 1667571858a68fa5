// SERLATCH: programs one COM port's UART to a fixed speed and line format, and says so.
#include <cstdio>
#include <cstring>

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

static void latch_usage()
{
    std::fputs(
        "Usage: SERLATCH port speed parity databits stopbits\n"
        "       SERLATCH --help | --version\n"
        "\n"
        "Sets COM port 1-4 to a fixed speed (50-115200 bits per second), parity\n"
        "(a word starting N, O, E, M or S), data bits (5-8) and stop bits (1 or 2),\n"
        "and raises DTR, RTS and OUT2. COM1 to COM4 in the environment name the\n"
        "device behind each port; unset, they are /dev/ttyS0 to /dev/ttyS3.\n"
        "The exit code is always 0. For more information see SERLATCH.DOC.\n",
        stdout);
}

// A Linux command's own questions; anything else is the DOS parameter line.
static bool latch_answered(int argc, char** argv)
{
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        latch_usage();
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts("SERLATCH (Zentravo II v" SERLATCH_VERSION ")");
        return true;
    }
    return false;
}

int main(int argc, char** argv)
{
    if (latch_answered(argc, argv)) return 0;
    LatchLine line{};
    if (!latch_parse(argc - 1, argv + 1, &line)) {
        std::printf("\nSERLATCH Parameter line invalid please read SERLATCH.DOC.\n\n");
        return 0;
    }
    latch_program(line);
    TtyOutcome host = port_host_outcome(line.port);
    if (host.result == TTY_FAILED) {
        // Still exit 0: the batch file that runs SERLATCH goes on to start the BBS.
        std::fprintf(stderr, "SERLATCH: COM%d not locked: cannot %s %s: %s\n", line.port, host.step,
                     host.device, host.reason);
        return 0;
    }
    std::printf("\nCOM %s now locked at %s %s %s %s.\n\n", argv[1], argv[2], argv[3], argv[4],
                argv[5]);
    return 0;
}
