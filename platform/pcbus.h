// The PC's bus behind inportb/outportb: four UARTs and the 8259. Private to platform/.
#pragma once
#include <mutex>
#include "platform/pc.h"
#include "platform/pic.h"
#include "platform/uart.h"

constexpr int COM_PORTS = 4;

struct PcBus {
    std::mutex       lock;  // one port access at a time; taken after the interrupt flag
    Uart             uart[COM_PORTS];
    Pic              pic;
    InterruptHandler vectors[256] = {};
};

PcBus&      pc_bus();
std::mutex& pc_interrupt_flag();  // held while the program has interrupts off or a handler runs
void        pc_enter_interrupt(bool inside);  // the interrupt thread, around a handler

int pc_irq_of(int com);  // com 0 to 3

// The host side (com_host.cpp).
void hostport_ensure(int com);  // attaches the port's line on its first use
void hostport_kick();           // the interrupt thread looks again at the devices
