/*
 * Makes the menu entries of an install: link groups become folders with freedesktop menu files,
 * and links become .desktop files, written directly or through a Program Manager conversation. A
 * link's InstallContents checks name, folder and target, logs the entry for the uninstaller, lets
 * ChooseLinkKind pick the way and then writes. TProgramManager sends bracketed text commands,
 * which TXdgProgramManager takes apart again, so quoting and field order have to agree on both
 * sides. The main group slot, the menu refresher and the manager are shared by the whole process.
 */
#include "setup/ShellLinks.h"

#include "setup/InstallEngine.h"
#include "setup/Kit.h"
#include "setup/ShellFolders.h"
#include "setup/UninstallLog.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <algorithm>

namespace setup {

namespace {

// The pattern is translated before its arguments go in, so the lookup sees the fixed English text
// and not one with names filled in.
QString Kit(const char *english, const QStringList &args = {})
{
    return FormatKitText(TranslateExceptionText(QString::fromLatin1(english)), args);
}

// A folder of the environment's XDG base, or its default below the home folder.
QString XdgHome(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + fallback;
}

// Both kinds of separator become '/', and all trailing ones go except a lone root: "C:\Docs\"
// gives "C:/Docs".
QString Slashed(QString path)
{
    path.replace(u'\\', u'/');
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool MakeFolder(const QString &dir)
{
    return QDir().mkpath(dir);
}

// A static inside a function exists from its first use on, whatever the order in which objects are
// constructed. The reference lets the main group's constructor and destructor set and clear it.
TMainLinkGroup *&MainGroupSlot()
{
    static TMainLinkGroup *group = nullptr;
    return group;
}

std::function<void()> &Refresher()
{
    static std::function<void()> refresher = [] {
        // On a system without the tool nothing is run and nothing is reported; the entries are on
        // the disk all the same.
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-desktop-menu"));
        if (tool.isEmpty())
            return;
        QProcess process;
        process.start(tool, {QStringLiteral("forceupdate")});
        // The menus catch up by themselves later; a hung tool does not hold the install.
        if (!process.waitForFinished(10000))
            process.kill();
    };
    return refresher;
}

// A name fit for a category: letters, digits and '-'.
QString CategoryName(const QString &text)
{
    // A run of other characters becomes a single '-': "A & B" gives "A-B". Names that differ in
    // such characters alone, like "A B" and "A-B", share a category and with it their menu files.
    QString out;
    for (const QChar c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            out += c;
        else if (!out.endsWith(u'-'))
            out += u'-';
    }
    return out;
}

QString XmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

TCustomPathSpecifier *ProgramMenuSpecifier(QObject *owner)
{
    // The specifiers already there are asked first; the standard set is created just when none of
    // them is for the program menu.
    if (auto *found = StandardPathSpecifiers().Find<TpsProgramMenu>())
        return found;
    EnsureStandardSpecifiers(owner);
    return StandardPathSpecifiers().FindSpecifier<TpsProgramMenu>();
}

// The fields of a command's argument list, split at ',' outside double quotes.
QStringList CommandFields(const QString &text)
{
    // The list starts with one empty field, so an empty text still gives one field and a trailing
    // comma gives an empty last one. Quotes stay in the field for Unquoted to remove: "a,b",c
    // splits into "a,b" and c.
    QStringList fields{QString()};
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted)
            fields << QString();
        else
            fields.last() += c;
    }
    return fields;
}

QString Unquoted(const QString &field)
{
    // The size test keeps a field that is a single quote character from being taken for a quoted
    // empty text.
    if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
        return field.mid(1, field.size() - 2);
    return field;
}

QString ProgramManagerGroupFolder(const QString &group)
{
    // The one place where a group name becomes a folder, so creating, showing, listing and adding
    // reach the same one.
    return GetProgramsDir() + u'/' + CleanName(group);
}

} // namespace

// ---- exceptions ----

EAIPMError::EAIPMError()
    : EAI(Kit("The TProgramManager object was unable to communicate with Program Manager"))
{
}

EAIPMCannotOpen::EAIPMCannotOpen()
    : EAIPMError(
          Kit("The TProgramManager object was unable to establish a link with Program Manager"))
{
}

// The group is appended after the text has been formatted, so a percent sign in its name is not
// taken for a placeholder.
EAIPMCannotOpenGroup::EAIPMCannotOpenGroup(const QString &group)
    : EAIPMError(Kit("The TProgramManager object was unable to open the following program "
                     "group: ") +
                 group)
{
}

EAIPMCannotCreateGroup::EAIPMCannotCreateGroup(const QString &group)
    : EAIPMError(Kit("The TProgramManager object was unable to create the following program "
                     "group: ") +
                 group)
{
}

