// What stands behind COM1-COM4 on this host, and the thread that is the processor's
// interrupt line: it moves bytes from the lines into the UARTs and runs the handler.
#include "platform/com_host.h"
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include "platform/bios.h"
#include "platform/dos.h"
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
};

PortHost   ports[COM_PORTS];
std::mutex attach_lock;
const int  kick_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

std::int64_t now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool all_digits(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool strip_suffix(std::string* s, const std::string& suffix)
{
    if (s->size() < suffix.size() || s->compare(s->size() - suffix.size(), suffix.size(), suffix))
        return false;
    s->resize(s->size() - suffix.size());
    return true;
}

int parse_listen(std::string rest, LineSetting* out, std::string* error)
{
    out->kind = LineSetting::LISTEN;
    out->host = "127.0.0.1";  // all interfaces only when the sysop names them
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            *error = "listen: expects [ADDRESS]:PORT";
            return -1;
        }
        out->host = rest.substr(1, close - 1);
        rest = rest.substr(close + 2);
    } else if (const std::size_t colon = rest.rfind(':'); colon != std::string::npos) {
        out->host = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    }
    if (out->host.empty() || !all_digits(rest) || rest.size() > 5 || std::stol(rest) < 1 ||
        std::stol(rest) > 65535) {
        *error = "listen: expects [HOST:]PORT with a port from 1 to 65535";
        return -1;
    }
    out->port = rest;
    return 0;
}

HostLine* open_setting(const LineSetting& setting)
{
    HostLine* line = nullptr;
    switch (setting.kind) {
    case LineSetting::LISTEN: line = line_tcp_listen(setting.host.c_str(), setting.port.c_str()); break;
    case LineSetting::FD: line = line_fd_open(setting.fd, setting.fd, false); break;
    case LineSetting::STDIO:
        con_release_stdio();  // the local screen must not write into the caller's line
        line = line_fd_open(0, 1, false);
        break;
    case LineSetting::PATH: line = line_tty_open(setting.path.c_str()); break;
    }
    if (line && setting.telnet) line = line_telnet_wrap(line, setting.kind == LineSetting::LISTEN);
    return line;
}

HostLine* open_from_environment(int com)
{
    const std::string name = "COM" + std::to_string(com);
    LineSetting          setting;
    std::string       error;
    const char*       value = std::getenv(name.c_str());
    if (line_setting_parse(value, com, &setting, &error) != 0) {
        std::fprintf(stderr, "%s=%s: %s\n", name.c_str(), value ? value : "", error.c_str());
        return nullptr;
    }
    HostLine* line = open_setting(setting);
    if (!line) std::fprintf(stderr, "%s: no line; the port shows no carrier\n", name.c_str());
    return line;
}

// Under the interrupt flag: each UART takes a byte when it can, then the 8259 decides.
void deliver_interrupts()
{
    PcBus&                      bus = pc_bus();
    std::lock_guard<std::mutex> flag(pc_interrupt_flag());
    for (;;) {
        InterruptHandler handler = nullptr;
        {
            std::lock_guard<std::mutex> hold(bus.lock);
            std::uint8_t                levels = 0;
            for (int com = 0; com < COM_PORTS; ++com) {
                Uart& uart = bus.uart[com];
                uart.receive();
                if (uart.irq_asserted()) levels |= static_cast<std::uint8_t>(1u << pc_irq_of(com));
            }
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
    bool hangup = false;
    {
        std::lock_guard<std::mutex> hold(bus.lock);
        for (int i = 1; i < n; ++i) {
            // A line replaced while the thread waited is gone; its events mean nothing now.
            if (!fds[i].revents || bus.uart[coms[i]].line() != lines[i]) continue;
            lines[i]->notice(fds[i].revents);
            hangup |= (fds[i].revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
        }
    }
    if (hangup) dos_idle_wake();  // the carrier check in a sleeping key wait should see it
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
    for (Uart& uart : bus.uart) uart.flush();
}

void start_interrupt_thread()
{
    static std::once_flag started;
    std::call_once(started, [] {
        std::signal(SIGPIPE, SIG_IGN);  // a caller gone mid-write is a lost carrier, not a crash
        dos_atexit(flush_all_lines);  // the program's own end, which leaves without atexit
        std::atexit(flush_all_lines);
        std::thread(interrupt_line).detach();
    });
}

}  // namespace

int line_setting_parse(const char* value, int com, LineSetting* out, std::string* error)
{
    *out = LineSetting{};
    std::string v = value ? value : "";
    if (v.empty()) {
        out->kind = LineSetting::PATH;
        out->path = "/dev/ttyS" + std::to_string(com - 1);
        return 0;
    }
    out->telnet = strip_suffix(&v, ",telnet");
    if (v.rfind("listen:", 0) == 0) return parse_listen(v.substr(7), out, error);
    if (v.rfind("fd:", 0) == 0) {
        const std::string n = v.substr(3);
        if (!all_digits(n) || n.size() > 9) {
            *error = "fd: expects a descriptor number";
            return -1;
        }
        out->kind = LineSetting::FD;
        out->fd = std::stoi(n);
        return 0;
    }
    if (out->telnet) {
        *error = ",telnet goes only with listen: or fd:";
        return -1;
    }
    if (v == "stdio") {
        out->kind = LineSetting::STDIO;
        return 0;
    }
    out->kind = LineSetting::PATH;
    out->path = v;
    return 0;
}

void com_host_attach(int com, HostLine* line)
{
    std::lock_guard<std::mutex> hold(attach_lock);
    PcBus&                      bus = pc_bus();
    HostLine*                   before;
    {
        std::lock_guard<std::mutex> bus_hold(bus.lock);
        before = bus.uart[com - 1].line();
        bus.uart[com - 1].attach(line);
    }
    delete before;  // the thread only touches a line it has found on the bus, under its lock
    ports[com - 1].ready.store(true);
    start_interrupt_thread();
}

void com_host_ensure(int com)
{
    if (ports[com].ready.load()) return;
    std::lock_guard<std::mutex> hold(attach_lock);
    if (ports[com].ready.load()) return;
    // Opening may wait for a caller to connect; the bus stays free meanwhile.
    HostLine* line = open_from_environment(com + 1);
    {
        PcBus&                      bus = pc_bus();
        std::lock_guard<std::mutex> bus_hold(bus.lock);
        bus.uart[com].attach(line);
    }
    ports[com].ready.store(true);
    start_interrupt_thread();
}

int com_host_carrier_look_ms()
{
    constexpr int MODEM_LOOK_MS = 500;  // a lost modem carrier is noticed within half a second
    PcBus&                      bus = pc_bus();
    std::lock_guard<std::mutex> hold(bus.lock);
    for (Uart& uart : bus.uart)
        if (uart.line() && uart.line()->carrier_needs_look()) return MODEM_LOOK_MS;
    return -1;
}

void com_host_kick()
{
    const std::uint64_t one = 1;
    (void)!write(kick_fd, &one, sizeof one);
}
