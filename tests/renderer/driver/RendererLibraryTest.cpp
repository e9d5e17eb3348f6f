/*
 * Checks the built shared library from outside, by reading its ELF symbol table and by loading it
 * with dlopen. One test compares the symbols parsed from the file with the expected export set.
 * The other two count the process's threads, load the library, call it through dlsym pointers,
 * unload it and expect the same count again. Environment variables pointing into a temporary
 * directory are set before each load, so whatever the library reads from them while loading is
 * already in place.
 */
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/asio/AsioTypes.h"
#include "tests/support/TempDir.h"

// The library as a file: what it exports, and that loading and unloading it
// leaves nothing running.

namespace {

// Compared as a whole set, so a missing name fails as surely as an extra one. The spelling must
// match the exported symbol exactly, EnumrateWASAPIDeviceName included, because dlsym looks up
// these same strings.
const std::set<std::string> kExports = {
    "getDriverName",   "getDriverVersion", "getErrorMessage",   "Init",           "Exit",
    "Start",           "Stop",             "GetChannels",       "GetLatencies",   "GetBufferSize",
    "CanSampleRate",   "GetSampleRate",    "SetSampleRate",     "GetClockSources", "SetClockSource",
    "GetSamplePosition", "GetChannelInfo", "CreateBuffers",     "DisposeBuffers", "ControlPanel",
    "Future",          "OutputReady",      "EnumrateWASAPIDeviceName", "SelectWASAPIDevice"};

// The names of the defined, globally visible symbols of an ELF64 shared
// library's dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::filesystem::path& path)
{
    const std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
    std::set<std::string> names;
    // Too short for a header gives an empty set, which then fails the comparison with kExports.
    if (file.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    // Headers are copied out with memcpy because the byte buffer promises no alignment for ELF
    // structs. An index past the end of the file yields a zeroed header, whose type is SHT_NULL,
    // so the loop below skips it.
    auto section = [&](size_t i) {
        Elf64_Shdr s{};
        const size_t at = header.e_shoff + i * sizeof(Elf64_Shdr);
        if (at + sizeof s <= file.size())
            std::memcpy(&s, file.data() + at, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        // For a symbol table, sh_link is the index of the section holding its names.
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (size_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size &&
                                            at + sizeof(Elf64_Sym) <= file.size();
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + at, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            // Undefined entries are imports, not exports. Weak symbols count, so an inline
            // function or template instance that leaks out fails the test. The binding is the high
            // half of st_info: 0x12 gives 1, STB_GLOBAL.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name == 0)
                continue;
            // st_name is a byte offset into the string table: a table at 0x400 and st_name 0x1b
            // put the name at 0x41b.
            const size_t name = strings.sh_offset + sym.st_name;
            if (name < file.size())
                names.insert(reinterpret_cast<const char*>(file.data() + name));
        }
    }
    return names;
}

size_t ThreadCount()
{
    // A sanitizer starts a thread of its own with the first thread of the
    // process: that one is there before anything is counted.
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    // Linux lists one directory here per thread of the process, so the calling thread is counted
    // too.
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST(RendererLibrary, ExportsTheDriverOperationsAndNothingElse)
{
    EXPECT_EQ(DefinedDynamicSymbols(ZV_DRAVEL_LIBRARY), kExports);
}

TEST(RendererLibrary, LoadsUsesAndUnloadsWithoutLeavingAThread)
{
    testsupport::TempDir dir;
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("DRAVEL_SYSTEM_ROOT", (dir / "empty-root").c_str(), 1);
    // Taken before dlopen, so that a thread started by loading counts as a leftover.
    const size_t before = ThreadCount();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    void* library = dlopen(ZV_DRAVEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : kExports)
        EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;

    using InitFn = int32_t (*)(void*);
    using EnumerateFn = int (*)(void**);
    using SelectFn = int (*)(const char16_t*);
    using VoidFn = int32_t (*)();
    void* list = nullptr;
    EXPECT_EQ(reinterpret_cast<EnumerateFn>(dlsym(library, "EnumrateWASAPIDeviceName"))(&list), 0);
    EXPECT_NE(list, nullptr);
    // A name that matches no endpoint returns 0 and leaves nothing selected, which the Init result
    // below depends on.
    EXPECT_EQ(reinterpret_cast<SelectFn>(dlsym(library, "SelectWASAPIDevice"))(u"WASAPI: nothing"), 0);
    EXPECT_EQ(reinterpret_cast<InitFn>(dlsym(library, "Init"))(nullptr), -1000);  // no endpoint chosen
    EXPECT_EQ(reinterpret_cast<VoidFn>(dlsym(library, "OutputReady"))(), 0);
    EXPECT_EQ(reinterpret_cast<VoidFn>(dlsym(library, "Exit"))(), 0);

    // The pointers from dlsym must not be called after this.
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_EQ(ThreadCount(), before);
    unsetenv("DRAVEL_SYSTEM_ROOT");
    unsetenv("XDG_CONFIG_HOME");
}

// Unloaded while a stream runs and tracing goes to a file: the stream ends,
// its threads are joined and its last trace lines are written before the
// library's objects go.
TEST(RendererLibrary, UnloadsWhileAStreamRunsAndTracesToAFile)
{
    testsupport::TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        std::filesystem::create_directories((dir / name).parent_path());
        dir.Write(name, {text.begin(), text.end()});
    };
    // Describes one card with one playback device. The text after the dash, prefixed with "WASAPI:
    // ", is the name selected below.
    write("root/proc/asound/cards", " 0 [ZvDac          ]: USB-Audio - Zarn DAC\n");
    write("root/proc/asound/card0/id", "ZvDac\n");
    write("root/proc/asound/card0/usbid", "7e3a:2a11\n");
    write("root/proc/asound/card0/pcm0p/info", "stream: PLAYBACK\n");
    // Every hw device is a null device here: it takes any format.
    write("asound.conf", "pcm.hw {\n  @args [ CARD DEV ]\n  @args.CARD { type string }\n"
                         "  @args.DEV { type integer default 0 }\n  type null\n}\n");
    // alsa-lib reads this file in place of the system configuration, so the test needs no sound
    // hardware.
    setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
    setenv("DRAVEL_SYSTEM_ROOT", (dir / "root").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("DRAVEL_TRACE", "6", 1);
    setenv("DRAVEL_TRACE_FILE", (dir / "trace.txt").c_str(), 1);
    const size_t before = ThreadCount();

    void* library = dlopen(ZV_DRAVEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto select = reinterpret_cast<int (*)(const char16_t*)>(dlsym(library, "SelectWASAPIDevice"));
    auto init = reinterpret_cast<ASIOError (*)(ASIODriverInfo*)>(dlsym(library, "Init"));
    auto create = reinterpret_cast<ASIOError (*)(ASIOBufferInfo*, int32_t, int32_t, ASIOCallbacks*)>(
        dlsym(library, "CreateBuffers"));
    auto sizes = reinterpret_cast<ASIOError (*)(int32_t*, int32_t*, int32_t*, int32_t*)>(
        dlsym(library, "GetBufferSize"));
    ASSERT_EQ(select(u"WASAPI: Zarn DAC"), 1);
    ASSERT_EQ(init(nullptr), ASE_OK);
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(sizes(&minimum, &maximum, &preferred, &granularity), ASE_OK);
    ASIOCallbacks callbacks{};
    // Two output channels, 0 and 1. These locals outlive dlclose, so the pointers handed to the
    // library stay valid while it unloads.
    ASIOBufferInfo buffers[2] = {{0, 0, {nullptr, nullptr}}, {0, 1, {nullptr, nullptr}}};
    ASSERT_EQ(create(buffers, 2, preferred, &callbacks), ASE_OK);

    // No Stop, DisposeBuffers or Exit comes first: unloading alone has to end the stream.
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_EQ(ThreadCount(), before);
    // Read only after dlclose, since the line looked for is written during the unload.
    const auto trace = testsupport::ReadFileBytes(dir / "trace.txt");
    EXPECT_NE(std::string(trace.begin(), trace.end()).find("RenderThread.End"), std::string::npos);
    for (const char* name : {"ALSA_CONFIG_PATH", "DRAVEL_SYSTEM_ROOT", "XDG_CONFIG_HOME", "DRAVEL_TRACE",
                             "DRAVEL_TRACE_FILE"})
        unsetenv(name);
}

}  // namespace