// Each piece is translated on its own, and the two %s are filled after the pieces are joined:
// first the group, then the command.
EAIPMCannotAddItem::EAIPMCannotAddItem(const QString &group, const QString &item,
                                       const QString &command)
    : EAIPMError(FormatKitText(
          TranslateExceptionText(QStringLiteral("The TProgramManager object was unable to add "
                                                "the following program item: ")) +
              item +
              TranslateExceptionText(QStringLiteral(" to the following group: %s. The arguments "
                                                    "passed to ")) +
              TranslateExceptionText(QStringLiteral(" Program Manager were: %s")),
          {group, command}))
{
}

EAIPMCannotReplaceItem::EAIPMCannotReplaceItem(const QString &group, const QString &item)
    : EAIPMError(FormatKitText(
          TranslateExceptionText(QStringLiteral("The TProgramManager object was unable to "
                                                "replace the following program item: %s")) +
              TranslateExceptionText(QStringLiteral(" to the following group: %s")),
          {item, group}))
{
}

// ---- desktop entries ----

QString DesktopText(const QString &text)
{
    // A line break left as it is would end the value and start a new key line in the entry, and a
    // plain backslash would be read as the start of an escape.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString DesktopExec(const QStringList &argv)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList parts;
    for (QString arg : argv) {
        // A single % introduces a field code in an Exec line, so a literal one is doubled: "50%"
        // becomes "50%%".
        arg.replace(u'%', QStringLiteral("%%"));
        // An empty argument has to be written as a pair of quotes, or it would vanish between the
        // blanks and shift those after it.
        bool quote = arg.isEmpty();
        for (const QChar c : arg)
            quote = quote || reserved.contains(c);
        if (quote) {
            QString quoted = QStringLiteral("\"");
            for (const QChar c : arg) {
                // These four keep a special meaning inside double quotes and need a backslash; the
                // other reserved characters are covered by the quotes.
                if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                    quoted += u'\\';
                quoted += c;
            }
            arg = quoted + u'"';
        }
        parts << arg;
    }
    // The line is escaped a second time as a string value, since a reader undoes that layer before
    // it looks at the quoting. A $ becomes \$ above and leaves here as \\$.
    return DesktopText(parts.join(u' '));
}

QByteArray DesktopEntryText(const TDesktopEntry &entry)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=") + entry.Type +
                   QStringLiteral("\nVersion=1.0\nName=") + DesktopText(entry.Name) + u'\n';
    // Url is written for the type Link alone; for other types it is ignored even when set.
    if (entry.Type == u"Link")
        text += QStringLiteral("URL=") + DesktopText(entry.Url) + u'\n';
    if (!entry.Argv.isEmpty())
        text += QStringLiteral("Exec=") + DesktopExec(entry.Argv) + u'\n';
    if (!entry.Path.isEmpty())
        text += QStringLiteral("Path=") + DesktopText(entry.Path) + u'\n';
    // Categories goes in unescaped and keeps its ';' separators, so callers have to pass names
    // already reduced by CategoryName.
    if (!entry.Categories.isEmpty())
        text += QStringLiteral("Categories=") + entry.Categories + u'\n';
    return text.toUtf8();
}

namespace {

void WriteWhole(const QString &path, const QByteArray &bytes, QFileDevice::Permissions mode)
{
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure leaves an
    // older file untouched. The permissions are set before that, so the file does not appear under
    // its name with another mode.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.setPermissions(mode) || !file.commit()) {
        throw IEInstallShellLink(QStringLiteral("Cannot write %s: %s"), {path, file.errorString()});
    }
}

// The execute bits are there because some desktops start an entry outside the application folders
// just when it is executable.
constexpr QFileDevice::Permissions EntryMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions DataMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;

void MakeFolderOrRaise(const QString &dir)
{
    if (!MakeFolder(dir))
        throw IEInstallShellLink(QStringLiteral("Cannot create the folder %s"), {dir});
}

} // namespace

void WriteDesktopEntry(const QString &path, const TDesktopEntry &entry)
{
    MakeFolderOrRaise(QFileInfo(path).path());
    WriteWhole(path, DesktopEntryText(entry), EntryMode);
}

TXdgMenuFolder XdgMenuFolderOf(const QString &groupName)
{
    // Works out names and paths without touching the disk, so a caller can log the files before
    // they exist. For the group "My App" the category and both file names end in My-App, ahead of
    // the files' extensions.
    const QString id = QStringLiteral("nodewarden-") + CategoryName(groupName);
    return {QStringLiteral("X-Nodewarden-") + CategoryName(groupName),
            XdgHome("XDG_DATA_HOME", QStringLiteral("/.local/share")) +
                QStringLiteral("/desktop-directories/") + id + QStringLiteral(".directory"),
            XdgHome("XDG_CONFIG_HOME", QStringLiteral("/.config")) +
                QStringLiteral("/menus/applications-merged/") + id + QStringLiteral(".menu")};
}

