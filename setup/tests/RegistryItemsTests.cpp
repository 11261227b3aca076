// Registry items, the kit's registry access and value routines, the run-once entries and the
// item's record in the uninstall log, all against the suite's own registry store.
#include "platform/Registry.h"
#include "setup/InstallEngine.h"
#include "setup/InstallTree.h"
#include "setup/KitExceptions.h"
#include "setup/PathSpecifier.h"
#include "setup/PathVariables.h"
#include "setup/RegistryItems.h"

#include <QtCore/QFile>
#include <QtCore/QObject>
#include <gtest/gtest.h>
#include <optional>

namespace setup {
namespace {

using platform::Hive;
using platform::RegKey;
using platform::RegValueType;

// Key of the uninstall log in these tests. The items' records go below it, under RegistryKeys.
const QString kLog =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Prod");

class SetupRegistry : public ::testing::Test
{
protected:
    // Deletes the files behind both hives so that a test begins with an empty store. Tests that
    // run through a table also call it between rows, to keep one row's values out of the next.
    void SetUp() override
    {
        for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine})
            QFile::remove(platform::hiveFilePath(hive));
    }
    // The write check is static and would outlive the test that set it. Resetting it here also
    // covers a test that ended early on a failed assertion.
    void TearDown() override { TTrvlRegistry::SetWriteAccess({}); }

    // The default text lets a failed comparison show that a value is absent, which an empty string
    // would not.
    QString Machine(const QString &key, const QString &name) const
    {
        return RegKey(Hive::LocalMachine, key).readString(name, QStringLiteral("<missing>"));
    }
};

