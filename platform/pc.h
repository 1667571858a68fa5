// The PC hardware the serial driver programs: I/O ports, the interrupt flag and vectors.
#pragma once
#include <cstdint>

using InterruptHandler = void (*)();

std::uint8_t     inportb(std::uint16_t port);
void             outportb(std::uint16_t port, std::uint8_t value);
void             disable();  // CLI
void             enable();   // STI
InterruptHandler getvect(int vector);
void             setvect(int vector, InterruptHandler handler);