TXdgMenuFolder WriteXdgMenuFolder(const QString &groupName)
{
    const TXdgMenuFolder folder = XdgMenuFolderOf(groupName);
    MakeFolderOrRaise(QFileInfo(folder.DirectoryFile).path());
    // The directory file, which holds the title shown in the menu, is written before the merge
    // file that refers to it.
    WriteWhole(folder.DirectoryFile,
               (QStringLiteral("[Desktop Entry]\nType=Directory\nVersion=1.0\nName=") +
                DesktopText(groupName) + u'\n')
                   .toUtf8(),
               DataMode);
    MakeFolderOrRaise(QFileInfo(folder.MergeFile).path());
    // The outer menu repeats the name Applications so that the desktop merges it into its own
    // menu. The inner one collects entries by category, so an entry shows up there when its
    // Categories key holds this group's category, wherever its file lies among the application
    // folders.
    const QString menu =
        QStringLiteral("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
                       "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>") +
        XmlEscaped(groupName) + QStringLiteral("</Name>\n    <Directory>") +
        XmlEscaped(QFileInfo(folder.DirectoryFile).fileName()) +
        QStringLiteral("</Directory>\n    <Include>\n      <Category>") +
        XmlEscaped(folder.Category) +
        QStringLiteral("</Category>\n    </Include>\n  </Menu>\n</Menu>\n");
    WriteWhole(folder.MergeFile, menu.toUtf8(), DataMode);
    return folder;
}

std::function<void()> SetMenuRefresher(std::function<void()> refresher)
{
    // Hands back the former refresher so that the caller can restore it later.
    return std::exchange(Refresher(), std::move(refresher));
}

void RefreshMenus()
{
    // An empty function set as the refresher turns refreshing off.
    if (Refresher())
        Refresher()();
}

// ---- the Program Manager ----

QString PMCreateGroupCommand(const QString &group)
{
    return QStringLiteral("[CreateGroup(\"") + group + QStringLiteral("\")]");
}

QString PMShowGroupCommand(const QString &group)
{
    return QStringLiteral("[ShowGroup(\"") + group + QStringLiteral("\",8)]");
}

QString PMAddItemCommand(const QString &command, const QString &name, const QString &iconPath,
                         int iconIndex, const QString &defaultFolder, const QString &hotKey)
{
    // Makes eight fields: command, name, icon, icon index, two empty ones, folder and hot key.
    // Execute asks for at least eight and reads 0, 1 and 6, so a field added or dropped here has
    // to be matched there. Texts go in as given; a caller quotes those that may hold a comma.
    return QStringLiteral("[AddItem(") + command + u',' + name + u',' + iconPath + u',' +
           QString::number(iconIndex) + u',' + QStringLiteral(",,") + defaultFolder + u',' +
           hotKey + QStringLiteral(")]");
}

QString PMReplaceItemCommand(const QString &item)
{
    return QStringLiteral("[ReplaceItem(\"") + item + QStringLiteral("\")]");
}

QString TXdgProgramManager::ItemPath(const QString &group, const QString &item)
{
    // The link's EntryFilePath uses this as well, so the path in the uninstall log is the one that
    // AddItem writes to.
    return ProgramManagerGroupFolder(group) + u'/' + CleanName(item) + QStringLiteral(".desktop");
}

bool TXdgProgramManager::Execute(const QString &command)
{
    // A command has the form [Verb(fields)]; anything else is refused before the disk is touched.
    if (!command.startsWith(u'[') || !command.endsWith(QStringLiteral(")]")))
        return false;
    const qsizetype open = command.indexOf(u'(');
    if (open < 0)
        return false;
    const QString verb = command.mid(1, open - 1);
    // Leaves out the bracket and verb in front and the two closing characters. For
    // [ShowGroup("A",8)], 18 characters long with '(' at index 10, this takes 5 characters from
    // index 11: "A",8.
    const QStringList fields = CommandFields(command.mid(open + 1, command.size() - open - 3));
    // The group shown last is kept between commands. AddItem and ReplaceItem name no group of
    // their own and work on this one, so a CreateGroup or ShowGroup has to come before them.
    QString &shown = FShown;
    try {
        if (verb == u"CreateGroup") {
            const QString group = Unquoted(fields.value(0));
            if (group.isEmpty() || !MakeFolder(ProgramManagerGroupFolder(group)))
                return false;
            // Raises when a menu file cannot be written; shown is then left at the former group
            // and the command answers false.
            WriteXdgMenuFolder(group);
            shown = group;
        } else if (verb == u"ShowGroup") {
            const QString group = Unquoted(fields.value(0));
            if (!QFileInfo(ProgramManagerGroupFolder(group)).isDir())
                return false;
            shown = group;
        } else if (verb == u"AddItem") {
            // Without a shown group there is no folder to put the item in.
            if (shown.isEmpty() || fields.size() < 8)
                return false;
            TDesktopEntry entry;
            entry.Name = Unquoted(fields.at(1));
            // The command field still has its quotes here, and splitCommand uses them: a quoted
            // path with blanks stays one argument, and the parameters behind it are split at
            // blanks.
            entry.Argv = QProcess::splitCommand(fields.at(0));
            entry.Path = Unquoted(fields.at(6));
            // This category is the one the group's merge file includes, which is what puts the
            // item under the group in the menu.
            entry.Categories = XdgMenuFolderOf(shown).Category + u';';
            if (entry.Argv.isEmpty() || entry.Name.isEmpty())
                return false;
            WriteDesktopEntry(ItemPath(shown, entry.Name), entry);
        } else if (verb == u"ReplaceItem") {
            // The item goes; the next one added takes its place.
            return !shown.isEmpty() && QFile::remove(ItemPath(shown, Unquoted(fields.value(0))));
        } else {
            return false;
        }
    } catch (const nw::Exception &) {
        // A failed write is reported as a refused command, which the manager turns into the error
        // that belongs to that command.
        return false;
    }
    // ReplaceItem has already returned, so the menus are not refreshed between taking an item away
    // and adding its successor.
    RefreshMenus();
    return true;
}

