// What a COM port's UART needs from the outside world, and nothing more.
#pragma once
#include <cstddef>
#include <cstdint>

class HostLine {
public:
    virtual ~HostLine() = default;
    virtual int  read_byte() = 0;  // -1 when nothing has arrived; never blocks
    virtual void write_bytes(const std::uint8_t* p, std::size_t n) = 0;
    virtual bool carrier() const = 0;   // shown to the program as MSR DCD
    virtual bool can_send() const = 0;  // shown to the program as MSR CTS
    virtual void set_dtr(bool on) = 0;  // DTR dropping is a hang-up
    virtual int  wait_fd() const = 0;   // readable when read_byte may have a byte; -1: none
    // The interrupt thread saw these poll() events on wait_fd; a hang-up shows here first.
    virtual void notice(short revents) { (void)revents; }
    // True when carrier() can change with no poll() event on wait_fd (a modem's DCD).
    virtual bool carrier_needs_look() const { return false; }
};

// An inherited or opened descriptor pair: a socket, a terminal, a pipe. Takes ownership of
// the descriptors only when owned is true (an inherited standard input stays open).
HostLine* line_fd_open(int in_fd, int out_fd, bool owned);
// Accepts one TCP connection on HOST:PORT; nullptr (with a message on stderr) on failure.
HostLine* line_tcp_listen(const char* host, const char* port);
// A host serial device or pseudo-terminal, opened raw; nullptr when it cannot be opened.
HostLine* line_tty_open(const char* path);
// The telnet protocol over another line; offer: send our WILL options at once (listen:).
HostLine* line_telnet_wrap(HostLine* inner, bool offer);
