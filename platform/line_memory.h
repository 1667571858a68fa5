// A line held in memory for tests: the test plays the caller, byte by byte. Private to
// platform/ and the tests.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>
#include "platform/hostline.h"

class MemoryLine final : public HostLine {
public:
    MemoryLine();
    ~MemoryLine() override;

    // The caller's side.
    void        inject(const std::string& bytes);  // typed by the caller, arriving at the UART
    std::string sent() const;                      // everything the door has written so far
    std::string take_sent();                       // the same, and forgets it
    int         write_calls() const;               // how many host writes carried it
    std::size_t waiting() const;                   // injected bytes the UART has not taken yet
    void        set_carrier(bool on);
    void        flicker_carrier(int reads);  // the next reads of the carrier see it gone
    void        set_cts(bool on);
    bool        dtr() const;
    int         dtr_drops() const;

    int  read_byte() override;
    void write_bytes(const std::uint8_t* p, std::size_t n) override;
    bool carrier() const override;
    bool can_send() const override;
    void set_dtr(bool on) override;
    int  wait_fd() const override;

private:
    mutable std::mutex       lock_;
    std::deque<std::uint8_t> inbox_;
    std::string              outbox_;
    int                      writes_ = 0;
    bool                     carrier_ = true;
    mutable int              flicker_reads_ = 0;
    bool                     cts_ = true;
    bool                     dtr_ = true;
    int                      dtr_drops_ = 0;
    int                      event_fd_;  // readable while the inbox holds bytes
};