std::optional<QString> TXdgProgramManager::Request(const QString &item)
{
    const QDir programs(GetProgramsDir());
    // This word is reserved for the list of groups; any other text is taken as the name of a
    // group.
    if (item == u"Groups") {
        const QStringList groups =
            programs.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        return groups.join(QStringLiteral("\r\n"));
    }
    const QDir group(ProgramManagerGroupFolder(item));
    // No value means that there is no such group, while a group without items still answers with
    // its own line.
    if (!group.exists())
        return std::nullopt;
    const QStringList entries =
        group.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    // The first line describes the group by name, folder and number of entries; the items follow,
    // one to a line, which is the layout ItemCount and GetItemField count on.
    QStringList lines{u'"' + item + QStringLiteral("\",") + group.path() + u',' +
                      QString::number(entries.size())};
    // The 8 characters cut off are ".desktop", so the first field is the bare item name that
    // FindItem compares.
    for (const QString &file : entries)
        lines << u'"' + file.chopped(8) + QStringLiteral("\",\"") + group.filePath(file) + u'"';
    return lines.join(QStringLiteral("\r\n"));
}

TProgramManager::~TProgramManager()
{
    // The conversation is closed but not deleted; it belongs to whoever passed it in and has to
    // outlive the manager.
    if (FConnected && FConversation)
        FConversation->Close();
}

void TProgramManager::SetConversation(TProgramManagerConversation *conversation)
{
    // The old conversation is closed before it is replaced. Its group and lines are forgotten too,
    // as they say nothing about the new one, which is opened by the next call that needs it.
    if (FConnected && FConversation)
        FConversation->Close();
    FConversation = conversation;
    FConnected = false;
    FGroup.clear();
    FLines.clear();
}

void TProgramManager::Open()
{
    // Methods call this freely, since an open connection is kept. After a failure FConnected stays
    // false, so the next call tries again.
    if (FConnected)
        return;
    if (!FConversation || !FConversation->Open())
        throw EAIPMCannotOpen();
    FConnected = true;
}

void TProgramManager::SelectGroup(const QString &group)
{
    // group may be FGroup itself, which is forgotten below.
    const QString name = group;
    Open();
    // Forgotten before the request, so that a group that does not answer leaves none selected;
    // AddItem and ReplaceItem then do nothing.
    FGroup.clear();
    FLines.clear();
    if (const std::optional<QString> data = FConversation->Request(name)) {
        FLines = data->split(u'\n');
        for (QString &line : FLines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
        }
        // Empty lines at the end would be counted as items.
        while (!FLines.isEmpty() && FLines.last().isEmpty())
            FLines.removeLast();
        FGroup = name;
    }
}

void TProgramManager::CreateGroup(const QString &name)
{
    Open();
    // An empty name opens the connection and leaves the selected group as it was.
    if (name.isEmpty())
        return;
    if (!FConversation->Execute(PMCreateGroupCommand(name)))
        throw EAIPMCannotCreateGroup(name);
    // Reads the items the group already has, which FindItem needs when the group existed before.
    SelectGroup(name);
}

void TProgramManager::ShowGroup()
{
    // Uses the conversation without opening it, so Open has to come first, as it does in AddItem
    // and ReplaceItem.
    if (!FConversation->Execute(PMShowGroupCommand(FGroup)))
        throw EAIPMCannotOpenGroup(FGroup);
}

void TProgramManager::AddItem(const QString &command, const QString &name, const QString &iconPath,
                              int iconIndex, const QString &defaultFolder, const QString &hotKey)
{
    Open();
    if (FGroup.isEmpty())
        return;
    // Aims the other side at this object's group, because the AddItem command does not name one
    // and another group may have been shown since.
    ShowGroup();
    const QString text =
        PMAddItemCommand(command, name, iconPath, iconIndex, defaultFolder, hotKey);
    if (!FConversation->Execute(text))
        throw EAIPMCannotAddItem(FGroup, name, text);
    // Loads the group again so that the new item is counted and found.
    SelectGroup(FGroup);
}

