// uninstall [--yes] <product name>: removes what the install of the product put on this computer,
// as its uninstall log names it. The product name is the rest of the command line, as the log's
// "UninstallString" gives it. Asks before it starts unless --yes is given; lists what it could
// not remove. Exit status: 0 all removed, 1 something stayed, 2 nothing to do or a wrong call.
#include "setup/uninstall/Uninstaller.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList words = app.arguments().mid(1);
    const bool yes = words.removeAll(QStringLiteral("--yes")) > 0;
    const QString product = words.join(u' ');
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (product.trimmed().isEmpty()) {
        err << "Usage: uninstall [--yes] <product name>\n";
        return 2;
    }
    const setup::TUninstallPlan plan = setup::ReadUninstallPlan(product);
    if (!plan.Found) {
        err << "There is no record of an install of \"" << product << "\" on this computer.\n";
        return 2;
    }
    const QString shown = plan.DisplayName.isEmpty() ? product.trimmed() : plan.DisplayName;
    if (!yes) {
        out << "Remove " << shown << " (" << plan.Files.size() + plan.Servers.size() << " files, "
            << plan.Records.size() << " registry keys) from this computer? [y/N] " << Qt::flush;
        QTextStream in(stdin);
        const QString answer = in.readLine().trimmed().toLower();
        if (answer != u"y" && answer != u"yes") {
            out << "Nothing was removed.\n";
            return 2;
        }
    }
    const setup::TUninstallReport report = setup::RunUninstall(product, plan);
    if (report.Complete()) {
        out << shown << " was removed (" << report.Removed.size() << " items).\n";
        return 0;
    }
    err << "These could not be removed:\n";
    for (const QString &line : report.Failed)
        err << "  " << line << '\n';
    err << "The uninstall record stays: run the uninstall again once they can go.\n";
    return 1;
}
