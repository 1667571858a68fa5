#include "platform/uart.h"

namespace {

enum : int {
    REG_DATA = 0,
    REG_IER = 1,
    REG_IIR = 2,
    REG_LCR = 3,
    REG_MCR = 4,
    REG_LSR = 5,
    REG_MSR = 6,
    REG_SCRATCH = 7
};

constexpr std::uint8_t IER_RECEIVED = 0x01, IER_THR_EMPTY = 0x02, IER_MODEM = 0x08;
constexpr std::uint8_t IER_WRITABLE = 0x0F;  // the upper four bits always read 0
constexpr std::uint8_t LCR_DLAB = 0x80;
constexpr std::uint8_t MCR_DTR = 0x01, MCR_OUT2 = 0x08, MCR_WRITABLE = 0x1F;
constexpr std::uint8_t LSR_DATA_READY = 0x01, LSR_THR_EMPTY = 0x20, LSR_TX_EMPTY = 0x40;
constexpr std::uint8_t MSR_CTS = 0x10, MSR_DSR = 0x20, MSR_DCD = 0x80;
constexpr std::uint8_t MSR_LINES = 0xB0;  // CTS, DSR, DCD: the deltas in bits 0, 1, 3 follow them

// Interrupt identification values, by priority.
constexpr std::uint8_t IIR_NONE = 0x01, IIR_RECEIVED = 0x04, IIR_THR_EMPTY = 0x02, IIR_MODEM = 0x00;

}  // namespace

// As the BBS or the port-locking utility left it: 8N1 at 9600, DTR and RTS up, OUT2 off.
Uart::Uart() : lcr_(0x03), mcr_(0x03), dll_(12), dlm_(0) { tx_.reserve(TX_GATHER); }

void Uart::attach(HostLine* line)
{
    line_ = line;
    msr_seen_ = modem_lines();
}

std::uint8_t Uart::modem_lines() const
{
    if (!line_) return 0;
    std::uint8_t lines = MSR_DSR;  // the modem is there as long as a line is
    if (line_->can_send()) lines |= MSR_CTS;
    if (line_->carrier()) lines |= MSR_DCD;
    return lines;
}

std::uint8_t Uart::interrupt_id()
{
    // No line status cause: the line is pulled a byte at a time, so nothing overruns.
    if ((ier_ & IER_RECEIVED) && data_ready_) return IIR_RECEIVED;
    if ((ier_ & IER_THR_EMPTY) && thre_pending_) return IIR_THR_EMPTY;
    if ((ier_ & IER_MODEM) && ((modem_lines() ^ msr_seen_) & MSR_LINES)) return IIR_MODEM;
    return IIR_NONE;
}

std::uint8_t Uart::read(int offset)
{
    const bool after_lsr = after_lsr_;
    after_lsr_ = (offset & 7) == REG_LSR;
    const bool latch = (lcr_ & LCR_DLAB) != 0;
    switch (offset & 7) {
    case REG_DATA:
        if (latch) return dll_;
        // The other side is talking: what was written so far goes out first.
        flush();
        data_ready_ = false;
        return rbr_;
    case REG_IER: return latch ? dlm_ : ier_;
    case REG_IIR: {
        flush();
        const std::uint8_t id = interrupt_id();
        if (id == IIR_THR_EMPTY) thre_pending_ = false;  // reading it is its acknowledgement
        return id;
    }
    case REG_LCR: return lcr_;
    case REG_MCR: return mcr_;
    case REG_LSR:
        return static_cast<std::uint8_t>((data_ready_ ? LSR_DATA_READY : 0) | LSR_THR_EMPTY |
                                         (tx_.empty() ? LSR_TX_EMPTY : 0));
    case REG_MSR: {
        // Sending reads LSR, then MSR, then writes THR. An MSR read outside that handshake
        // is a carrier check between outputs, as in a key wait: what was written leaves now.
        if (!after_lsr) flush();
        const std::uint8_t now = modem_lines();
        const std::uint8_t changed = (now ^ msr_seen_) & MSR_LINES;
        msr_seen_ = now;
        // DCTS bit 0, DDSR bit 1, DDCD bit 3: each set once after its line changed.
        const std::uint8_t deltas = static_cast<std::uint8_t>((changed & MSR_CTS ? 0x01 : 0) |
                                                              (changed & MSR_DSR ? 0x02 : 0) |
                                                              (changed & MSR_DCD ? 0x08 : 0));
        return static_cast<std::uint8_t>(now | deltas);
    }
    default: return scratch_;
    }
}

void Uart::write(int offset, std::uint8_t value)
{
    after_lsr_ = false;
    const bool latch = (lcr_ & LCR_DLAB) != 0;
    switch (offset & 7) {
    case REG_DATA:
        if (latch) {
            dll_ = value;
            return;
        }
        if (!line_) return;  // nothing is connected: the byte goes nowhere
        tx_.push_back(value);
        ++tx_count_;
        thre_pending_ = true;  // the byte moves on at once; the holding register is free again
        if (tx_.size() >= TX_GATHER) flush();
        return;
    case REG_IER:
        if (latch) {
            dlm_ = value;
            return;
        }
        // Enabling the THR-empty interrupt while the register is empty raises it at once.
        if ((value & IER_THR_EMPTY) && !(ier_ & IER_THR_EMPTY)) thre_pending_ = true;
        ier_ = value & IER_WRITABLE;
        return;
    case REG_IIR: return;  // FIFO control: a 16450 has no FIFO
    case REG_LCR: lcr_ = value; return;
    case REG_MCR: set_mcr(value); return;
    case REG_LSR:
    case REG_MSR: return;  // factory test registers; writes do nothing useful
    default: scratch_ = value; return;
    }
}

void Uart::set_mcr(std::uint8_t value)
{
    const std::uint8_t was = mcr_;
    mcr_ = value & MCR_WRITABLE;
    if (!line_ || ((was ^ mcr_) & MCR_DTR) == 0) return;
    if (mcr_ & MCR_DTR) {
        line_->set_dtr(true);
    } else {
        flush();  // the last words before a hang-up still reach the caller
        line_->set_dtr(false);
    }
}

bool Uart::irq_asserted()
{
    // OUT2 connects the UART's interrupt line to the bus; without it the 8259 sees nothing.
    return (mcr_ & MCR_OUT2) && interrupt_id() != IIR_NONE;
}

bool Uart::wants_byte() const { return line_ && !data_ready_; }

bool Uart::receive()
{
    if (!wants_byte()) return false;
    const int b = line_->read_byte();
    if (b < 0) return false;
    rbr_ = static_cast<std::uint8_t>(b);
    data_ready_ = true;
    return true;
}

void Uart::flush()
{
    if (tx_.empty()) return;
    if (line_) line_->write_bytes(tx_.data(), tx_.size());
    tx_.clear();
}