void TProgramManager::ReplaceItem(const QString &name)
{
    Open();
    if (FGroup.isEmpty())
        return;
    ShowGroup();
    if (!FConversation->Execute(PMReplaceItemCommand(name)))
        throw EAIPMCannotReplaceItem(FGroup, name);
    SelectGroup(FGroup);
}

void TProgramManager::GetGroups(QStringList &list)
{
    Open();
    // The list is emptied even when no answer comes, so a caller does not mistake old entries for
    // groups.
    list.clear();
    if (const std::optional<QString> data = FConversation->Request(QStringLiteral("Groups"))) {
        for (QString line : data->split(u'\n')) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (!line.isEmpty())
                list << line;
        }
    }
}

int TProgramManager::ItemCount() const
{
    return FLines.size() < 2 ? 0 : int(FLines.size() - 1);
}

QString TProgramManager::GetItemField(int item, int field) const
{
    if (item < 1 || item > FLines.size() - 1 || field < 1)
        return {};
    return Unquoted(FLines.at(item).split(u',').value(field - 1));
}

int TProgramManager::FindItem(const QString &name) const
{
    // The comparison heeds case, and the answer counts from 1 with -1 for no match, ready for use
    // in GetItemField.
    for (int i = 1; i <= ItemCount(); ++i) {
        if (GetItemField(i, 1) == name)
            return i;
    }
    return -1;
}

TProgramManager &ProgramManager()
{
    // Declared before the manager and so destroyed after it, as the manager's destructor may still
    // close the conversation.
    static TXdgProgramManager xdg;
    static TProgramManager manager(&xdg);
    return manager;
}

// ---- link groups ----

TCustomShellLinkGroup::TCustomShellLinkGroup(QObject *owner) : TInstallObject(owner) {}

QString TCustomShellLinkGroup::MenuName()
{
    // The last part of the destination folder is the group's title and also feeds the category, so
    // links inside the group have to ask here to get the same one.
    return QFileInfo(GetDestinationDir()).fileName();
}

void TCustomShellLinkGroup::InstallContents()
{
    Broadcast(ncode::LinkGroupInstalling);
    // Tested before anything is logged or made. A whole part has to equal "..", so a name like
    // "A..B" passes.
    if (DestDir().split(QRegularExpression(QStringLiteral("[\\\\/]"))).contains(u"..")) {
        throw IEInstallShellLink(QStringLiteral("The folder %s of %s lies outside its menu"),
                                 {DestDir(), Name()});
    }
    // The folders the group makes are in the log before they are on the disk, so that the
    // uninstaller takes them away once they are empty; folders there before are not its own.
    if (TCustomInstall *engine = Engine(); engine && Uninstall) {
        const QString key = UninstallKey(engine->Information.ProductName);
        // Just computes the paths; the files themselves are written further down.
        const TXdgMenuFolder files = XdgMenuFolderOf(MenuName());
        for (const QString &folder : {GetDestinationDir(), QFileInfo(files.DirectoryFile).path(),
                                      QFileInfo(files.MergeFile).path()})
            RecordUninstallFolders(key, folder);
    }
    MakeFolderOrRaise(GetDestinationDir());
    const TXdgMenuFolder menu = WriteXdgMenuFolder(MenuName());
    // Kept until WriteUninstallLog records them.
    FMenuFiles = {menu.DirectoryFile, menu.MergeFile};
    TInstallObject::InstallContents();
}

void TCustomShellLinkGroup::WriteUninstallLog(const QString &key)
{
    for (const QString &file : std::as_const(FMenuFiles))
        RecordUninstallFile(key, file);
    // Emptied so that a second call does not record the same files again.
    FMenuFiles.clear();
}

TMainLinkGroup::TMainLinkGroup(QObject *owner) : TCustomShellLinkGroup(owner)
{
    // Tested before the slot is taken, so a second group that is refused leaves the first one
    // registered.
    if (MainGroupSlot()) {
        throw IEShellLinkGroup(
            QStringLiteral("You can only have one TMainLinkGroup component in your project"));
    }
    MainGroupSlot() = this;
    // The base class is named because this class's own SetDestDirType does nothing.
    TInstallObject::SetDestDirType(ProgramMenuSpecifier(owner));
    TCustomInstall *engine = Engine();
    // The folder is the product's name below the program menu; without an engine a placeholder
    // name stands in.
    SetDestDir(u'\\' + (engine ? CleanName(engine->Information.ProductName)
                               : QStringLiteral("MainFolderName")));
}

TMainLinkGroup::~TMainLinkGroup()
{
    // Another group may hold the slot, so it is cleared just by the one that owns it.
    if (MainGroupSlot() == this)
        MainGroupSlot() = nullptr;
}

// Left empty on purpose: the main group stays in the program menu whatever type is assigned.
void TMainLinkGroup::SetDestDirType(TCustomPathSpecifier *) {}

void TMainLinkGroup::SetContainer(TInstallContainer *container)
{
    // Taken as a copy and set again afterwards, so that the folder name outlasts anything the base
    // class does to it on a change of container.
    const QString dir = DestDir();
    TCustomShellLinkGroup::SetContainer(container);
    SetDestDir(dir);
}

