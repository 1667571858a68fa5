// What stands behind COM1-COM4 on this host, and the thread that is the processor's
// interrupt line: it moves bytes from the lines into the UARTs and runs the handler.
#include "platform/com_host.h"
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/hostline.h"
#include "platform/line_fd.h"
#include "platform/line_setting.h"
#include "platform/pcbus.h"

namespace {

// Gathered bytes leave once the program has written nothing more for this long: a screen
// goes out whole, a typed key's echo well within the caller's patience.
constexpr long GATHER_PAUSE_NS = 1000L * 1000;

struct PortHost {
    std::atomic<bool> ready{false};  // the line (or the lack of one) is settled
    std::uint32_t     seen_tx = 0;   // THR writes at the thread's last look
    std::int64_t      seen_at = 0;   // when that count last changed
    bool              timing = false;
    // The line's options and what the door decided about them.
    LineCharset       charset = LINE_CP437;
    std::atomic<bool> utf8{false};
    int               handle = -1;  // a drop file's descriptor, taken when COMn is unset
    bool              handle_telnet = false;
    std::string       handle_source;    // the drop file that named it
    std::string       entry_value;      // COMn as the door's command line gave it
    bool              line_up = false;  // the line still had something to wait on at the last look
    LinePtr           line;             // what the UART is attached to; the port owns it
};

// Never destroyed: the interrupt thread uses the lines until the process is gone.
PortHost* const ports = new PortHost[COM_PORTS];
void (*refusal_teller)(const char* text) = nullptr;

// COMn as the door's entry gave it, else as the environment does; nullptr when unset.
const char* com_value(int com)
{
    const PortHost& host = ports[com - 1];
    if (!host.entry_value.empty()) return host.entry_value.c_str();
    return std::getenv(("COM" + std::to_string(com)).c_str());
}
std::mutex attach_lock;
const int  kick_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

std::int64_t now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Why a device path cannot be the line; empty when it may be opened.
std::string path_unusable(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "a folder, not a terminal or serial device";
    if (S_ISREG(st.st_mode)) return "a plain file, not a terminal or serial device";
    return "";
}

bool keep_console_off(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    con_keep_off(st);
    return true;
}

// The line of a setting; nullptr with the reason in *why.
LinePtr open_setting(const LineSetting& setting, std::string* why)
{
    LinePtr line;
    switch (setting.kind) {
    case LineSetting::LISTEN:
        line = line_tcp_listen(setting.host.c_str(), setting.port.c_str(), why);
        break;
    case LineSetting::CONNECT:
        line = line_tcp_connect(setting.host.c_str(), setting.port.c_str(), why);
        break;
    case LineSetting::FD:
        // The local screen leaves the caller's descriptor before the line sets its mode.
        if (!keep_console_off(setting.fd)) {
            *why = "descriptor " + std::to_string(setting.fd) + " is not open";
            return nullptr;
        }
        line = line_fd_open(setting.fd, setting.fd, false, why);
        break;
    case LineSetting::STDIO:
        if (!keep_console_off(STDIN_FILENO) || !keep_console_off(STDOUT_FILENO)) {
            *why = "standard input or output is not open";
            return nullptr;
        }
        line = line_fd_open(STDIN_FILENO, STDOUT_FILENO, false, why);
        break;
    case LineSetting::PATH: {
        if (std::string bad = path_unusable(setting.path); !bad.empty()) {
            *why = bad;
            return nullptr;
        }
        struct stat st {};
        if (stat(setting.path.c_str(), &st) == 0) con_keep_off(st);
        line = line_tty_open(setting.path.c_str(), why);
        break;
    }
    case LineSetting::HANDLE: *why = "no handle to open"; return nullptr;  // made FD before
    }
    if (line) line = line_setting_wrap(setting, std::move(line));
    return line;
}

// Which line a port gets, as the sysop will read it: "COM1=value" or what stood in for it.
std::string described(int com, const char* value)
{
    const std::string name = "COM" + std::to_string(com);
    if (value && *value) return name + "=" + value;
    const PortHost& host = ports[com - 1];
    if (host.handle >= 0)
        return name + " (the drop file's handle " + std::to_string(host.handle) + ")";
    return name + " (unset, so /dev/ttyS" + std::to_string(com - 1) + ")";
}

// A line that cannot be had ends the visit here, before any game file is touched: the
// sysop learns why, and the caller is not told a hang-up that never happened.
[[noreturn]] void line_unusable(int com, const char* value, const std::string& why)
{
    const std::string text = described(com, value) + ": " + why;
    if (refusal_teller) refusal_teller(text.c_str());
    con_report(text.c_str());
    dos_exit(EXIT_ERROR);
}

// A handed-over handle of the wrong kind is refused before a byte goes to it: the local
// screen leaves it, and standard error says it only when it is another file.
[[noreturn]] void handle_unusable(const PortHost& host, const std::string& what)
{
    const std::string text = host.handle_source + " handle " + std::to_string(host.handle) +
                             " is " + what + ", not a caller's line.";
    if (refusal_teller) refusal_teller(text.c_str());
    if (!keep_console_off(host.handle) || !line_same_file(host.handle, STDERR_FILENO))
        con_report(text.c_str());
    dos_exit(EXIT_ERROR);
}

// The line COMn names, or the drop file's handle when COMn is unset; *charset what it asked.
LinePtr open_from_environment(int com, LineCharset* charset)
{
    PortHost&   host = ports[com - 1];
    const char* value = com_value(com);
    LineSetting setting;
    std::string error;
    if (line_setting_parse(value, com, &setting, &error) != 0) line_unusable(com, value, error);
    const bool unset = !value || !*value;
    if (setting.kind == LineSetting::HANDLE && host.handle < 0)
        line_unusable(com, value, "the drop file hands over no handle");
    if (setting.kind == LineSetting::HANDLE || (unset && host.handle >= 0)) {
        if (const std::string what = line_handle_unusable(host.handle); !what.empty())
            handle_unusable(host, what);
        // handle,OPTIONS says what the BBS sends on it; unset, the drop file's type does.
        if (unset) setting = LineSetting{};
        if (unset && host.handle_telnet) line_setting_ask(&setting, "telnet");
        setting.kind = LineSetting::FD;
        setting.fd = host.handle;
    }
    LinePtr line = open_setting(setting, &error);
    if (!line) line_unusable(com, value, error);
    *charset = setting.charset;
    return line;
}

// Under the bus lock: whether the line of COMn ended since the last look. A line ends on this
// thread (a read finds the caller gone, a flush cannot be written) with no interrupt and no
// more events, so the door's sleeping key wait must be woken for its carrier check.
bool line_ended(int com)
{
    const HostLine* line = pc_bus().uart[com].line();
    const bool      up = line && line->wait_fd() >= 0;
    const bool      ended = ports[com].line_up && !up;
    ports[com].line_up = up;
    return ended;
}

// Under the interrupt flag: each UART takes a byte when it can, then the 8259 decides.
void deliver_interrupts()
{
    PcBus&                      bus = pc_bus();
    std::lock_guard<std::mutex> flag(pc_interrupt_flag());
    for (;;) {
        InterruptHandler handler = nullptr;
        bool             ended = false;
        {
            std::lock_guard<std::mutex> hold(bus.lock);
            std::uint8_t                levels = 0;
            for (int com = 0; com < COM_PORTS; ++com) {
                Uart& uart = bus.uart[com];
                uart.receive();
                ended |= line_ended(com);
                if (uart.irq_asserted()) levels |= static_cast<std::uint8_t>(1u << pc_irq_of(com));
            }
            if (ended) dos_idle_wake();
            bus.pic.set_lines(levels);
            const int irq = bus.pic.acknowledge();
            if (irq < 0) return;
            handler = bus.vectors[bus.pic.vector_of(irq)];
            if (!handler) {
                // Nobody took the vector: the BIOS's catch-all masks the IRQ and ends it.
                bus.pic.mask_irq(irq);
                bus.pic.end_of_interrupt();
                continue;
            }
        }
        pc_enter_interrupt(true);
        handler();
        pc_enter_interrupt(false);
        dos_idle_wake();  // a key wait asleep in dos_idle has something to look at
    }
}

// Hands over what has waited long enough; returns how long the next look may wait (-1: no
// limit).
std::int64_t flush_paused_lines()
{
    PcBus&                      bus = pc_bus();
    const std::int64_t          now = now_ns();
    std::int64_t                wait = -1;
    std::lock_guard<std::mutex> hold(bus.lock);
    for (int com = 0; com < COM_PORTS; ++com) {
        Uart&     uart = bus.uart[com];
        PortHost& host = ports[com];
        if (uart.gathered() == 0) {
            host.timing = false;
            continue;
        }
        if (!host.timing || uart.transmitted() != host.seen_tx) {
            host.timing = true;
            host.seen_tx = uart.transmitted();
            host.seen_at = now;
        } else if (now - host.seen_at >= GATHER_PAUSE_NS) {
            uart.flush();
            host.timing = false;
            if (line_ended(com)) dos_idle_wake();
            continue;
        }
        const std::int64_t left = host.seen_at + GATHER_PAUSE_NS - now;
        if (wait < 0 || left < wait) wait = left;
    }
    return wait;
}

void wait_for_lines(std::int64_t wait_ns)
{
    PcBus&    bus = pc_bus();
    pollfd    fds[COM_PORTS + 1];
    HostLine* lines[COM_PORTS + 1] = {};
    int       coms[COM_PORTS + 1] = {};
    int       n = 0;
    fds[n++] = {kick_fd, POLLIN, 0};
    {
        std::lock_guard<std::mutex> hold(bus.lock);
        for (int com = 0; com < COM_PORTS; ++com) {
            Uart& uart = bus.uart[com];
            // A full receive buffer waits for the program; its line is not looked at till then.
            if (!uart.wants_byte() || uart.line()->wait_fd() < 0) continue;
            lines[n] = uart.line();
            coms[n] = com;
            fds[n++] = {uart.line()->wait_fd(), static_cast<short>(POLLIN | POLLRDHUP), 0};
        }
    }
    timespec  limit{wait_ns / 1000000000, wait_ns % 1000000000};
    const int ready = ppoll(fds, static_cast<nfds_t>(n), wait_ns < 0 ? nullptr : &limit, nullptr);
    if (ready <= 0) return;
    if (fds[0].revents) {
        std::uint64_t count;
        (void)!read(kick_fd, &count, sizeof count);
    }
    bool ended = false;
    {
        std::lock_guard<std::mutex> hold(bus.lock);
        for (int i = 1; i < n; ++i) {
            // A line replaced while the thread waited is gone; its events mean nothing now.
            if (!fds[i].revents || bus.uart[coms[i]].line() != lines[i]) continue;
            lines[i]->notice(fds[i].revents);
            ended |= line_ended(coms[i]);
        }
    }
    // A hang-up with bytes still waiting ends the line only when the read finds the end, in
    // the next delivery, which wakes the key wait then: waking it now would be too early.
    if (ended) dos_idle_wake();
}

[[noreturn]] void interrupt_line()
{
    for (;;) {
        deliver_interrupts();
        wait_for_lines(flush_paused_lines());
    }
}

// At the program's end what is still gathered goes out; the caller reads the last screen.
void flush_all_lines()
{
    PcBus&                      bus = pc_bus();
    std::lock_guard<std::mutex> hold(bus.lock);
    for (Uart& uart : bus.uart)
        uart.flush();
}

void start_interrupt_thread()
{
    static std::once_flag started;
    std::call_once(started, [] {
        std::signal(SIGPIPE, SIG_IGN);  // a caller gone mid-write is a lost carrier, not a crash
        dos_atexit(flush_all_lines);    // the program's own end, which leaves without atexit
        std::atexit(flush_all_lines);
        std::thread(interrupt_line).detach();
    });
}

// Under attach_lock: puts the line behind COMn with its character set, the one place a UTF-8
// layer goes over a line. The line replaced closes once the bus no longer knows it.
void put_line(int com, LinePtr line, LineCharset charset)
{
    PortHost& host = ports[com - 1];
    host.charset = charset;
    host.utf8.store(charset == LINE_UTF8);
    if (line && charset != LINE_CP437) line = line_utf8_wrap(std::move(line), &host.utf8);
    LinePtr before;
    {
        PcBus&                      bus = pc_bus();
        std::lock_guard<std::mutex> bus_hold(bus.lock);
        bus.uart[com - 1].attach(line.get());
        before = std::move(host.line);
        host.line = std::move(line);
    }
    before.reset();  // the thread only touches a line it has found on the bus, under its lock
    host.ready.store(true);
    start_interrupt_thread();
}

}  // namespace

