// What a COM port's UART needs from the outside world, and nothing more; the host lines behind
// COM1-COM4 and their options.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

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

// A line that changes the bytes of another and passes everything else through to it.
class FilterLine : public HostLine {
public:
    explicit FilterLine(HostLine* inner) : inner_(inner) {}

    bool carrier() const override { return inner_->carrier(); }
    bool can_send() const override { return inner_->can_send(); }
    void set_dtr(bool on) override { inner_->set_dtr(on); }
    int  wait_fd() const override { return inner_->wait_fd(); }
    void notice(short revents) override { inner_->notice(revents); }
    bool carrier_needs_look() const override { return inner_->carrier_needs_look(); }

protected:
    HostLine* inner_;
};

// An inherited or opened descriptor pair: a socket, a terminal, a pipe. Takes ownership of
// the descriptors only when owned is true (an inherited standard input stays open).
HostLine* line_fd_open(int in_fd, int out_fd, bool owned);
// Accepts one TCP connection on HOST:PORT; nullptr on failure, with the reason in *why.
HostLine* line_tcp_listen(const char* host, const char* port, std::string* why = nullptr);
// Connects to HOST:PORT (a BBS's temporary server for its socket doors); nullptr on failure,
// with the reason in *why.
HostLine* line_tcp_connect(const char* host, const char* port, std::string* why = nullptr);
// A host serial device or pseudo-terminal, opened raw; nullptr (errno says why) on failure.
HostLine* line_tty_open(const char* path);
// The telnet protocol over another line; offer: send our WILL options at once.
HostLine* line_telnet_wrap(HostLine* inner, bool offer);
// Code page 437 on the door's side, UTF-8 on the caller's, while *on is true; bytes pass
// unchanged while it is false. The flag outlives the line.
HostLine* line_utf8_wrap(HostLine* inner, const std::atomic<bool>* on);

// The value of COMn, read.
struct LineSetting {
    enum Kind { LISTEN, CONNECT, FD, STDIO, PATH } kind = PATH;
    enum Charset { CP437, UTF8, UTF8_AUTO } charset = CP437;
    std::string host;     // LISTEN, CONNECT
    std::string port;     // LISTEN, CONNECT
    int         fd = -1;  // FD
    std::string path;     // PATH
    bool        telnet = false;
    bool        telnet_offer = false;  // WILL binary, echo, suppress-go-ahead at once
};

// Reads the value of the environment variable COMn (nullptr when unset): KIND[,OPTION...].
// 0 on success, else -1 with the reason in *error.
int line_setting_parse(const char* value, int com, LineSetting* out, std::string* error);

// What the door asks of the line behind COMn (1 to 4) beyond what its UART shows.
bool line_named(int com);       // COMn is set: it wins over a drop file's handle
bool line_handle_open(int fd);  // the descriptor is open in this process
// A drop file's inherited handle becomes the line of COMn unless COMn is set; telnet: the
// BBS has already negotiated on it.
void                 line_use_handle(int com, int fd, bool telnet);
LineSetting::Charset line_charset(int com);            // what COMn asked for
void                 line_set_utf8(int com, bool on);  // the decision of ,utf8=auto
bool                 line_utf8(int com);               // bytes 128-255 leave as UTF-8 now
