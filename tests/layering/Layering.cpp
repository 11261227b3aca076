/*
 * Reads a source tree from disk and reports the includes that break its layering. readTree gathers
 * the sources, the build's targets and a table of Qt display headers into one Tree; check then
 * works on that Tree alone, without touching the disk, so a test can hand it one made in memory.
 * For an include, check resolves the written name to a file of the tree, finds the layer of both
 * ends and looks for an arrow between them. A second rule keeps the sources of core targets from
 * including a widgets target's file or a display header.
 */
#include "tests/layering/Layering.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <stdexcept>

namespace layering {

namespace {

// "nw/tests/X.cpp", "lab/tests/X.cpp", "tests/layering/X.cpp": where its tests folder starts.
qsizetype testsFolderAt(const QString &path)
{
    // 0 stands for the tree's own tests folder, which has no module in front of it; allowed()
    // tells it from a module's tests by that.
    if (path.startsWith(QLatin1String("tests/")))
        return 0;
    const qsizetype at = path.indexOf(QLatin1String("/tests/"));
    // Steps past the slash: "nw/tests/X.cpp" matches at 2 and answers 3, so left(3) gives the
    // module as "nw/", with the slash that layer names end in.
    return at < 0 ? -1 : at + 1;
}

// The longest matching prefix wins, whatever the order of the table: "lab/db/Store.cpp" matches
// "lab/" and "lab/db/" and belongs to "lab/db/". The slash at the end of a layer keeps
// "nwclient/Client.h" out of "nw/". An empty answer means no layer.
QString layerOf(const Rules &rules, const QString &path)
{
    QString best;
    for (const QString &layer : rules.layers)
        if (path.startsWith(layer) && layer.size() > best.size())
            best = layer;
    return best;
}

bool arrowFrom(const QString &from, const QString &path)
{
    if (from == QLatin1String("*/tests/"))
        return testsFolderAt(path) >= 0;
    return path.startsWith(from);
}

bool allowed(const Rules &rules, const QString &from, const QString &to)
{
    const QString layer = layerOf(rules, from);
    // Both ends must have the very same layer. "lab/" and "lab/db/" are two layers, so an include
    // between them needs an arrow although one folder holds the other.
    if (!layer.isEmpty() && layer == layerOf(rules, to))
        return true;
    for (const Arrow &arrow : rules.arrows)
        if (arrowFrom(arrow.from, from) &&
            (arrow.to == QLatin1String("*") || to.startsWith(arrow.to)))
            return true;
    const qsizetype tests = testsFolderAt(from);
    if (tests > 0) {
        // A module's tests see the module as its own files do, and the module itself.
        const QString module = from.left(tests);
        // The module is passed on as if it were the including file. For
        // "nw/widgets/tests/BoxTests.cpp" that is "nw/widgets/", which has layer "nw/" and the
        // arrows of "nw/". The text before the first tests folder holds no further one, so the
        // recursion ends after one step.
        return to.startsWith(module) || allowed(rules, module, to);
    }
    return false;
}

struct Include
{
    QString written; // as it stands between the brackets or quotes
    bool quoted = false;
    int line = 0;
};

// Works line by line without preprocessing: an include under an inactive #if counts too, one
// behind // does not, and an include that names a macro is passed over.
QList<Include> includesOf(const QByteArray &text)
{
    static const QRegularExpression directive(
        QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    QList<Include> includes;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].trimmed().startsWith('#'))
            continue;
        const QRegularExpressionMatch m = directive.match(QString::fromUtf8(lines[i]));
        if (m.hasMatch())
            includes.append({m.captured(2), m.captured(1) == QLatin1String("\""), i + 1});
    }
    return includes;
}

// The tree's file an include names, or nothing for a header from outside the tree. Quoted
// names are looked up beside the including file first; every name from the tree's root, which
// every target has on its include path.
QString resolve(const Tree &tree, const QString &file, const Include &include)
{
    QStringList candidates;
    if (include.quoted)
        candidates.append(QFileInfo(file).path() + QLatin1Char('/') + include.written);
    candidates.append(include.written);
    for (const QString &candidate : candidates) {
        // Folds the dots so that the name can equal a key of the tree: "../server/Servers.h" in
        // lab/db/Store.cpp becomes "lab/server/Servers.h".
        const QString path = QDir::cleanPath(candidate);
        if (!path.startsWith(QLatin1String("../")) && tree.files.contains(path))
            return path;
    }
    return {};
}

// A bare name such as <QWidget> is looked up by itself. With a folder, as in <QtGui/QColor>, the
// folder alone decides, so a header the table does not list is still caught by its module. Empty
// means no display header.
QString guiModuleOf(const Tree &tree, const QString &header)
{
    const qsizetype slash = header.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return tree.guiHeaders.value(header);
    const QString module = header.left(slash);
    for (auto it = tree.guiHeaders.cbegin(); it != tree.guiHeaders.cend(); ++it)
        if (it.value() == module)
            return module;
    return {};
}

} // namespace

