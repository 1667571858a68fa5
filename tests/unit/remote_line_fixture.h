// A remote call on COM1 with a line held in memory, for the tests of input over the line.
#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include "door/bbs.h"
#include "door/serial.h"
#include "door/terminal.h"
#include "platform/com_host.h"
#include "platform/line_memory.h"
#include "platform/testcon.h"

// A remote call on COM1 with a line held in memory; the caller's terminal never answers the
// ANSI request, so the call runs without colour sequences.
class RemoteLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        testcon_install();
        line_ = new MemoryLine;  // the port keeps it for the rest of the run
        hostport_attach(1, LinePtr(line_));
        caller = CallerInfo{};
        std::strcpy(caller.caller_name, "Ann");
        caller.comm_port = 1;
        caller.remote = 1;
        opened_at_ = trm_daysecond();
        testcon_idle_advances(1);  // the detection's two seconds pass in its idle calls
        trm_open();
        testcon_idle_advances(0);
        open_sent_ = line_->take_sent();
        testcon_take();
    }
    // The receive interrupt runs on its own; give it a moment to bring injected bytes in.
    static bool ring_holds(int count)
    {
        for (int i = 0; i < 2000 && com_waiting() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return com_waiting() >= count;
    }

    MemoryLine*  line_ = nullptr;
    std::int32_t opened_at_ = 0;
    std::string  open_sent_;
};
