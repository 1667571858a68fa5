// A fresh game folder per test: the test works in it and it is removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>
#include "door/terminal.h"
#include "platform/testcon.h"

class GameFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zntv2-unit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        testcon_install();
        last_key_time = trm_daysecond();  // as the opening of the line leaves it
    }
    void TearDown() override
    {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(folder_);
    }

    static void write_file(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    template <class Record> static std::string bytes_of(const Record& r)
    {
        return std::string(reinterpret_cast<const char*>(&r), sizeof r);
    }
    static std::string read_file(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(name); }
    static int count_of(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // Names in the folder, sorted, to see that nothing was created or removed.
    std::string listing() const
    {
        std::string all;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const auto& n : names)
            all += n + " ";
        return all;
    }

    std::filesystem::path folder_;
    std::filesystem::path old_;
};