TEST(SetupPathVariable, ExpandsPercentP)
{
    const QString path = QStringLiteral("/opt/App");
    // The marker is replaced in either case, a doubled percent sign gives one, and a percent sign
    // before another letter or at the end is dropped. In "%%p" the first two characters are used
    // up as a pair, so the p that follows stays plain text and the result is "%p".
    const struct
    {
        const char *text;
        QString expected;
    } cases[] = {
        {"%p", path},
        {"%P\\bin", path + QStringLiteral("\\bin")},
        {"100%%", QStringLiteral("100%")},
        {"%x%y", QStringLiteral("xy")},
        {"end%", QStringLiteral("end")},
        {"%%p", QStringLiteral("%p")},
        {"", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandPathVariable(QString::fromUtf8(c.text), path), c.expected) << c.text;
}

TEST_F(SetupRegistry, KeyPathOfEachKind)
{
    QObject form;
    // Engine and item share the same owner, and the item takes company, product and version from
    // the engine's information.
    auto *engine = new TInstall(&form);
    engine->Information.CompanyName = QStringLiteral("C");
    engine->Information.ProductName = QStringLiteral("P");
    engine->Information.Version = QStringLiteral("3.0");
    auto *item = new TInstallRegistry(&form);
    // The separator at the end is dropped from the key path, while the one at the start stays.
    item->SetKey(QStringLiteral("\\SOFTWARE\\Mine\\"));
    EXPECT_EQ(item->GetKeyPath(), QStringLiteral("\\SOFTWARE\\Mine"));

    // Each kind goes one level deeper than the one before: company, then product, then version.
    const struct
    {
        TKeySpecifier kind;
        QString path;
    } cases[] = {
        {ksCompanyName, QStringLiteral("\\SOFTWARE\\C")},
        {ksProductName, QStringLiteral("\\SOFTWARE\\C\\P")},
        {ksVersion, QStringLiteral("\\SOFTWARE\\C\\P\\3.0")},
    };
    for (const auto &c : cases) {
        // Set to another root before each row, so that the check below proves that choosing a kind
        // moves the item to the machine's root.
        item->RootKey = hkCurrentUser;
        item->SetKeySpecifierType(c.kind);
        EXPECT_EQ(item->GetKeyPath(), c.path);
        EXPECT_EQ(item->RootKey, hkLocalMachine);
        // While the path is derived from the product, a key set by hand is ignored and Key stays
        // empty.
        item->SetKey(QStringLiteral("\\Dropped"));
        EXPECT_TRUE(item->Key().isEmpty());
    }

    // The loop left the item on ksVersion, so this value is written below the version's key.
    item->Entries().Add()->SetInteger(7);
    item->Entries().Items(0)->Ident = QStringLiteral("Seven");
    item->Process();
    // Read back in lower case and without the leading separator, as key names match in any case
    // and both forms reach the same key.
    EXPECT_EQ(RegKey(Hive::LocalMachine, QStringLiteral("software\\c\\p\\3.0"))
                  .readInteger(QStringLiteral("Seven")),
              7);

    // The item must not go on depending on an engine that is gone: it falls back to an absolute
    // key.
    delete engine;
    EXPECT_EQ(item->KeySpecifierType(), ksAbsolute);
    // Without an owner the item has no engine to take the version from, so asking for that kind
    // raises.
    TInstallRegistry lone(nullptr);
    EXPECT_THROW(lone.SetKeySpecifierType(ksVersion), IEInstallRegistry);
}

TEST_F(SetupRegistry, PercentPOfAGroupGivesItsFolderWithoutSeparator)
{
    QObject form;
    auto *root = new TPathSpecifier(&form);
    // The base folder is supplied by the handler, so the result does not depend on the machine the
    // test runs on.
    root->OnGetPath = [](TInstallContainer *, QString &path) { path = QStringLiteral("/opt"); };
    auto *group = new TInstallGroup(&form);
    group->SetDestDirType(root);
    // The separators around the name must not show in the result: "/opt" and "\App\" give
    // "/opt/App".
    group->SetDestDir(QStringLiteral("\\App\\"));
    auto *item = new TInstallRegistry(&form);
    item->SetKey(QStringLiteral("\\SOFTWARE\\Mine"));
    TRegistryEntry *entry = item->Entries().Add();
    entry->Ident = QStringLiteral("Path");
    // Assigning a path source gives the entry the text "%p" by itself. The marker is replaced only
    // when the item is processed, so the entry still shows it before that.
    entry->SetPathSpecifier(group->PathSpecifier());
    EXPECT_EQ(entry->Text(), QStringLiteral("%p"));

    item->Process();
    EXPECT_EQ(Machine(QStringLiteral("SOFTWARE\\Mine"), QStringLiteral("Path")),
              QStringLiteral("/opt/App"));
}

TEST_F(SetupRegistry, SetAsTextByType)
{
    // Booleans take true or false in any case but no surrounding blanks, while a blank integer
    // counts as 0. A row without a message only requires that something is raised.
    const struct
    {
        TRegistryEntryType type;
        const char *text;
        std::optional<qint32> dword; // nullopt: raises
        const char *message;
    } cases[] = {
        {retBoolean, "true", 1, nullptr},
        {retBoolean, "FALSE", 0, nullptr},
        {retBoolean, "yes", std::nullopt, "yes is not a valid boolean value. Use True or False"},
        {retBoolean, " True", std::nullopt, nullptr},
        {retInteger, "  ", 0, nullptr},
        {retInteger, "-42", -42, nullptr},
        {retInteger, "4x", std::nullopt, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QObject form;
        auto *item = new TInstallRegistry(&form);
        item->SetKey(QStringLiteral("\\SOFTWARE\\Typed"));
        TRegistryEntry *entry = item->Entries().Add();
        entry->Ident = QStringLiteral("V");
        // The type must be set before the text, because SetAsText reads the text according to it.
        entry->EntryType = c.type;
        if (!c.dword) {
            try {
                entry->SetAsText(QString::fromUtf8(c.text));
                // Reached only when SetAsText returned normally, so a bad text that is accepted
                // counts as a failure.
                ADD_FAILURE() << "no exception";
            } catch (const nw::Exception &e) {
                if (c.message) {
                    EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
                }
            }
            continue;
        }
        entry->SetAsText(QString::fromUtf8(c.text));
        item->Process();
        const RegKey key(Hive::LocalMachine, QStringLiteral("SOFTWARE\\Typed"));
        // Both types are stored as integers, so a boolean true comes back as 1.
        EXPECT_EQ(key.valueType(QStringLiteral("V")), RegValueType::Integer);
        // No row expects the default 99, so a value that was never written cannot pass for 0.
        EXPECT_EQ(key.readInteger(QStringLiteral("V"), 99), *c.dword);
    }
}

// An item of three values whose handler may keep some from being written.
struct TItem
{
    // The form owns the item, so Item stays valid until the form is destroyed, even after this
    // struct has gone out of scope.
    TItem(QObject *form, const QString &key, const QStringList &skipped)
    {
        Item = new TInstallRegistry(form);
        // The item writes to the user's root while the log lies in the machine's, so the log has
        // to record the root.
        Item->RootKey = hkCurrentUser;
        Item->SetKey(key);
        for (const char *name : {"A", "B", "C"}) {
            TRegistryEntry *entry = Item->Entries().Add();
            entry->Ident = QString::fromUtf8(name);
            entry->SetText(QStringLiteral("text ") + entry->Ident);
        }
        // The list is captured by value because the handler runs long after the constructor's
        // reference has ended.
        Item->OnBeforeWriteEntry = [skipped](TCustomInstallRegistry *, TRegistryEntry *entry,
                                             bool &proceed) {
            proceed = !skipped.contains(entry->Ident);
        };
    }
    TInstallRegistry *Item;
};

TEST_F(SetupRegistry, UninstallLogRecordsWhatWasWritten)
{
    // Each inner list of skipped names stands for one item, and Entries is the running count of
    // records, stored as text. In the second row it is 12, so the new record becomes RegistryKey13
    // and the count 13. An item with nothing written leaves no record and does not raise the
    // count.
    const struct
    {
        const char *name;
        QString entriesBefore; // empty: none
        QList<QStringList> skipped;
        QString entriesAfter;
        QList<QStringList> logged; // per RegistryKey<n> from the first new one
    } cases[] = {
        {"two items",
         QString(),
         {{}, {QStringLiteral("A")}},
         QStringLiteral("2"),
         {{"A", "B", "C"}, {"B", "C"}}},
        {"appends",
         QStringLiteral("12"),
         {{QStringLiteral("C")}},
         QStringLiteral("13"),
         {{"A", "B"}}},
        {"all skipped",
         QStringLiteral("4"),
         {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
         QStringLiteral("4"),
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the store again, since records from the previous row would shift the numbering.
        SetUp();
        QObject form;
        // An empty text converts to 0, so numbering starts at 1 when there is no count yet; "12"
        // gives 13.
        const int first = c.entriesBefore.toInt() + 1;
        if (!c.entriesBefore.isEmpty())
            WriteRegString(hkLocalMachine, kLog + QStringLiteral("\\RegistryKeys"),
                           QStringLiteral("Entries"), c.entriesBefore);
        for (int i = 0; i < c.skipped.size(); ++i) {
            TItem item(&form, QStringLiteral("\\Software\\Item%1\\").arg(i), c.skipped.at(i));
            // Installing comes first, because the log lists the values that were really written
            // and not those the item holds.
            item.Item->InstallContents();
            item.Item->WriteUninstallLog(kLog);
        }
        EXPECT_EQ(Machine(kLog + QStringLiteral("\\RegistryKeys"), QStringLiteral("Entries")),
                  c.entriesAfter);
        // The same index picks the record and the item, so a row that skips a whole item ahead of
        // a written one would not fit this loop.
        for (int i = 0; i < c.logged.size(); ++i) {
            const QString key =
                kLog + QStringLiteral("\\RegistryKeys\\RegistryKey%1").arg(first + i);
            EXPECT_EQ(Machine(key, QStringLiteral("Key")),
                      QStringLiteral("\\Software\\Item%1").arg(i));
            const RegKey itemKey(Hive::LocalMachine, key);
            EXPECT_EQ(itemKey.valueType(QStringLiteral("Root")), RegValueType::Integer);
            // The root is recorded as the number of its enumerator, so renumbering TRootKeys would
            // change what existing logs mean.
            EXPECT_EQ(itemKey.readInteger(QStringLiteral("Root")), int(hkCurrentUser));
            // Written as "...\Entries\": one key, named without the separator.
            EXPECT_EQ(itemKey.subKeyNames(), QStringList{QStringLiteral("Entries")});
            const RegKey values = itemKey.subKey(QStringLiteral("Entries"));
            EXPECT_EQ(values.valueNames(), c.logged.at(i));
            for (const QString &name : c.logged.at(i)) {
                EXPECT_EQ(values.readString(name), QStringLiteral("text ") + name);
                // The value must stand in the item's own key as well as in the log, with the same
                // text.
                EXPECT_EQ(RegKey(Hive::CurrentUser, QStringLiteral("Software\\Item%1").arg(i))
                              .readString(name),
                          QStringLiteral("text ") + name);
            }
        }
        // No record may follow the last expected one: with two items logged from 1, RegistryKey3
        // must not exist, and when all is skipped after 4, RegistryKey5 must not.
        EXPECT_FALSE(
            RegKey(Hive::LocalMachine,
                   kLog +
                       QStringLiteral("\\RegistryKeys\\RegistryKey%1").arg(first + c.logged.size()))
                .exists());
    }
}

TEST_F(SetupRegistry, WriteRunOnceTakesTheFirstFreeName)
{
    // The plain name is tried first, then numbers from 1 upwards. "x1" in lower case still blocks
    // X1, so X2 is next, while a taken X1 does not matter as long as X is free. Without the unique
    // flag the old value is overwritten.
    const struct
    {
        QStringList existing;
        bool unique;
        QString written;
    } cases[] = {
        {{}, true, QStringLiteral("X")},
        {{QStringLiteral("X")}, true, QStringLiteral("X1")},
        {{QStringLiteral("X"), QStringLiteral("x1")}, true, QStringLiteral("X2")},
        {{QStringLiteral("X1")}, true, QStringLiteral("X")},
        {{QStringLiteral("X")}, false, QStringLiteral("X")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.existing.join(u',').toStdString() + (c.unique ? " unique" : ""));
        SetUp();
        // This key object stays open across the call and is read afterwards, so it must see what
        // WriteRunOnce stores.
        RegKey runOnce(Hive::LocalMachine, RunOnceKey(), RegKey::Create);
        for (const QString &name : c.existing)
            ASSERT_TRUE(runOnce.writeString(name, QStringLiteral("old")));
        ASSERT_TRUE(WriteRunOnce(QStringLiteral("X"), QStringLiteral("new"), c.unique));
        EXPECT_EQ(runOnce.readString(c.written), QStringLiteral("new"));
        // A unique name adds a value and an overwrite does not. The row without the flag therefore
        // needs X among its existing names.
        EXPECT_EQ(runOnce.valueNames().size(), c.existing.size() + (c.unique ? 1 : 0));
    }
}

TEST_F(SetupRegistry, DeleteRegKeyTree)
{
    const QString base = QStringLiteral("\\Software\\Tree");
    // The keys branch at two levels and reach four deep, so the deletion has to go down through
    // subkeys that have subkeys of their own.
    for (const char *key : {"A\\B\\C\\D", "A\\B2", "A\\B\\C2"})
        WriteRegString(hkCurrentUser, base + u'\\' + QString::fromUtf8(key), QStringLiteral("v"),
                       QStringLiteral("x"));
    WriteRegString(hkCurrentUser, base + QStringLiteral("\\Kept"), QStringLiteral("v"),
                   QStringLiteral("x"));

    // Deleting a key that does not exist must pass quietly; an exception here would fail the test.
    DeleteRegKeyTree(hkCurrentUser, base + QStringLiteral("\\Missing"));
    // The lower-case name must find the key written as A.
    DeleteRegKeyTree(hkCurrentUser, base + QStringLiteral("\\a"));
    EXPECT_EQ(RegKey(Hive::CurrentUser, base).subKeyNames(), QStringList{QStringLiteral("Kept")});
}

// A user who may not change the machine's store still reads it; only writes fail, with the
// kit's texts.
TEST_F(SetupRegistry, ReadOnlyStoreIsReadAndRefusesWrites)
{
    const QString key = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
    // The values have to be written before the write check is set, as it refuses this hive
    // afterwards.
    WriteRegString(hkLocalMachine, key, QStringLiteral("ProgramFilesDir"), QStringLiteral("/opt"));
    WriteRegInteger(hkLocalMachine, key, QStringLiteral("Count"), 5);
    // The check is asked per hive and refuses only the machine's. TearDown removes it.
    TTrvlRegistry::SetWriteAccess([](Hive hive) { return hive != Hive::LocalMachine; });

    EXPECT_EQ(ReadRegString(hkLocalMachine, key, QStringLiteral("ProgramFilesDir"), QString()),
              QStringLiteral("/opt"));
    EXPECT_EQ(ReadRegInteger(hkLocalMachine, key, QStringLiteral("Count"), 0), 5);
    EXPECT_EQ(ReadRegString(hkLocalMachine, key, QStringLiteral("Count"), QStringLiteral("d")),
              QStringLiteral("d"))
        << "a value of another kind";
    // A missing key gives the caller's default, just as a missing value would.
    EXPECT_EQ(ReadRegInteger(hkLocalMachine, key + QStringLiteral("\\No"), QStringLiteral("x"), 3),
              3);

    try {
        // A refused string names the key, the value's name and its text in the message, while a
        // refused integer below gives the key alone.
        WriteRegString(hkLocalMachine, QStringLiteral("\\K"), QStringLiteral("N"),
                       QStringLiteral("V"));
        ADD_FAILURE() << "no exception";
    } catch (const EIRCannotWriteValue &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Cannot install into registry. Key: \\K Ident: N Value V"));
    }
    try {
        WriteRegInteger(hkLocalMachine, QStringLiteral("\\K"), QStringLiteral("N"), 1);
        ADD_FAILURE() << "no exception";
    } catch (const EIRCannotWriteValue &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("\\K"));
    }
    // WriteRunOnce reports the refusal through its result and does not raise, so callers must
    // check it.
    EXPECT_FALSE(WriteRunOnce(QStringLiteral("X"), QStringLiteral("cmd"), true));
    QObject form;
    TItem item(&form, QStringLiteral("\\SOFTWARE\\Mine"), {});
    // The item's message begins with its object name, so the name must be set for the text to
    // match.
    item.Item->setObjectName(QStringLiteral("MineItem"));
    // TItem starts out on the user's root, where the write would succeed.
    item.Item->RootKey = hkLocalMachine;
    try {
        // The item already fails at creating its key, and with an exception class different from
        // the one the single write routines raise.
        item.Item->InstallContents();
        ADD_FAILURE() << "no exception";
    } catch (const IERegistryEntry &e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("MineItem cannot create the key \\SOFTWARE\\Mine in the registry"));
    }
    // The user's hive is still open to writes; an exception here would fail the test.
    WriteRegString(hkCurrentUser, QStringLiteral("\\K"), QStringLiteral("N"), QStringLiteral("V"));
}

// What the setup's values need of the store, through the kit's routines: names in any case,
// value names holding a program's path, and types kept apart. Each root lands where its
// location says, apart from the others.
TEST_F(SetupRegistry, RootsAndNames)
{
    // The name holds both kinds of separator and must be kept whole as a value name, not split
    // into subkeys.
    const QString program = QStringLiteral("/opt/nodewarden/bin\\kord");
    // Counting through the roots relies on their enumerators being consecutive from hkClassesRoot
    // to hkUsers.
    for (int r = hkClassesRoot; r <= hkUsers; ++r) {
        const TRootKeys root = TRootKeys(r);
        SCOPED_TRACE(RootKeyName(root).toStdString());
        EXPECT_EQ(RootKeyFromName(RootKeyName(root).toLower(), hkUsers), root);
        EXPECT_EQ(RootKeyFromOrdinal(r, hkUsers), root);
        // Every root is written before any is read back, each with its own name and number. Two
        // roots sharing one place would overwrite each other, and the second loop would then find
        // the wrong name.
        WriteRegString(root, QStringLiteral("SOFTWARE\\Orvek\\Lang"), program, RootKeyName(root));
        WriteRegInteger(root, QStringLiteral("SOFTWARE\\Orvek\\Lang"), QStringLiteral("Id"), r);
    }
    for (int r = hkClassesRoot; r <= hkUsers; ++r) {
        const TRootKeys root = TRootKeys(r);
        EXPECT_EQ(
            ReadRegString(root, QStringLiteral("\\software\\orvek\\LANG"), program, QString()),
            RootKeyName(root));
        EXPECT_EQ(
            ReadRegInteger(root, QStringLiteral("Software\\Orvek\\Lang"), QStringLiteral("ID"), -1),
            r);
        // An integer value asked for as a string gives the default and is not converted.
        EXPECT_EQ(ReadRegString(root, QStringLiteral("Software\\Orvek\\Lang"), QStringLiteral("Id"),
                                QStringLiteral("none")),
                  QStringLiteral("none"));
        // Reads the store directly at the hive and prefix given for the root, so the check does
        // not rest on the kit's own reading.
        const TRootLocation where = RootLocation(root);
        EXPECT_TRUE(RegKey(where.Hive, where.Prefix + QStringLiteral("\\Software\\Orvek\\Lang"))
                        .valueExists(program));
    }
    EXPECT_EQ(RootKeyFromName(QStringLiteral("HKEY_NOWHERE"), hkUsers), hkUsers);
    // 6 lies outside the known roots, so the fallback is returned, as it is for an unknown name.
    EXPECT_EQ(RootKeyFromOrdinal(6, hkLocalMachine), hkLocalMachine);

    TTrvlRegistry registry(hkCurrentUser);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Orvek"), false));
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Lang"), false)) << "relative to the current key";
    EXPECT_EQ(registry.CurrentPath(), QStringLiteral("\\Software\\Orvek\\Lang"));
    // A failed open leaves the current key where it was, which is why Made is then created below
    // Lang.
    EXPECT_FALSE(registry.OpenKey(QStringLiteral("Missing"), false));
    // The second argument asks for a missing key to be created, where the calls above only open
    // existing ones.
    EXPECT_TRUE(registry.OpenKey(QStringLiteral("Made"), true));
    EXPECT_TRUE(RegKey(Hive::CurrentUser, QStringLiteral("Software\\Orvek\\Lang\\Made")).exists());
}

} // namespace
} // namespace setup
