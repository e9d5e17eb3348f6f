// The two exports of the DSD plug-in. The same source builds the DSF and the
// DSDIFF module; MORROW_READER names the reader class of the build.
#include <memory>
#include <new>

#include "plugins/dsd/Morrow.h"

#if defined(MORROW_DSF)
#include "plugins/dsd/FileInfoDSF.h"
using MorrowReader = morrow::CFileInfo_DSF;
#elif defined(MORROW_DFF)
#include "plugins/dsd/FileInfoDFF.h"
using MorrowReader = morrow::CFileInfo_DFF;
#else
#error "build with MORROW_DSF or MORROW_DFF"
#endif

PPI_EXPORT CPlayerPluginIF* ppi_MakeInstance()
{
    try {
        return new morrow::CMorrow(std::make_unique<MorrowReader>());
    } catch (...) {
        return nullptr;
    }
}

PPI_EXPORT void ppi_ReleaseInstance(CPlayerPluginIF* instance)
{
    delete static_cast<morrow::CMorrow*>(instance);
}
