#pragma once
// The contents of one hive file and their text form. A plain value: its holder guards it.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <variant>
#include <vector>

namespace platform {

enum class RegValueType { None, String, Integer, Binary };

using RegData = std::variant<QString, qint32, QByteArray>;

RegValueType regValueType(const RegData &data);

// Keys form a tree; key and value names compare case-insensitively and keep the case they were
// first written with. The text form is that of registry export files: a "[Key\Path]" header per
// key, then one line per value: "Name"="text", "Name"=dword:0000002a, "Name"=hex:01,ff, with @
// for the unnamed value.
class RegistryData
{
public:
    using KeyPath = QStringList;

    // Empty components (leading, trailing or doubled backslashes) are dropped, so "" and "\"
    // name the hive's root. Fails for names the registry rejects: control characters and
    // unpaired surrogates.
    static std::optional<KeyPath> parseKeyPath(const QString &path);

    // Lines that cannot be read are skipped and counted, so that a hand-edited file with a slip
    // still yields everything else.
    static RegistryData fromText(const QByteArray &text);
    QByteArray toText(const QString &heading) const;
    int skippedLines() const { return m_skippedLines; }

    bool keyExists(const KeyPath &key) const;
    QStringList subKeyNames(const KeyPath &key) const;
    QStringList valueNames(const KeyPath &key) const;
    // nullptr when the key or the value is missing; valid until the next change.
    const RegData *value(const KeyPath &key, const QString &name) const;

    // Each answers whether anything changed. Setting a value creates its key and the keys above.
    bool createKey(const KeyPath &key);
    bool setValue(const KeyPath &key, const QString &name, const RegData &data);
    bool removeValue(const KeyPath &key, const QString &name);
    // Removes the key with everything below it; the root cannot be removed.
    bool removeKey(const KeyPath &key);

private:
    struct Value
    {
        QString name;
        RegData data;
    };
    struct Node
    {
        QString name;
        QList<Value> values;
        std::vector<Node> children;
    };

    const Node *find(const KeyPath &key) const;
    Node *find(const KeyPath &key);
    Node &ensure(const KeyPath &key, bool *created = nullptr);
    static void appendNode(QString &out, const Node &node, const QString &path, bool isRoot);
    bool readLine(QStringView line, Node *&section);

    Node m_root;
    int m_skippedLines = 0;
};

} // namespace platform
