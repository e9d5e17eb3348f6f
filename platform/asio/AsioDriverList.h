#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/asio/AsioDriver.h"

namespace platform::asio {

// One driver the host kit can load.
struct AsioDriverEntry {
    std::string name;         // as listed and loaded by name
    std::string description;
    std::function<std::unique_ptr<IAsioDriver>()> make;
};

// The host kit: the list of drivers the machine offers and the one current
// driver. The list holds every ALSA hardware playback device
// ("hw:CARD=<id>,DEV=<n>", named by its card name and device) and every
// section of the machine-wide driver list file (/etc/asio/drivers.ini, or
// the file named by ASIO_DRIVER_LIST; keys "description" and "pcm"), then
// the drivers of any extra source installed with SetExtraDrivers.
class AsioDriverList {
public:
    AsioDriverList();
    ~AsioDriverList();  // releases the current driver
    AsioDriverList(const AsioDriverList&) = delete;
    AsioDriverList& operator=(const AsioDriverList&) = delete;

    int32_t Count() const;
    // The name of entry index into a buffer of size bytes; false outside the list.
    bool GetName(int32_t index, char* name, int32_t size) const;
    std::vector<std::string> Names() const;

    // Releases the current driver, then makes the listed driver of that
    // name current. False when no entry has the name or it cannot be made.
    bool LoadDriver(const std::string& name);
    // Releases the current driver.
    void RemoveCurrentDriver();
    IAsioDriver* Current() const { return m_current.get(); }
    // Hands the current driver to the caller, who releases it (outside any
    // lock its callbacks might want); no driver is current afterwards.
    std::unique_ptr<IAsioDriver> TakeCurrent() { return std::move(m_current); }

    // Initialises the current driver: ASE_OK with the record filled, or
    // ASE_NotPresent (no driver, or the driver refused; it is released).
    ASIOError InitCurrent(ASIODriverInfo* info);

    // Drivers offered in addition to the machine's (tests install capture
    // drivers here). Applies to lists made afterwards.
    static void SetExtraDrivers(std::function<std::vector<AsioDriverEntry>()> source);

private:
    std::vector<AsioDriverEntry> m_entries;
    std::unique_ptr<IAsioDriver> m_current;
};

}  // namespace platform::asio
