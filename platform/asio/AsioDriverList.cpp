/*
 * Builds the list of loadable drivers once, at construction, and manages the one that is current.
 * Entries hold a factory rather than a driver, so nothing is made until LoadDriver calls it;
 * InitCurrent then initialises the result and fills the host's record. A failed load or a refused
 * init leaves no driver current. The extra source is shared by the whole process behind a mutex,
 * while the list itself has no lock.
 */
#include "platform/asio/AsioDriverList.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/asio/AlsaDeviceList.h"
#include "platform/asio/AlsaDriver.h"
#include "platform/asio/DriverListFile.h"

namespace platform::asio {
namespace {

struct ExtraDrivers {
    std::mutex mutex;
    std::function<std::vector<AsioDriverEntry>()> source;
};

// The function-local static is made on first use, so a source can be installed even while other
// static objects are still being initialised.
ExtraDrivers& Extras()
{
    static ExtraDrivers extras;
    return extras;
}

// Copies text into a buffer of size bytes, cut short if need be, always
// terminated.
void CopyTerminated(const char* text, char* buffer, std::size_t size)
{
    if (size == 0)
        return;
    const std::size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// The entry takes a copy of name because the lambda moves the original into itself afterwards.
// Each call of make builds a new AlsaDriver with the default opener.
AsioDriverEntry AlsaEntry(std::string name, std::string description, std::string pcm)
{
    AsioDriverEntry entry{name, std::move(description), {}};
    entry.make = [pcm = std::move(pcm), name = std::move(name)]() -> std::unique_ptr<IAsioDriver> {
        return std::make_unique<AlsaDriver>(pcm, name);
    };
    return entry;
}

}  // namespace

AsioDriverList::AsioDriverList()
{
    const auto add = [this](AsioDriverEntry entry) {
        // A name loads one driver: the first entry of a name wins.
        const bool taken = std::any_of(m_entries.begin(), m_entries.end(),
                                       [&](const AsioDriverEntry& e) { return e.name == entry.name; });
        if (!taken && !entry.name.empty() && entry.make)
            m_entries.push_back(std::move(entry));
    };

    // The order of these steps sets the priority for duplicate names: hardware devices, then the
    // list file, then the extra source.
    for (AlsaPlaybackDevice& device : ListAlsaPlaybackDevices())
        add(AlsaEntry(std::move(device.name), std::move(device.description), std::move(device.pcm)));
    for (DriverListSection& section : ReadDriverListFile(DriverListFilePath()))
        add(AlsaEntry(std::move(section.name), std::move(section.description), std::move(section.pcm)));

    std::function<std::vector<AsioDriverEntry>()> source;
    {
        // Only the copy is made under the lock. The source is called without it, so one that calls
        // SetExtraDrivers itself does not deadlock on the mutex.
        std::lock_guard lock(Extras().mutex);
        source = Extras().source;
    }
    if (source) {
        for (AsioDriverEntry& entry : source())
            add(std::move(entry));
    }
}

AsioDriverList::~AsioDriverList()
{
    RemoveCurrentDriver();
}

int32_t AsioDriverList::Count() const
{
    return static_cast<int32_t>(m_entries.size());
}

bool AsioDriverList::GetName(int32_t index, char* name, int32_t size) const
{
    // A size of 1 passes this test and yields just the terminator, with true as the answer.
    if (index < 0 || index >= Count() || name == nullptr || size <= 0)
        return false;
    CopyTerminated(m_entries[static_cast<std::size_t>(index)].name.c_str(), name, static_cast<std::size_t>(size));
    return true;
}

std::vector<std::string> AsioDriverList::Names() const
{
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const AsioDriverEntry& entry : m_entries)
        names.push_back(entry.name);
    return names;
}

bool AsioDriverList::LoadDriver(const std::string& name)
{
    // The old driver goes before the lookup, so an unknown name also leaves none current, and a
    // device the old driver held exclusively is released before the new one is made.
    RemoveCurrentDriver();
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const AsioDriverEntry& e) { return e.name == name; });
    if (entry == m_entries.end())
        return false;
    try {
        m_current = entry->make();
    } catch (const std::exception&) {
        m_current.reset();
    }
    return m_current != nullptr;
}

void AsioDriverList::RemoveCurrentDriver()
{
    m_current.reset();
}

ASIOError AsioDriverList::InitCurrent(ASIODriverInfo* info)
{
    if (!m_current) {
        if (info != nullptr) {
            info->driverVersion = 0;
            info->name[0] = '\0';
            CopyTerminated("No ASIO driver is loaded.", info->errorMessage, sizeof info->errorMessage);
        }
        return ASE_NotPresent;
    }

    const ASIOBool started = m_current->init(info != nullptr ? info->sysRef : nullptr);
    char error[sizeof ASIODriverInfo::errorMessage] = {};
    // The text is fetched before a refusing driver is destroyed below. It goes through a zeroed
    // local buffer of the record's size whose last byte is forced to zero, so that CopyTerminated
    // finds an end.
    m_current->getErrorMessage(error);
    error[sizeof error - 1] = '\0';
    if (started == ASIOFalse) {
        if (info != nullptr)
            CopyTerminated(error, info->errorMessage, sizeof info->errorMessage);
        RemoveCurrentDriver();
        return ASE_NotPresent;
    }
    if (info != nullptr) {
        char name[sizeof ASIODriverInfo::name] = {};
        m_current->getDriverName(name);
        name[sizeof name - 1] = '\0';
        info->driverVersion = m_current->getDriverVersion();
        CopyTerminated(name, info->name, sizeof info->name);
        // The driver's message is passed on after a successful init too.
        CopyTerminated(error, info->errorMessage, sizeof info->errorMessage);
    }
    return ASE_OK;
}

void AsioDriverList::SetExtraDrivers(std::function<std::vector<AsioDriverEntry>()> source)
{
    // Declared before the lock, so it is destroyed after the unlock; the old source's captured
    // objects may run code of their own, which must not happen while the mutex is held.
    std::function<std::vector<AsioDriverEntry>()> previous;  // destroyed unlocked
    std::lock_guard lock(Extras().mutex);
    previous = std::exchange(Extras().source, std::move(source));
}

}  // namespace platform::asio
