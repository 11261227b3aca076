/*
 * Resets search criteria so no test is active.
 */
#include "nw/uSearchCtrl.h"

namespace nw {

void InitSearchCtrl(TSearchCtrl &ctrl)
{
    ctrl = TSearchCtrl{};
    // Must follow the reset, whose zeros select real tests.
    ctrl.IdKind = NoIdTest;
    ctrl.SizeRel = NoSizeTest;
    ctrl.DateKind = NoDateTest;
}

} // namespace nw
