/*
 * Sets the process-wide SIGPIPE disposition to SIG_IGN, with an empty mask and no flags.
 */
#include "platform/util/BrokenPipeSignal.h"

#include <csignal>

namespace platform {

void IgnoreBrokenPipeSignal()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace platform
