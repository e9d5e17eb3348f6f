// A renderer library for tests: a few of the renderer's exports, each
// counting its calls. CanSampleRate is left out on purpose.
#include <atomic>
#include <cstring>
#include <string>

#include "platform/asio/RendererExports.h"

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// if the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> g_calls{0};
const char16_t* g_names[] = {u"Fake Endpoint A", u"Fake Endpoint B"};
// The second pointer stands one past the last name, so last - first gives 2.
DeviceNameList g_list{g_names, g_names + 2, g_names + 2};
}  // namespace

FAKE_EXPORT ASIOError Init(ASIODriverInfo*) { ++g_calls; return ASE_OK; }
FAKE_EXPORT ASIOError Exit() { ++g_calls; return ASE_OK; }
FAKE_EXPORT ASIOError Start() { ++g_calls; return ASE_OK; }
FAKE_EXPORT ASIOError Stop() { ++g_calls; return ASE_OK; }
FAKE_EXPORT ASIOError GetChannels(int32_t* in, int32_t* out)
{
    ++g_calls;
    *in = 0;
    *out = 2;
    return ASE_OK;
}
FAKE_EXPORT ASIOError GetBufferSize(int32_t* a, int32_t* b, int32_t* c, int32_t* d)
{
    ++g_calls;
    *a = *b = *c = 512;
    *d = 0;
    return ASE_OK;
}
FAKE_EXPORT ASIOError OutputReady() { ++g_calls; return ASE_OK; }
// Hands out the library's own static list, which the caller must not free. The result 1 signals
// success, not the number of names.
FAKE_EXPORT int EnumrateWASAPIDeviceName(DeviceNameList** list)
{
    ++g_calls;
    *list = &g_list;
    return 1;
}
FAKE_EXPORT int SelectWASAPIDevice(const char16_t* name)
{
    ++g_calls;
    const std::u16string n = name;
    // Searching backwards from position 0 can match only at the start: "WASAPI: Fake Endpoint A"
    // gives 1, "WASAPI: Other" gives 0.
    return n.rfind(u"WASAPI: Fake", 0) == 0 ? 1 : 0;
}
FAKE_EXPORT int fake_Calls() { return g_calls.load(); }
