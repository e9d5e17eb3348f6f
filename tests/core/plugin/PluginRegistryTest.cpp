/*
 * Checks the global plug-in registry: what loading a folder puts into g_Plugins, which paths find
 * a plug-in, and which module gets an object back. The tests load the built plug-ins or a folder
 * of fakes, look objects up by file extension and release them, and the fixture empties the
 * registry afterwards. A counter exported by each fake shows where a released object went.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/plugin/PluginRegistry.h"
#include "platform/module/SharedLibrary.h"
#include "tests/support/PluginModule.h"

namespace {

const std::filesystem::path kFakes = ZV_FAKE_PLUGINS;

class PluginRegistry : public ::testing::Test {
protected:
    // The registry is global, so entries left behind would change the counts seen by the next
    // test.
    void TearDown() override { UnloadPlugins(); }
};

// How many objects a fake module has released, asked of the module itself.
int ReleaseCount(const std::filesystem::path& module)
{
    // Loading a module that is already loaded gives the same copy, so this reads the counter that
    // the registry's releases change. The result -1 sets a failed load or a missing export apart
    // from a count of 0.
    auto library = platform::SharedLibrary::Load(module);
    auto count = library ? library->Function<int (*)()>("fake_ReleaseCount") : nullptr;
    return count != nullptr ? count() : -1;
}

TEST_F(PluginRegistry, LoadsTheBuiltPluginsInNameOrder)
{
    EXPECT_EQ(LoadPlugins(testsupport::PluginModule::PluginFolder()), 0);
    ASSERT_EQ(g_Plugins.size(), 3u);
    const struct {
        std::u16string name, type, version;
    } expected[] = {{u"DFF Plugin", u"DFF", u"1.0.1"}, {u"DSF Plugin", u"DSF", u"1.0.1"}, {u"FLAC Plugin", u"FLAC", u"1.0.0"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_Plugins[i].strName, expected[i].name);
        EXPECT_EQ(g_Plugins[i].strFileType, expected[i].type);
        EXPECT_EQ(g_Plugins[i].strVersion, expected[i].version);
        EXPECT_EQ(g_Plugins[i].pInstance, nullptr);  // one object per file
    }

    // The extension must come from the file name and match in any case: the dot in /m.dsf/noext
    // belongs to a folder, and /m/dot. has nothing after its dot.
    const struct {
        std::u16string path;
        bool served;
    } files[] = {{u"/m/a.dsf", true}, {u"/m/a.DsF", true}, {u"/m/b.flac", true}, {u"/m/c.dff", true},
                 {u"/m/noext", false}, {u"/m.dsf/noext", false}, {u"/m/dot.", false}, {u"/m/a.wav", false}};
    for (const auto& f : files) {
        CPlayerPluginIF* p = FindPluginForFile(f.path);
        EXPECT_EQ(p != nullptr, f.served) << std::string(f.path.begin(), f.path.end());
        // Null for the paths that are not served, which the release has to accept.
        ReleasePluginInstance(p);
    }
}

TEST_F(PluginRegistry, LaterModuleOfATypeReplacesTheEarlierAndBrokenModulesAreSkipped)
{
    LoadPlugins(kFakes / "replace");
    ASSERT_EQ(g_Plugins.size(), 1u);
    EXPECT_EQ(g_Plugins[0].strFileType, u"FAKE");  // the first spelling stays
    // The later module takes over the existing entry, so the name and version are its own and no
    // second entry appears.
    EXPECT_EQ(g_Plugins[0].strName, u"Fake Two");
    EXPECT_EQ(g_Plugins[0].strVersion, u"2");
    EXPECT_EQ(FindPluginForFile(u"x.other"), nullptr);
    EXPECT_EQ(FindPluginForFile(u"x.null"), nullptr);
}

// An object goes back to the module that made it, even when another module
// carries the same plug-in name, and even after the registry was emptied.
TEST_F(PluginRegistry, ObjectsGoBackToTheModuleThatMadeThem)
{
    const auto a = kFakes / "samename" / "a.ppi";
    const auto b = kFakes / "samename" / "b.ppi";
    // Held here so that the counters survive the registry letting go.
    const auto holdA = platform::SharedLibrary::Load(a);
    const auto holdB = platform::SharedLibrary::Load(b);
    LoadPlugins(kFakes / "samename");
    // The modules bring the types aaa, bbb and shr, and equal plug-in names must not merge their
    // entries.
    ASSERT_EQ(g_Plugins.size(), 3u);
    // Later counts are compared with these and not with 0, because loading may itself make and
    // release objects.
    const int aBefore = ReleaseCount(a), bBefore = ReleaseCount(b);

    CPlayerPluginIF* fromB = FindPluginForFile(u"song.bbb");
    ASSERT_NE(fromB, nullptr);
    ReleasePluginInstance(fromB);
    EXPECT_EQ(ReleaseCount(a), aBefore);
    EXPECT_EQ(ReleaseCount(b), bBefore + 1);

    CPlayerPluginIF* fromA = FindPluginForFile(u"song.aaa");
    ASSERT_NE(fromA, nullptr);
    // Emptied while the object is still out, so its way back cannot depend on an entry in
    // g_Plugins.
    UnloadPlugins();
    ReleasePluginInstance(fromA);
    EXPECT_EQ(ReleaseCount(a), aBefore + 1);

    // A shared object and a foreign pointer are not released.
    LoadPlugins(kFakes / "samename");
    const auto shared = kFakes / "samename" / "c-shared.ppi";
    const auto holdShared = platform::SharedLibrary::Load(shared);
    const int sharedBefore = ReleaseCount(shared);
    CPlayerPluginIF* sharedObject = FindPluginForFile(u"x.shr");
    ASSERT_NE(sharedObject, nullptr);
    EXPECT_EQ(sharedObject, FindPluginForFile(u"y.SHR"));
    ReleasePluginInstance(sharedObject);
    // The second lookup returned the same object, so destroying it here would leave that other
    // user with a dangling pointer.
    EXPECT_EQ(ReleaseCount(shared), sharedBefore);
    ReleasePluginInstance(nullptr);
}

}  // namespace
