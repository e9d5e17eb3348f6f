#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/plugins/flac/FlacFixture.h"
#include "tests/support/PluginModule.h"
#include "tests/support/TempDir.h"

namespace flactest {

// Loads the built plug-in module as the player does and gives each test a
// folder for its files.
class TambelTestBase : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_module.Loaded()); }

    testsupport::PluginModule::Instance Make()
    {
        auto plugin = m_module.Make();
        EXPECT_NE(plugin, nullptr);
        return plugin;
    }

    std::filesystem::path Flac(const std::string& name, const FlacParams& params)
    {
        const auto path = m_dir / name;
        EXPECT_TRUE(WriteFlac(path, params)) << name;
        return path;
    }

    std::vector<uint8_t> FlacBytes(const FlacParams& params)
    {
        return testsupport::ReadFileBytes(Flac("encoded.flac", params));
    }

    testsupport::PluginModule m_module{"tambel.ppi"};
    testsupport::TempDir m_dir;
};

}  // namespace flactest
