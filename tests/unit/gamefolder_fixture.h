// A fresh game folder per test: the test works in it and it is removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include "door/terminal.h"
#include "game/nodes.h"
#include "platform/testcon.h"
#include "tests/unit/screen_text.h"
#include "tests/unit/temp_folder.h"

// The visit flow's shared steps for as long as it lives; the next test starts as a program does.
struct SharedSteps {
    SharedSteps() { node_share_steps(); }
    ~SharedSteps() { node_share_steps(false); }
    SharedSteps(const SharedSteps&) = delete;
    SharedSteps& operator=(const SharedSteps&) = delete;
};

class GameFolder : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        if (HasFatalFailure()) return;
        testcon_install();
        last_key_time = trm_daysecond();  // as the opening of the line leaves it
    }

    template <class Record> static std::string bytes_of(const Record& r)
    {
        return std::string(reinterpret_cast<const char*>(&r), sizeof r);
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(name); }
    // Names in the folder, sorted, to see that nothing was created or removed.
    std::string listing() const
    {
        std::string              all;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const auto& n : names)
            all += n + " ";
        return all;
    }
};
