#pragma once
// The drop-down list of the servers the workstation is attached to, and the single source of
// the current server: every read of the current connection checks that it is still
// authenticated and rebuilds the list when it is not. Choosing a server makes sure that one
// drive letter maps to its SYS: volume, unless HKEY_LOCAL_MACHINE
// "Software\Orvek\Nodewarden\3.0" "NOMAP" is "1". Main thread only (it asks the user).

#include "nw/UConn.h"
#include "nw/widgets/ComboBox98.h"

#include <QtCore/QStringList>

namespace nw {

// Drives D: to Z: as the workstation numbers them (1 = A:).
constexpr int FirstServerDrive = 4;
constexpr int LastServerDrive = 26;
inline QChar DriveLetter(int Number)
{
    return QChar(char16_t(u'@' + Number));
}

// The first drive D: to Z: mapped to the server of Ref; a null character when none is.
QChar ServerDriveOf(nwc::ConnRef Ref);

class TNWConnRefBox : public TOrvekComboBox
{
    Q_OBJECT
public:
    explicit TNWConnRefBox(QWidget *parent = nullptr);

    // The attached servers, one item each; the selection is left as the rescan leaves it.
    void FillConnections();
    // Fills the list, asking the user to log in (or to give up) while it stays empty; nothing
    // is selected afterwards.
    void EnsureConnections();
    virtual void ResetServers();
    // The item of the client's primary connection; 0 when there is none or it is not listed.
    int GetPrimaryIndex();

    // The current connection, checked to be authenticated; 0 while the box is disabled (or
    // when the user gave up and the program goes).
    nwc::ConnRef GetConnRef();
    // The drive that maps to the selected server; a null character when none does, so that
    // callers fall back to UNC paths instead of guessing a letter.
    QChar GetServerDrive();
    bool HasServer(const QString &Name) const;
    // The selected server's number for this workstation's connection; -1 with none selected.
    std::int32_t GetConnNumber() const;
    // Upper-case tree names of the NDS connections, each once.
    void GetTreeNames(QStringList &Strings) const;
    // Selects the item and applies it as a choice of the user would.
    void SelectIndex(int Index);

    bool NoMapping() const { return FNoMapping; }
    // The drive this box mapped (1 = A:), 0 for none.
    int OwnDrive() const { return FOwnDrive; }
    // The record behind an item; nullptr for none.
    const nwc::ClientConnInfo *Record(int Index) const;

Q_SIGNALS:
    // The selected connection was found unauthenticated, before the user is told.
    void ConnectionBroken();
    // A selection was applied (its drive work done); the last step of every change.
    void Change();

private:
    void ApplySelection(int Index);
    void MapServerDrive(nwc::ConnRef Ref);

    TConnInfoList FRecords;         // item i shows record i
    std::int64_t FSelectedRef = -1; // -1 until the first selection, 0 for none
    int FSelectedIndex = -1;
    int FOwnDrive = 0;
    bool FNoMapping = false;
    bool FFilling = false; // items change without being a choice
};

} // namespace nw
