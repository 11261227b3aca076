#pragma once
// The tree's layering checked over its sources: which folder's files may include which, and
// which targets may include headers of Qt's display modules. Test thread only.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace layering {

// An include from a file under `from` of a file under `to` is allowed. See LayerRules.cpp.
struct Arrow
{
    QString from;
    QString to;
};

struct Rules
{
    QStringList layers;
    QList<Arrow> arrows;
};

// The rules of this tree.
const Rules &treeRules();

// A target as the build's wrappers declared it: core, widgets, test or fuzz.
struct Target
{
    QString name;
    QString kind;
    QStringList sources;
};

struct Tree
{
    QMap<QString, QByteArray> files; // sources by their path in the tree
    QList<Target> targets;
    QHash<QString, QString> guiHeaders; // header name -> its Qt module (QtWidgets, QtGui)
};

// One line per include that breaks a rule: "file:line: #include ...: why".
QStringList check(const Rules &rules, const Tree &tree);

// The sources under root (build folders and hidden folders left out), the targets of the
// manifest the build wrote and the header names of Qt's display modules. Throws
// std::runtime_error when anything cannot be read, is empty, or when a target's source is not
// among the files read: a short tree checked would pass for a whole one.
Tree readTree(const QString &root, const QString &manifest, const QString &guiHeaders);

} // namespace layering
