// A register model of the four UARTs; the host terminal is set when the modem control is written.
#include "uart.h"

#include "latch.h"
#include "tty.h"

struct ShadowUart {
    std::uint8_t lcr;
    std::uint8_t dll;
    std::uint8_t dlm;
    std::uint8_t ier;
    std::uint8_t mcr;
    std::uint8_t scratch;
};

static ShadowUart uarts[5];
static TtyOutcome hosts[5];  // what each port's device made of its last setting

// The COM number whose eight registers hold this address, or 0 for no UART there.
static int port_com(std::uint16_t address, std::uint16_t* offset)
{
    for (int com = 1; com <= 4; ++com) {
        std::uint16_t base = LATCH_PORT_BASE[com];
        if (address >= base && address < base + 8) {
            *offset = static_cast<std::uint16_t>(address - base);
            return com;
        }
    }
    return 0;
}

std::uint8_t port_in(std::uint16_t address)
{
    std::uint16_t offset = 0;
    int           com = port_com(address, &offset);
    if (com == 0) return 0xFF;  // an empty bus reads as all ones
    const ShadowUart& u = uarts[com];
    bool              dlab = (u.lcr & UART_DLAB) != 0;
    switch (offset) {
    case UART_DATA: return dlab ? u.dll : 0;
    case UART_IER: return dlab ? u.dlm : u.ier;
    case UART_IIR: return 0x01;  // no interrupt pending
    case UART_LCR: return u.lcr;
    case UART_MCR: return u.mcr;
    case UART_LSR: return 0x60;  // transmitter empty, nothing received
    case UART_MSR: return 0;
    default: return u.scratch;
    }
}

void port_out(std::uint16_t address, std::uint8_t value)
{
    std::uint16_t offset = 0;
    int           com = port_com(address, &offset);
    if (com == 0) return;
    ShadowUart& u = uarts[com];
    bool        dlab = (u.lcr & UART_DLAB) != 0;
    switch (offset) {
    case UART_DATA:
        if (dlab) u.dll = value;
        break;  // bytes sent are not part of a setting
    case UART_IER:
        if (dlab)
            u.dlm = value;
        else
            u.ier = value;
        break;
    case UART_LCR: u.lcr = value; break;
    case UART_MCR:
        u.mcr = value;
        hosts[com] = tty_apply(com, static_cast<std::uint8_t>(u.lcr & ~UART_DLAB),
                               static_cast<std::uint16_t>(u.dll | (u.dlm << 8)), u.mcr);
        break;
    case 7: u.scratch = value; break;
    default: break;
    }
}

TtyOutcome port_host_outcome(int com)
{
    if (com < 1 || com > 4) return {TTY_NO_DEVICE, nullptr, nullptr, nullptr};
    return hosts[com];
}

// Nothing else runs in this program, and the host takes the whole line setting in one call at
// the modem control write, so no reader ever sees the divisor latch open: nothing to hold off.
void port_disable() {}
void port_enable() {}