TMainLinkGroup *MainLinkGroup()
{
    return MainGroupSlot();
}

// ---- links ----

TLinkKind ChooseLinkKind(bool internetShortcut, TMethodType method, int platformClass)
{
    // The .URL ending wins over the chosen method; the platform is asked just for mtAutoDetect.
    if (internetShortcut)
        return TLinkKind::InternetShortcut;
    switch (method) {
    case mtShellLinkInterface:
        return TLinkKind::ShellLink;
    case mtProgramManager:
        return TLinkKind::ProgramManagerItem;
    case mtAutoDetect:
        break;
    }
    return platformClass == PlatformWin9x || platformClass == PlatformNT
               ? TLinkKind::ShellLink
               : TLinkKind::ProgramManagerItem;
}

TCustomInstallShellLink::TCustomInstallShellLink(QObject *owner) : TInstallObject(owner)
{
    // The object-link specifier is there for every form that has links.
    if (!owner)
        return;
    // Looks among the owner's children, so further links on the same form share the specifier that
    // the first one made.
    const QObjectList children = owner->children();
    const bool found = std::any_of(children.begin(), children.end(), [](QObject *child) {
        return dynamic_cast<TpsObjectLink *>(child) != nullptr;
    });
    if (!found)
        (new TpsObjectLink(owner))->setObjectName(QStringLiteral("psObjectLink"));
}

TCustomInstallShellLink::~TCustomInstallShellLink() = default;

void TCustomInstallShellLink::SetLinkName(const QString &name)
{
    const QString previous = FLinkName;
    FLinkName = name;
    // While the form loads, the name is taken as stored, and a blank one is kept for
    // InstallContents to refuse.
    if (Loading || name.trimmed().isEmpty())
        return;
    const QString extension = u'.' + QFileInfo(name.trimmed()).suffix().toUpper();
    if (extension == u".URL") {
        // An Internet shortcut points to an address, so a link to an installed object no longer
        // applies.
        FObjectLink.clear();
        return;
    }
    if (extension == u".LNK")
        return;
    // Any other ending is replaced by that of the former name, or by LNK when it had none. After
    // "a.lnk", both "Readme" and "Readme.txt" become "Readme.LNK"; after "a.url", "Home" becomes
    // "Home.URL", so the kind of link survives a rename.
    const QString old = QFileInfo(previous.trimmed()).suffix().toUpper();
    const QString base =
        extension == u"." ? name.trimmed() : QFileInfo(name.trimmed()).completeBaseName();
    FLinkName = base + u'.' + (old.isEmpty() ? QStringLiteral("LNK") : old);
}

void TCustomInstallShellLink::SetObjectLink(TInstallContainer *object)
{
    // Name, location and type come from the form as well, so nothing is derived from the object
    // while loading.
    if (Loading) {
        FObjectLink = object;
        return;
    }
    if (!object) {
        FObjectLink.clear();
        FObjectLocationType.clear();
        return;
    }
    FObjectLink = object;
    // From here on the target path comes from the linked object, and a typed location would be
    // added to it, so that is cleared.
    FObjectLocationType = AllPathSpecifiers().Find<TpsObjectLink>();
    FObjectLocation.clear();
    // The name is set directly and keeps the object's own extension: "app.exe" gives
    // "app.exe.lnk", whose base name is "app.exe".
    if (auto *file = dynamic_cast<TCustomInstallFile *>(object))
        FLinkName = file->DestName + QStringLiteral(".lnk");
    else if (auto *dir = dynamic_cast<TInstallDirectory *>(object))
        FLinkName = dir->Description + QStringLiteral(".lnk");
    else
        FLinkName = object->Name() + QStringLiteral(".lnk");
    // A link that already lies in a container stays there.
    if (!Container())
        SetContainer(object);
}

void TCustomInstallShellLink::SetObjectLocation(const QString &location)
{
    FObjectLocation = location;
    if (Loading)
        return;
    // With an object link the object gives the path, so the text is not kept as a location, though
    // it may still supply a name below.
    if (dynamic_cast<TpsObjectLink *>(FObjectLocationType.data()))
        FObjectLocation.clear();
    const QString current = FLinkName.trimmed();
    // A name that is already set stays; a bare ".LNK" counts as none.
    if (!current.isEmpty() && current.compare(u".LNK", Qt::CaseInsensitive) != 0)
        return;
    // Upper case is used for the search alone; the name is cut from the text as it was given.
    const QString upper = location.toUpper();
    for (const QString &scheme : {QStringLiteral("HTTP://"), QStringLiteral("FTP://")}) {
        const qsizetype at = upper.indexOf(scheme);
        if (at >= 0) {
            // The address's slashes would put the link into folders no one made.
            FLinkName = CleanName(location.mid(at + scheme.size())) + QStringLiteral(".URL");
            return;
        }
    }
    // "C:\Docs\Help.hlp" comes down to "Help", and SetLinkName adds LNK.
    SetLinkName(CleanName(QFileInfo(Slashed(location)).completeBaseName()));
}

