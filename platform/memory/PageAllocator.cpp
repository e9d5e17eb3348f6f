/*
 * Hands out whole-page blocks, trying a spare mapping of the same size before asking mmap for a
 * new one. A registry behind one mutex records live blocks with their mapping sizes, and spare
 * blocks filed by size. AllocatePages takes a spare or fresh block and enters it as live;
 * FreePages strikes it off and stores it as spare, or unmaps it when the store refuses.
 */
#include "platform/memory/PageAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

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
        // Lookup and removal share one lock, so of two threads freeing the same block only one
        // gets its size.
        std::lock_guard lock(m_mutex);
        const auto it = m_blocks.find(block);
        if (it == m_blocks.end())
            return 0;
        const std::size_t bytes = it->second;
        m_blocks.erase(it);
        return bytes;
    }

    // Keeps a freed mapping for reuse (blocks of one size come and go all
    // the time while audio plays); false when the spare store is full.
    bool PutSpare(void* block, std::size_t bytes) noexcept
    {
        if (bytes > kMaxSpareBlock)
            return false;
        std::lock_guard lock(m_mutex);
        if (m_spareBytes + bytes > kMaxSpareBytes)
            return false;
        try {
            m_spare[bytes].push_back(block);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Counted only after the push succeeded, so the total matches what the lists hold.
        m_spareBytes += bytes;
        return true;
    }
    void* TakeSpare(std::size_t bytes) noexcept
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_spare.find(bytes);
        if (it == m_spare.end() || it->second.empty())
            return nullptr;
        void* block = it->second.back();
        it->second.pop_back();
        m_spareBytes -= bytes;
        return block;
    }

private:
    static constexpr std::size_t kMaxSpareBlock = std::size_t{1} << 20;
    static constexpr std::size_t kMaxSpareBytes = std::size_t{32} << 20;

    std::mutex m_mutex;
    std::unordered_map<void*, std::size_t> m_blocks;
    // Keyed by exact mapping size; a larger spare is not used for a smaller request.
    std::unordered_map<std::size_t, std::vector<void*>> m_spare;
    std::size_t m_spareBytes = 0;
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

void* AllocatePages(std::size_t bytes, PageFill fill) noexcept
{
    const std::size_t page = PageSize();
    // Rejects sizes that would wrap around to a small number when rounded up below.
    if (bytes == 0 || bytes > SIZE_MAX - (page - 1))
        return nullptr;
    // With 4096-byte pages, 5000 bytes become 2 pages, 8192 bytes.
    const std::size_t mapped = (bytes + page - 1) / page * page;
    void* block = Registry().TakeSpare(mapped);
    if (block != nullptr) {
        // A spare still holds its last user's data, while fresh anonymous pages are zero already.
        if (fill == PageFill::Zeroed)
            std::memset(block, 0, mapped);
    } else {
        block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (block == MAP_FAILED)
            return nullptr;
    }
    // FreePages could not find an unregistered block, so it is unmapped here.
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
    // Off the live list before it becomes a spare: otherwise another thread could take it and find
    // its address still registered.
    const std::size_t mapped = Registry().Take(block);
    if (mapped == 0)
        return false;
    if (Registry().PutSpare(block, mapped))
        return true;
    return munmap(block, mapped) == 0;
}

}  // namespace platform
