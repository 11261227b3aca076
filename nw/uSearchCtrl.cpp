#include "nw/uSearchCtrl.h"

namespace nw {

void InitSearchCtrl(TSearchCtrl &ctrl)
{
    ctrl = TSearchCtrl{};
    ctrl.SizeRel = NoSizeTest;
    ctrl.DateKind = NoDateTest;
}

} // namespace nw
