#pragma once
// The contents of one hive file and their text form. A plain value: its holder guards it.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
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

    // The registry's own limits, in UTF-16 units: a key name, the number of keys in a path and
    // the path's length with single backslashes between the names.
    static constexpr qsizetype kMaxKeyNameLength = 255;
    static constexpr qsizetype kMaxKeyDepth = 512;
    static constexpr qsizetype kMaxKeyPathLength = 32767;

    RegistryData() = default;
    // Move-only: nothing needs a second copy of a hive.
    RegistryData(RegistryData &&) = default;
    RegistryData &operator=(RegistryData &&) = default;
    RegistryData(const RegistryData &) = delete;
    RegistryData &operator=(const RegistryData &) = delete;

    // Empty components (leading, trailing or doubled backslashes) are dropped, so "" and "\"
    // name the hive's root. Fails for paths the registry rejects: control characters, unpaired
    // surrogates, and paths beyond its limits.
    static std::optional<KeyPath> parseKeyPath(QStringView path);

    // Lines that cannot be read are skipped and counted, so that a hand-edited file with a slip
    // still yields everything else. A key beyond the limits is dropped with its values and
    // counted apart: no program could have written it, so the file was damaged or made to harm.
    static RegistryData fromText(const QByteArray &text);
    QByteArray toText(const QString &heading) const;
    int skippedLines() const { return m_skippedLines; }
    int droppedKeys() const { return m_droppedKeys; }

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
    // Positions in a list of named items by case-folded name, kept only once the list is long:
    // a file can hold any number of keys or values side by side, and a search through them all
    // for each one read would cost the square of their number.
    class NameIndex
    {
    public:
        // -1 when missing.
        template <typename List> qsizetype find(const List &list, QStringView name) const;
        template <typename List> void appended(const List &list);
        template <typename List> void rebuild(const List &list);

    private:
        QHash<QString, qsizetype> m_positions;
    };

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
        NameIndex valueIndex;
        NameIndex childIndex;
    };

    // Where the lines of values go: a key, nowhere because the header was unreadable (so they
    // are skipped too), or nowhere because the key was dropped (so they go with it).
    struct Section
    {
        Node *node = nullptr;
        bool dropped = false;
    };

    const Node *find(const KeyPath &key) const;
    Node *find(const KeyPath &key);
    // Parts is a KeyPath or the parts of a path already checked.
    template <typename Parts> Node &ensure(const Parts &parts, bool *created = nullptr);
    // Answers whether anything changed.
    static bool putValue(Node &node, const QString &name, RegData &&data);
    bool readLine(QStringView line, Section &section);

    Node m_root;
    int m_skippedLines = 0;
    int m_droppedKeys = 0;
};

} // namespace platform