bool line_named(int com)
{
    const char* value = com_value(com);
    if (!value || !*value) return false;
    LineSetting s;
    std::string error;
    // One that cannot be read is named too: the opening says what is wrong with it.
    return line_setting_parse(value, com, &s, &error) != 0 || s.kind != LineSetting::HANDLE;
}

void line_set_value(int com, const char* value) { ports[com - 1].entry_value = value; }

void hostport_tell_refusals(void (*tell)(const char* text)) { refusal_teller = tell; }

bool line_handle_open(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) >= 0; }

void line_use_handle(int com, int fd, bool telnet, const char* source)
{
    ports[com - 1].handle = fd;
    ports[com - 1].handle_telnet = telnet;
    ports[com - 1].handle_source = source;
}

LineCharset line_charset(int com) { return ports[com - 1].charset; }

void line_set_utf8(int com, bool on) { ports[com - 1].utf8.store(on); }

bool line_utf8(int com) { return ports[com - 1].utf8.load(); }

std::string line_kind(int com)
{
    const std::string name = "COM" + std::to_string(com);
    const PortHost&   host = ports[com - 1];
    const char*       value = com_value(com);
    LineSetting       s;
    std::string       error;
    if (line_setting_parse(value, com, &s, &error) != 0) return "unusable setting (" + error + ")";
    const bool unset = !value || !*value;
    if (unset && host.handle < 0) return name + " not set: device " + s.path;
    if (unset || s.kind == LineSetting::HANDLE) {
        if (unset && host.handle_telnet) line_setting_ask(&s, "telnet");
        return host.handle_source + " handle " + std::to_string(host.handle) +
               line_setting_layers_described(s);
    }
    return line_setting_describe(s);
}

void hostport_attach(int com, LinePtr line, LineCharset charset)
{
    std::lock_guard<std::mutex> hold(attach_lock);
    put_line(com, std::move(line), charset);
    hostport_kick();  // a thread already asleep waits on the old line's descriptor
}

void hostport_ensure(int com)
{
    if (ports[com].ready.load()) return;
    std::lock_guard<std::mutex> hold(attach_lock);
    if (ports[com].ready.load()) return;
    // Opening may wait for a caller to connect; the bus stays free meanwhile.
    LineCharset charset = LINE_CP437;
    LinePtr     line = open_from_environment(com + 1, &charset);
    put_line(com + 1, std::move(line), charset);
}

int hostport_carrier_look_ms()
{
    constexpr int MODEM_LOOK_MS = 500;  // a lost modem carrier is noticed within half a second
    PcBus&        bus = pc_bus();
    std::lock_guard<std::mutex> hold(bus.lock);
    for (Uart& uart : bus.uart)
        if (uart.line() && uart.line()->carrier_needs_look()) return MODEM_LOOK_MS;
    return -1;
}

void hostport_kick()
{
    const std::uint64_t one = 1;
    (void)!write(kick_fd, &one, sizeof one);
}
