// A remote call on a COM port whose line is held in memory; the caller's terminal stays
// silent during the ANSI detection.
#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <thread>
#include "door/bbs.h"
#include "door/serial.h"
#include "door/terminal.h"
#include "platform/com_host.h"
#include "platform/line_memory.h"
#include "platform/pc.h"
#include "platform/testcon.h"

class SerialCall : public ::testing::Test {
protected:
    void open_call(int port)
    {
        testcon_install();
        line_ = new MemoryLine;  // the port keeps it for the rest of the run
        hostport_attach(port, LinePtr(line_));
        caller = CallerInfo{};
        std::strcpy(caller.caller_name, "Ann");
        caller.comm_port = static_cast<std::int16_t>(port);
        caller.remote = 1;
        testcon_idle_advances(1);  // the detection's two seconds pass in its idle calls
        trm_open();
        testcon_idle_advances(0);
        line_->take_sent();
        testcon_take();
    }
    void SetUp() override { open_call(1); }

    // The receive interrupt runs on its own thread: wait until it has brought the bytes in.
    bool ring_holds(int count)
    {
        for (int i = 0; i < 2000 && com_waiting() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return com_waiting() >= count;
    }
    // Waits until the line has nothing more for the UART and the UART nothing for the ring.
    bool line_drained()
    {
        for (int i = 0; i < 2000; ++i) {
            if (line_->waiting() == 0 && !(inportb(PORT_BASE[caller.comm_port] + 5) & 0x01))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // What the caller has received once the door stops writing (a carrier check does that).
    std::string caller_sees()
    {
        com_carrier();
        return line_->take_sent();
    }

    static constexpr std::uint16_t PORT_BASE[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
    MemoryLine*                    line_ = nullptr;
};
