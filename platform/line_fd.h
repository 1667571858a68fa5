// A line on host descriptors: sockets, terminals, pipes. Private to platform/.
#pragma once
#include <termios.h>
#include <atomic>
#include "platform/hostline.h"

class FdLine : public HostLine {
public:
    // modem: the descriptor is a serial device whose DCD, CTS and DTR are real.
    FdLine(int in_fd, int out_fd, bool owned, bool modem);
    ~FdLine() override;

    int  read_byte() override;
    void write_bytes(const std::uint8_t* p, std::size_t n) override;
    bool carrier() const override;
    bool can_send() const override;
    void set_dtr(bool on) override;
    int  wait_fd() const override;
    void notice(short revents) override;
    bool carrier_needs_look() const override { return modem_; }

private:
    void hang_up();

    int               in_, out_;
    bool              owned_;
    bool              socket_;
    bool              modem_;
    std::atomic<bool> open_{true};  // false once the peer went or the line was hung up
    std::uint8_t      buffer_[4096];
    std::size_t       have_ = 0, next_ = 0;
};

// The two descriptors lead to the same file.
bool line_same_file(int a, int b);

// Puts a terminal into raw mode for the line and keeps its settings to put back at the end.
// Returns true when the terminal has modem lines (a real serial device, not a pty).
bool tty_make_raw(int fd);
// The line's settings made from a terminal's: raw, keeping its speed and character format.
termios tty_line_settings(const termios& before, bool modem);
// Puts a terminal's kept settings back before its descriptor is closed.
void tty_restore(int fd);
// Puts every kept terminal back; safe in a signal handler.
void tty_restore_all();
