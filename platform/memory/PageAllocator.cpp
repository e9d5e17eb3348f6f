#include "memory/PageAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

namespace platform {

namespace {

// The live blocks and their mapping sizes.
class BlockRegistry {
public:
    bool Add(void* block, std::size_t bytes) noexcept
    {
        std::lock_guard lock(m_mutex);
        try {
            return m_blocks.emplace(block, bytes).second;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // Forgets a block; its mapping size, or 0 when it is not a live block.
    std::size_t Take(void* block) noexcept
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_blocks.find(block);
        if (it == m_blocks.end())
            return 0;
        const std::size_t bytes = it->second;
        m_blocks.erase(it);
        return bytes;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<void*, std::size_t> m_blocks;
};

BlockRegistry& Registry()
{
    static BlockRegistry registry;
    return registry;
}

}  // namespace

std::size_t PageSize()
{
    static const std::size_t size = [] {
        const long value = sysconf(_SC_PAGESIZE);
        return value > 0 ? static_cast<std::size_t>(value) : std::size_t{4096};
    }();
    return size;
}

void* AllocatePages(std::size_t bytes) noexcept
{
    const std::size_t page = PageSize();
    if (bytes == 0 || bytes > SIZE_MAX - (page - 1))
        return nullptr;
    const std::size_t mapped = (bytes + page - 1) / page * page;
    void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    if (!Registry().Add(block, mapped)) {
        munmap(block, mapped);
        return nullptr;
    }
    return block;
}

bool FreePages(void* block) noexcept
{
    if (block == nullptr)
        return false;
    const std::size_t mapped = Registry().Take(block);
    if (mapped == 0)
        return false;
    return munmap(block, mapped) == 0;
}

}  // namespace platform
