// Each plug-in module shows the player its two entry points and nothing else:
// no other defined symbol in its dynamic symbol table may be seen from
// outside (a visible or unique symbol could bind to another module's copy,
// and a unique one also keeps the module from ever being unloaded).
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/PluginModule.h"
#include "tests/support/TempDir.h"

namespace {

// The defined symbols of a module's .dynsym that another module could bind
// to: global, weak or unique binding with default or protected visibility.
std::set<std::string> VisibleDefinedSymbols(const std::vector<uint8_t>& file)
{
    std::set<std::string> names;
    auto fits = [&](uint64_t offset, uint64_t size) { return offset <= file.size() && size <= file.size() - offset; };
    if (!fits(0, sizeof(Elf64_Ehdr)) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
        file[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << "not a 64-bit ELF file";
        return names;
    }
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i) {
        const uint64_t at = eh.e_shoff + i * uint64_t{eh.e_shentsize};
        if (!fits(at, sizeof(Elf64_Shdr))) {
            ADD_FAILURE() << "section header " << i << " outside the file";
            return names;
        }
        std::memcpy(&sections[i], file.data() + at, sizeof(Elf64_Shdr));
    }
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type != SHT_DYNSYM || s.sh_link >= sections.size() || s.sh_entsize != sizeof(Elf64_Sym))
            continue;
        const Elf64_Shdr& strings = sections[s.sh_link];
        if (!fits(s.sh_offset, s.sh_size) || !fits(strings.sh_offset, strings.sh_size)) {
            ADD_FAILURE() << "symbol table outside the file";
            return names;
        }
        for (uint64_t off = 0; off + sizeof(Elf64_Sym) <= s.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + s.sh_offset + off, sizeof sym);
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            const unsigned visibility = ELF64_ST_VISIBILITY(sym.st_other);
            if (sym.st_shndx == SHN_UNDEF || sym.st_name >= strings.sh_size)
                continue;
            if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE)
                continue;
            if (visibility != STV_DEFAULT && visibility != STV_PROTECTED)
                continue;
            const char* name = reinterpret_cast<const char*>(file.data() + strings.sh_offset + sym.st_name);
            names.insert(std::string(name, strnlen(name, strings.sh_size - sym.st_name)));
        }
    }
    return names;
}

TEST(PluginExports, OnlyTheTwoEntryPointsAreVisible)
{
    const std::set<std::string> expected = {PPI_MAKE_INSTANCE_NAME, PPI_RELEASE_INSTANCE_NAME};
    for (const char* module : {"morrow-dsf.ppi", "morrow-dff.ppi", "tambel.ppi"}) {
        SCOPED_TRACE(module);
        const auto bytes = testsupport::ReadFileBytes(testsupport::PluginModule::PluginFolder() / module);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(VisibleDefinedSymbols(bytes), expected);
    }
}

}  // namespace
