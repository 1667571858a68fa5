// Port I/O, the interrupt flag and the vector table of the PC the door believes it runs on.
#include "platform/pc.h"
#include <atomic>
#include "platform/com_host.h"
#include "platform/pcbus.h"

namespace {

constexpr std::uint16_t UART_BASES[COM_PORTS] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int           UART_IRQS[COM_PORTS] = {4, 3, 4, 3};
constexpr int           UART_REGISTERS = 8;
constexpr std::uint16_t PIC_BASE = 0x20;
constexpr std::uint8_t  NOTHING_THERE = 0xFF;  // an empty bus reads as all ones

std::atomic<unsigned long> accesses{0};
thread_local bool          in_interrupt = false;
thread_local bool          flag_held = false;  // this thread has run CLI and not yet STI

int com_at(std::uint16_t port, int* offset)
{
    for (int com = 0; com < COM_PORTS; ++com) {
        if (port >= UART_BASES[com] && port < UART_BASES[com] + UART_REGISTERS) {
            *offset = port - UART_BASES[com];
            return com;
        }
    }
    return -1;
}

bool is_pic(std::uint16_t port) { return port == PIC_BASE || port == PIC_BASE + 1; }

// The thread need not be woken for what it will look at anyway once the handler returns.
void kick_unless_inside()
{
    if (!in_interrupt) hostport_kick();
}

}  // namespace

// Never destroyed: the interrupt thread may still use them while static objects go away.
PcBus& pc_bus()
{
    static PcBus* const bus = new PcBus;
    return *bus;
}

std::mutex& pc_interrupt_flag()
{
    static std::mutex* const flag = new std::mutex;
    return *flag;
}

void pc_enter_interrupt(bool inside) { in_interrupt = inside; }

int pc_irq_of(int com) { return UART_IRQS[com]; }

unsigned long pc_device_accesses() { return accesses.load(); }

std::uint8_t inportb(std::uint16_t port)
{
    int       offset = 0;
    const int com = com_at(port, &offset);
    if (com < 0 && !is_pic(port)) return NOTHING_THERE;
    ++accesses;
    PcBus& bus = pc_bus();
    if (com < 0) {
        std::lock_guard<std::mutex> hold(bus.lock);
        return bus.pic.read(port - PIC_BASE);
    }
    hostport_ensure(com);
    bool         freed;
    std::uint8_t value;
    {
        std::lock_guard<std::mutex> hold(bus.lock);
        Uart&                       uart = bus.uart[com];
        const bool                  was_full = !uart.wants_byte();
        value = uart.read(offset);
        freed = was_full && uart.wants_byte();
    }
    if (freed) kick_unless_inside();  // the next byte may come in now
    return value;
}

void outportb(std::uint16_t port, std::uint8_t value)
{
    int       offset = 0;
    const int com = com_at(port, &offset);
    if (com < 0 && !is_pic(port)) return;
    ++accesses;
    PcBus& bus = pc_bus();
    if (com < 0) {
        {
            std::lock_guard<std::mutex> hold(bus.lock);
            bus.pic.write(port - PIC_BASE, value);
        }
        kick_unless_inside();
        return;
    }
    hostport_ensure(com);
    bool kick;
    {
        std::lock_guard<std::mutex> hold(bus.lock);
        Uart&                       uart = bus.uart[com];
        const std::size_t           before = uart.gathered();
        uart.write(offset, value);
        // A transmitted byte matters to the thread only when it starts a new gathering.
        kick = offset != 0 || (before == 0 && uart.gathered() > 0);
    }
    if (kick) kick_unless_inside();
}

// CLI takes the interrupt flag the interrupt thread needs to deliver; STI gives it back. A
// second CLI or STI in a row changes nothing, as on the processor.
void disable()
{
    if (in_interrupt || flag_held) return;
    pc_interrupt_flag().lock();
    flag_held = true;
}

void enable()
{
    if (in_interrupt || !flag_held) return;
    flag_held = false;
    pc_interrupt_flag().unlock();
}

InterruptHandler getvect(int vector)
{
    PcBus&                      bus = pc_bus();
    std::lock_guard<std::mutex> hold(bus.lock);
    return bus.vectors[vector & 0xFF];
}

void setvect(int vector, InterruptHandler handler)
{
    PcBus&                      bus = pc_bus();
    std::lock_guard<std::mutex> hold(bus.lock);
    bus.vectors[vector & 0xFF] = handler;
}