void TCustomInstallShellLink::SetObjectLocationType(TCustomPathSpecifier *type)
{
    // Checked before it is stored, so an exception from the check leaves the former type in place.
    if (type && !Loading)
        type->CheckObject(this);
    FObjectLocationType = type;
    if (dynamic_cast<TpsObjectLink *>(type))
        FObjectLocation.clear();
}

void TCustomInstallShellLink::ObjectDestroying(TInstallContainer *object)
{
    // The pointer is dropped before the object is gone, as InstallContents would otherwise look
    // into it.
    if (object == FObjectLink)
        FObjectLink.clear();
    TInstallObject::ObjectDestroying(object);
}

QString TCustomInstallShellLink::GetTargetPath()
{
    // The two parts are joined without a separator, so a location below a typed folder has to
    // bring its own.
    if (FObjectLocationType)
        return Slashed(FObjectLocationType->GetPath(this) + FObjectLocation);
    return Slashed(RemoveBackslash(FObjectLocation));
}

QString TCustomInstallShellLink::GetLinkFilePath()
{
    // Uses the link's name with its .lnk or .URL ending; the file that is really written is the
    // one EntryFilePath names.
    return AddBackslash(GetDestinationDir()) + FLinkName;
}

bool TCustomInstallShellLink::IsInternetShortcut() const
{
    return QFileInfo(FLinkName.trimmed()).suffix().toUpper() == u"URL";
}

QString TCustomInstallShellLink::CleanBaseName() const
{
    QString name = FLinkName.trimmed();
    // Cuts at the last dot alone, so "app.exe.lnk" keeps "app.exe". A bare ".lnk" gives an empty
    // name, which InstallContents refuses.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return CleanName(name).trimmed();
}

TLinkKind TCustomInstallShellLink::Kind() const
{
    // An override, when set, replaces the detected platform.
    return ChooseLinkKind(IsInternetShortcut(), Method,
                          PlatformClassOverride.value_or(PlatformClass()));
}

QString TCustomInstallShellLink::ProgramManagerGroup()
{
    // Just the last folder counts, so a link in a nested folder goes to a group named after the
    // innermost one.
    return QFileInfo(GetDestinationDir()).fileName();
}

QString TCustomInstallShellLink::EntryFilePath()
{
    // Has to agree with where the Make methods write, since the uninstaller removes what is logged
    // under this path.
    if (Kind() == TLinkKind::ProgramManagerItem)
        return TXdgProgramManager::ItemPath(ProgramManagerGroup(), CleanBaseName());
    return GetDestinationDir() + u'/' + CleanBaseName() + QStringLiteral(".desktop");
}

void TCustomInstallShellLink::CheckFolder(const QString &dir)
{
    if (dir.split(QRegularExpression(QStringLiteral("[\\\\/]"))).contains(u"..")) {
        throw IEInstallShellLink(QStringLiteral("The folder %s of %s lies outside its menu"),
                                 {dir, Name()});
    }
}

void TCustomInstallShellLink::InstallContents()
{
    // Cleared so that a repeated install logs its entry again.
    FLogged = false;
    if (FLinkName.trimmed().isEmpty() || CleanBaseName().isEmpty()) {
        throw IEInstallShellLink(QStringLiteral("The LinkName is blank for %s and therefore could "
                                                "not be installed"),
                                 {Name()});
    }
    CheckFolder(DestDir());
    if (TInstallContainer *target = FObjectLink) {
        // A link to something that was not installed would lead nowhere. A file has to be on the
        // disk as well, since being processed does not prove that.
        bool installed = target->Processed;
        if (auto *file = dynamic_cast<TCustomInstallFile *>(target))
            installed = installed && QFileInfo::exists(file->DestinationPath());
        if (!installed) {
            // Nothing is written or logged for the link itself, but the base class's step still
            // runs.
            TInstallObject::InstallContents();
            return;
        }
        if (dynamic_cast<TUninstallEXE *>(target)) {
            TCustomInstall *engine = Engine();
            if (!engine) {
                throw IEInstallShellLink(QStringLiteral("%s cannot perform operation because "
                                                        "there is no TInstall component"),
                                         {Name()});
            }
            // The uninstaller learns from its argument which product to remove, and the engine is
            // the source of that name.
            Parameters = engine->Information.ProductName;
        }
        if (auto *group = dynamic_cast<TCustomShellLinkGroup *>(target))
            MakeFolderOrRaise(group->GetDestinationDir());
    }
    // The entry is in the log before it is on the disk.
    if (TCustomInstall *engine = Engine(); engine && Uninstall)
        WriteUninstallLog(UninstallKey(engine->Information.ProductName));
    switch (Kind()) {
    case TLinkKind::InternetShortcut:
        MakeInternetShortcut();
        break;
    case TLinkKind::ShellLink:
        MakeShellLink();
        break;
    case TLinkKind::ProgramManagerItem:
        MakeProgramManagerItem();
        break;
    }
    // Comes after the write, whichever kind it was, so the desktop reads finished files.
    RefreshMenus();
    TInstallObject::InstallContents();
}

