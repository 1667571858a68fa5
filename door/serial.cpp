// The caller's line: an interrupt-driven receive ring and polled sending on an 8250 UART.
#include "door/serial.h"
#include "door/bbs.h"
#include "door/terminal.h"  // trm_checkcarrier: a lost carrier ends the call
#include "platform/com_host.h"
#include "platform/dos.h"
#include "platform/pc.h"

ReceiveRing  receive_ring;
std::int16_t restore_vector = 1;

namespace {

struct PortEntry {
    std::uint16_t base;
    int           irq;
};
// Index 0 is the local call, which has no port.
constexpr PortEntry PORT_TABLE[5] = {{0, 0}, {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

constexpr int           UART_DATA = 0, UART_IER = 1, UART_MCR = 4, UART_LSR = 5, UART_MSR = 6;
constexpr int           UART_LAST_REGISTER = 6;
constexpr std::uint8_t  IER_RECEIVED = 0x01;  // interrupt on received data, nothing else
constexpr std::uint8_t  LSR_THR_EMPTY = 0x20;
constexpr std::uint8_t  MSR_CTS = 0x10, MSR_DCD = 0x80;
constexpr std::uint8_t  MCR_DTR_RTS = 0x03, MCR_DTR_RTS_OUT2 = 0x0B;
constexpr std::uint16_t PIC_COMMAND = 0x20, PIC_MASK = 0x21;
constexpr std::uint8_t  PIC_EOI = 0x20;
constexpr int           HANGUP_MS = 1000;  // long enough for any modem to see DTR drop

std::uint16_t    com_base;
int              com_irq;
InterruptHandler old_vector;
bool             handler_installed;

void ring_reset()
{
    disable();  // an arriving byte must not land between the stores
    for (std::uint8_t& b : receive_ring.bytes)
        b = 0;
    receive_ring.count = 0;
    receive_ring.read_pos = 0;
    receive_ring.write_pos = 0;
    enable();
}

// The transmit handshake: LSR, then MSR (whose DCD is the carrier check), then the byte.
// Returns 1 when a byte may go now; *carrier tells whether the line is still up.
int transmitter_ready(int* carrier)
{
    const std::uint8_t lsr = inportb(com_base + UART_LSR);
    const std::uint8_t msr = inportb(com_base + UART_MSR);
    *carrier = (msr & MSR_DCD) != 0;
    return (lsr & LSR_THR_EMPTY) && (msr & MSR_CTS);
}

}  // namespace

void com_open()
{
    if (caller.remote) {
        ring_reset();
        com_base = PORT_TABLE[caller.comm_port].base;
        com_irq = PORT_TABLE[caller.comm_port].irq;
        enable();
        outportb(com_base + UART_IER, 0);  // silence while the handler goes in
        old_vector = getvect(com_irq + 8);
        setvect(com_irq + 8, com_isr);
        handler_installed = true;
        disable();
        outportb(PIC_MASK, inportb(PIC_MASK) & static_cast<std::uint8_t>(~(1u << com_irq)));
        enable();
        // Reading each register once clears a waiting byte and any pending status.
        for (int offset = 0; offset <= UART_LAST_REGISTER; ++offset)
            (void)inportb(com_base + offset);
        outportb(com_base + UART_IER, IER_RECEIVED);
        outportb(com_base + UART_MCR, MCR_DTR_RTS_OUT2);
        outportb(PIC_COMMAND, PIC_EOI);
    }
}

void com_isr()
{
    enable();
    const std::uint8_t b = inportb(com_base + UART_DATA);
    if (__atomic_load_n(&receive_ring.count, __ATOMIC_ACQUIRE) < RING_SIZE) {
        receive_ring.bytes[receive_ring.write_pos] = b;
        receive_ring.write_pos =
            static_cast<std::uint16_t>((receive_ring.write_pos + 1) % RING_SIZE);
        // The count moves last and in one step: the byte is in place before it is counted.
        __atomic_fetch_add(&receive_ring.count, 1, __ATOMIC_ACQ_REL);
    }
    disable();
    outportb(PIC_COMMAND, PIC_EOI);
}

std::uint8_t com_getbyte()
{
    if (!caller.remote || __atomic_load_n(&receive_ring.count, __ATOMIC_ACQUIRE) == 0) return 0;
    const std::uint8_t b = receive_ring.bytes[receive_ring.read_pos];
    receive_ring.read_pos = static_cast<std::uint16_t>((receive_ring.read_pos + 1) % RING_SIZE);
    // Taken off the count only once read, so the handler cannot refill the slot too early.
    __atomic_fetch_sub(&receive_ring.count, 1, __ATOMIC_ACQ_REL);
    return b;
}

void com_putbyte(std::uint8_t b)
{
    if (!caller.remote) return;
    int carrier;
    for (;;) {
        const int ready = transmitter_ready(&carrier);
        if (!carrier) {
            // The carrier check ends the call; during a hang-up already under way it returns,
            // and nothing is sent. A carrier that flickered back lets the wait go on.
            trm_checkcarrier();
            if (!com_carrier()) return;
            continue;
        }
        if (ready) break;
        dos_idle();
    }
    outportb(com_base + UART_DATA, b);
}

void com_putstring(const char* text)
{
    for (const char* p = text; *p; ++p)
        com_putbyte(static_cast<std::uint8_t>(*p));
}

int com_putbyte_unless(std::uint8_t b, int (*stop)())
{
    if (!caller.remote) return 0;
    int ready, carrier, stopped = 0;
    do {
        ready = transmitter_ready(&carrier);
        if (!carrier) {
            trm_checkcarrier();
            if (!com_carrier()) return 0;
            continue;
        }
        if (!stopped) stopped = stop();
        if (!ready && !stopped) dos_idle();
    } while (!ready && !stopped);
    if (stopped) return 0;
    outportb(com_base + UART_DATA, b);
    return 1;
}

void com_hangup()
{
    if (!caller.remote) return;
    outportb(com_base + UART_MCR, 0);
    dos_delay(HANGUP_MS);
    outportb(com_base + UART_MCR, MCR_DTR_RTS);
}

void com_restore()
{
    if (caller.remote && handler_installed && restore_vector == 1) setvect(com_irq + 8, old_vector);
}

int com_carrier()
{
    if (!caller.remote) return 1;
    return (inportb(com_base + UART_MSR) & MSR_DCD) ? 1 : 0;
}

void com_flush()
{
    if (!caller.remote) return;
    disable();  // a byte arriving between the three stores would corrupt the ring
    receive_ring.count = 0;
    receive_ring.read_pos = 0;
    receive_ring.write_pos = 0;
    enable();
}

std::uint16_t com_waiting() { return __atomic_load_n(&receive_ring.count, __ATOMIC_ACQUIRE); }

int com_charset()
{
    if (!caller.remote) return COM_CP437;
    switch (line_charset(caller.comm_port)) {
    case LINE_UTF8: return COM_UTF8;
    case LINE_UTF8_AUTO: return COM_UTF8_AUTO;
    default: return COM_CP437;
    }
}

void com_setutf8(int on)
{
    if (caller.remote) line_set_utf8(caller.comm_port, on != 0);
}

int com_utf8() { return caller.remote && line_utf8(caller.comm_port) ? 1 : 0; }