QStringList check(const Rules &rules, const Tree &tree)
{
    // From source path to declaring target, for the second rule. The pointers lead into
    // tree.targets, which stays unchanged during the check. Targets of other kinds are left out,
    // so their sources answer to the arrows only.
    QHash<QString, const Target *> core;
    QHash<QString, const Target *> widgets;
    for (const Target &target : tree.targets)
        for (const QString &source : target.sources) {
            if (target.kind == QLatin1String("core"))
                core.insert(source, &target);
            else if (target.kind == QLatin1String("widgets"))
                widgets.insert(source, &target);
        }

    QStringList problems;
    for (auto file = tree.files.cbegin(); file != tree.files.cend(); ++file) {
        const QString &from = file.key();
        if (layerOf(rules, from).isEmpty()) {
            problems.append(QStringLiteral("%1: lies in no layer of the rule table").arg(from));
            continue;
        }
        const Target *coreTarget = core.value(from);
        for (const Include &include : includesOf(file.value())) {
            const QString where =
                QStringLiteral("%1:%2: #include %3: ")
                    .arg(from)
                    .arg(include.line)
                    .arg(include.quoted ? QLatin1Char('"') + include.written + QLatin1Char('"')
                                        : QLatin1Char('<') + include.written + QLatin1Char('>'));
            const QString to = resolve(tree, from, include);
            // Not a file of the tree, so no arrow can apply; what remains to ask is whether a core
            // source names a display header.
            if (to.isEmpty()) {
                const QString module = guiModuleOf(tree, include.written);
                if (coreTarget && !module.isEmpty())
                    problems.append(
                        where +
                        QStringLiteral("core target %1 -> %2").arg(coreTarget->name, module));
                continue;
            }
            // Asked before allowed(), because an arrow to "*" would let a file outside the layers
            // through. The chain reports at most one problem for an include.
            if (layerOf(rules, to).isEmpty())
                problems.append(where +
                                QStringLiteral("%1 lies in no layer of the rule table").arg(to));
            else if (!allowed(rules, from, to))
                problems.append(where + QStringLiteral("no arrow %1 -> %2")
                                            .arg(layerOf(rules, from), layerOf(rules, to)));
            else if (const Target *w = widgets.value(to); coreTarget && w)
                problems.append(where + QStringLiteral("core target %1 -> widgets target %2")
                                            .arg(coreTarget->name, w->name));
        }
    }
    return problems;
}

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    return file.readAll();
}

// Decides both what is read and what readTree demands of a manifest, so a target may list files
// with other suffixes without failing there.
bool isSource(const QString &name)
{
    static const QStringList suffixes{QStringLiteral(".h"), QStringLiteral(".hpp"),
                                      QStringLiteral(".cpp"), QStringLiteral(".cc"),
                                      QStringLiteral(".cxx")};
    for (const QString &suffix : suffixes)
        if (name.endsWith(suffix))
            return true;
    return false;
}

void readFolder(const QDir &root, const QString &folder, QMap<QString, QByteArray> &files)
{
    const QDir dir(root.filePath(folder));
    if (!dir.isReadable())
        throw std::runtime_error("cannot list " + dir.path().toStdString());
    // A build folder holds generated and copied sources that belong to no layer.
    if (!folder.isEmpty() && dir.exists(QStringLiteral("CMakeCache.txt")))
        return;
    // Hidden entries stay out because QDir::Hidden is not asked for. Links are skipped, so a link
    // to a parent folder cannot make the recursion endless.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString path = root.relativeFilePath(entry.filePath());
        if (entry.isDir())
            readFolder(root, path, files);
        else if (isSource(entry.fileName()))
            files.insert(path, readAll(entry.filePath()));
    }
}

} // namespace

Tree readTree(const QString &root, const QString &manifest, const QString &guiHeaders)
{
    Tree tree;
    readFolder(QDir(root), QString(), tree.files);

    for (const QByteArray &line : readAll(manifest).split('\n')) {
        // The newline at the end of the manifest leaves an empty last piece.
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4)
            throw std::runtime_error("malformed manifest line: " + line.toStdString());
        // The fields are kind, name, one not used here, and the sources with semicolons between
        // them. Target takes the name first, hence fields[1] before fields[0].
        Target target{QString::fromUtf8(fields[1]), QString::fromUtf8(fields[0]),
                      QString::fromUtf8(fields[3]).split(QLatin1Char(';'), Qt::SkipEmptyParts)};
        for (const QString &source : target.sources)
            if (isSource(source) && !tree.files.contains(source))
                throw std::runtime_error("source " + source.toStdString() + " of " +
                                         target.name.toStdString() + " was not read");
        tree.targets.append(target);
    }
    if (tree.targets.isEmpty())
        throw std::runtime_error("the manifest names no targets");

    for (const QByteArray &line : readAll(guiHeaders).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // A line holds the module, then the header; the map is keyed the other way round. Lines of
        // another shape are passed over, and the test below catches a table that came out without
        // its known names.
        if (fields.size() == 2)
            tree.guiHeaders.insert(QString::fromUtf8(fields[1]), QString::fromUtf8(fields[0]));
    }
    // With an empty table guiModuleOf would find nothing and core targets would pass unchecked, so
    // one well-known header of each module has to be there.
    if (tree.guiHeaders.value(QStringLiteral("QWidget")) != QLatin1String("QtWidgets") ||
        tree.guiHeaders.value(QStringLiteral("QColor")) != QLatin1String("QtGui"))
        throw std::runtime_error("the header names of Qt Widgets and Qt Gui are missing");
    return tree;
}

} // namespace layering
