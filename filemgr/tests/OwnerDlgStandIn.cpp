// Until the object browser's dialog is in this tree, the properties dialog's default picker
// links against this; the tests give the dialog their own picker.
#include "filemgr/uOwnerDlg.h"

namespace filemgr {

bool TGetOwnerDlg::Select(nwc::ConnRef, const QString &, QByteArray &, std::int32_t &ID,
                          const QByteArray &, QWidget *)
{
    ID = -1;
    return false;
}

} // namespace filemgr