void TCustomInstallShellLink::MakeShellLink()
{
    TDesktopEntry entry;
    entry.Name = CleanBaseName();
    const QString target = GetTargetPath();
    // A file that is no program (a help page, a readme) is opened by the desktop's opener, as
    // a link to a document opens it in its application.
    const QFileInfo targetFile(target);
    const bool document = dynamic_cast<TCustomInstallFile *>(FObjectLink.data()) &&
                          targetFile.isFile() && !targetFile.isExecutable();
    // The uninstaller takes the product's name as one argument, blanks and all.
    entry.Argv =
        (document ? QStringList{QStringLiteral("xdg-open"), target} : QStringList{target}) +
        (dynamic_cast<TUninstallEXE *>(FObjectLink.data())
             ? QStringList{Parameters}
             : QProcess::splitCommand(ExpandMetaVariables(Parameters, this)));
    entry.Path = QFileInfo(target).path();
    // A link outside a link group, such as one on the desktop, gets no category and so joins no
    // group's menu.
    if (auto *group = dynamic_cast<TCustomShellLinkGroup *>(Container()))
        entry.Categories = XdgMenuFolderOf(group->MenuName()).Category + u';';
    try {
        WriteDesktopEntry(EntryFilePath(), entry);
    } catch (const nw::Exception &e) {
        // The failure is raised again with the link's name, since the inner error tells just about
        // the file.
        throw IEInstallShellLink(QStringLiteral("The TCustomInstallShellLink %s name could not be "
                                                "installed. The following error was reported %s"),
                                 {Name(), e.Message()});
    }
}

void TCustomInstallShellLink::MakeInternetShortcut()
{
    TDesktopEntry entry;
    entry.Type = QStringLiteral("Link");
    entry.Name = CleanBaseName();
    // The address is taken as typed; GetTargetPath would change its separators and drop a trailing
    // slash.
    entry.Url = FObjectLocation;
    WriteDesktopEntry(EntryFilePath(), entry);
}

void TCustomInstallShellLink::MakeProgramManagerItem()
{
    // Only a link that lies in the Programs menu becomes an item.
    const QString programs = GetProgramsDir();
    // The comparison below includes the slash, so a sibling such as "Programs2" is not taken for a
    // folder inside Programs.
    const QString dir = GetDestinationDir();
    if (!dir.startsWith(programs + u'/'))
        return;
    const QString group = ProgramManagerGroup();
    TProgramManager &manager = ProgramManager();
    // Creates and also selects the group, which loads the item list that FindItem searches.
    manager.CreateGroup(group);
    const QString item = CleanBaseName();
    // ReplaceItem takes the old item away, and the AddItem below puts the new one in its place.
    if (manager.FindItem(item) >= 0)
        manager.ReplaceItem(item);
    const QString arguments = ExpandMetaVariables(Parameters, this);
    const QString target = GetTargetPath();
    // Target and folder are quoted so that commas do not split the field and blanks do not split
    // the path. No icon or hot key is passed.
    manager.AddItem(u'"' + target + QStringLiteral("\" ") + arguments, item, QString(), 0,
                    u'"' + QFileInfo(target).path() + u'"', QString());
}

void TCustomInstallShellLink::WriteUninstallLog(const QString &key)
{
    // InstallContents logs ahead of writing, so a later call during the same install adds no
    // second record.
    if (FLogged)
        return;
    RecordUninstallFile(key, EntryFilePath());
    FLogged = true;
}

// ---- main links ----

TInstallMainLink::TInstallMainLink(QObject *owner) : TCustomInstallShellLink(owner)
{
    // The group has to be constructed before its links, as they look it up here and cannot exist
    // without it.
    TMainLinkGroup *group = MainLinkGroup();
    if (!group) {
        throw IEInstallShellLink(QStringLiteral("To create a TInstallMainLink you must first have "
                                                "a TMainLinkGroup component in your project"));
    }
    // The base versions are called by name: this class's SetDestDirType is empty, and the group
    // just found needs no further test.
    TInstallObject::SetContainer(group);
    TInstallObject::SetDestDirType(psContainerDestDir());
}

void TInstallMainLink::SetContainer(TInstallContainer *container)
{
    // Any container other than the current main group is refused, a null one included while that
    // group exists.
    if (container != MainLinkGroup()) {
        throw IEInstallShellLink(QStringLiteral("The TMainLinkGroup component must be the "
                                                "Container for TInstallMainLink and "
                                                "TSubLinkGroup components"));
    }
    TInstallObject::SetContainer(container);
}

// Ignores the new type, so the link stays in the folder of its container.
void TInstallMainLink::SetDestDirType(TCustomPathSpecifier *) {}

} // namespace setup
