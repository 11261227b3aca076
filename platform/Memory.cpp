#include "platform/Memory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace platform {

void mergeFreedBlocksAtOnce()
{
#if defined(M_MXFAST)
    // No quick lists: a freed block that the thread's own small cache does not keep goes
    // straight to the bins, merged with its free neighbours.
    mallopt(M_MXFAST, 0);
#endif
}

} // namespace platform
