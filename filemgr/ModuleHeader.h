#pragma once
// The header of a loadable module as the viewer shows it: the module's name, an empty line,
// its description, its version line "Version %d.%.2d%s (%s)" and its copyright, each found
// where the header keeps it. Every read is checked against the file; a read that fails, or a
// version date that does not exist, ends the lines where they are. Any thread.

#include "filemgr/ViewerSource.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

namespace filemgr {

struct TModuleHeaderInfo
{
    bool IsModule = false; // the file starts with the module signature
    QStringList Lines;
    bool Complete = false; // every step read what it looked for or found its token absent
};

class TModuleHeader
{
public:
    // How far each token is looked for from where the previous step ended.
    static constexpr int SearchWindow = 56;

    // Locale gives the version line's date format. The module's name is shown once, whatever
    // the file is called.
    static TModuleHeaderInfo Read(TViewerSource &Source, const QLocale &Locale = QLocale());
    // The revision as the version line shows it: blank for 0, "A" for 1, "B" for 2, ... "Z" for
    // 26, and the number beyond.
    static QString RevisionText(std::uint32_t Revision);
    // Finds Token (compared in capitals) within Window bytes of the reader's position: true
    // with the position just behind it, or false with the position where it was.
    static bool FindToken(TSourceReader &In, const QByteArray &Token, int Window = SearchWindow);
};

} // namespace filemgr
