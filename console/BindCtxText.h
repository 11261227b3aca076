#pragma once
// The text of a server's bindery context as the bindery-context dialog edits it: containers
// each followed by ';', whose order the server keeps and searches in. Reading the text, and
// writing it anew from the containers ticked in the tree so that the order already there
// survives an edit. Pure functions; any thread.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace console {

// The containers of a bindery-context text, split at ';' with the spaces around each trimmed;
// empty parts (the one after the last ';' above all) are left out.
QStringList SplitBinderyContext(const QString &Text);

// Whether two container names name the same container: compared part by part without regard
// to case, a leading '.' and the parts' type prefixes ("OU=", "O=", "C=") left out.
bool SameContainer(const QString &A, const QString &B);

// The text for the containers Ticked (in tree order) when the text was Current: the containers
// of Current still ticked first, in their order and as Current spells them, then the others
// ticked in reverse tree order; each followed by ';'.
QString BuildBinderyContext(const QString &Current, const QStringList &Ticked);

} // namespace console
