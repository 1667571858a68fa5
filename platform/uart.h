// The 8250/16450 UART of one COM port: registers only. What carries its bytes is a HostLine.
// Private to platform/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "platform/hostline.h"

class Uart {
public:
    // Gathered transmit bytes leave at the latest at this size, so a long screen still streams.
    static constexpr std::size_t TX_GATHER = 4096;

    Uart();
    void      attach(HostLine* line);  // nullptr: no line behind the port (no carrier, no CTS)
    HostLine* line() const { return line_; }

    std::uint8_t read(int offset);  // offset 0 to 7 from the base address
    void         write(int offset, std::uint8_t value);

    bool irq_asserted();      // the interrupt output as the bus sees it: a cause and OUT2
    bool wants_byte() const;  // the receive buffer is free and a line could fill it
    bool receive();           // takes one byte from the line into the receive buffer
    void flush();             // hands the gathered transmit bytes to the line in one write

    std::size_t   gathered() const { return tx_.size(); }
    std::uint32_t transmitted() const { return tx_count_; }  // THR writes since power-on

private:
    std::uint8_t interrupt_id();
    std::uint8_t modem_lines() const;  // MSR bits 4-7 as the line shows them now
    void         set_mcr(std::uint8_t value);

    HostLine*                 line_ = nullptr;
    std::uint8_t              rbr_ = 0;
    bool                      data_ready_ = false;
    bool                      thre_pending_ = true;  // the THR-empty interrupt cause
    std::uint8_t              ier_ = 0;
    std::uint8_t              lcr_;
    std::uint8_t              mcr_;
    std::uint8_t              dll_, dlm_;
    std::uint8_t              scratch_ = 0;
    bool                      after_lsr_ = false;  // the last access was an LSR read
    std::uint8_t              msr_seen_ = 0;  // modem lines at the last MSR read, for the deltas
    std::vector<std::uint8_t> tx_;
    std::uint32_t             tx_count_ = 0;
};
