#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "tw-core/settings/model/settings.hpp"

namespace tw::test {

// A private configuration folder per test.
class SettingsDir : public ::testing::Test {
protected:
    void SetUp() override {
        GError* error = nullptr;
        char* dir = g_dir_make_tmp("tw-settings-XXXXXX", &error);
        ASSERT_NE(dir, nullptr);
        root_ = dir;
        g_free(dir);
        dir_ = root_ / "orvalend";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::filesystem::path file() const { return dir_ / "settings.json"; }

    void write_file(const std::string& text) {
        std::filesystem::create_directories(dir_);
        ::chmod(dir_.c_str(), 0700);
        std::ofstream out(file(), std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::string read_file() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    Json read_json() const { return Json::parse(read_file()); }

    std::filesystem::path root_;
    std::filesystem::path dir_;
};

}  // namespace tw::test
