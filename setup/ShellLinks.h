#pragma once
// Shell links and program groups: the product's folder in the start menu (the main link
// group) and the shortcuts in it or elsewhere. A link is a shell link, an internet shortcut or
// an item of the Program Manager; this unit also holds the naming rules of a link's
// properties and the link's record in the uninstall log.
//
// Linux stand-ins, each where it is used: a shell link is a freedesktop.org desktop entry
// (".desktop", Type=Application) and an internet shortcut one of Type=Link; a link group is a
// folder of such entries below the applications folder, shown as a submenu through a
// ".directory" file in $XDG_DATA_HOME/desktop-directories and a merge file in
// $XDG_CONFIG_HOME/menus/applications-merged; the Program Manager's conversation is an
// interface whose back end here maps its groups to the same submenus. The entries are written
// directly; the desktop's menu cache is then refreshed by `xdg-desktop-menu forceupdate` where
// that is installed. Main thread only.

#include "setup/InstallTree.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace setup {

enum TMethodType { mtAutoDetect, mtShellLinkInterface, mtProgramManager };

class IEShellLinkGroup : public IException
{
public:
    using IException::IException;
};
class IEInstallShellLink : public IException
{
public:
    using IException::IException;
};
class IEInstallShellLinkList : public IException
{
public:
    using IException::IException;
};

// The Program Manager's failures; texts translated by their English form.
class EAIPMError : public EAI
{
public:
    EAIPMError();

protected:
    explicit EAIPMError(const QString &text) : EAI(text) {}
};
class EAIPMCannotOpen : public EAIPMError
{
public:
    EAIPMCannotOpen();
};
class EAIPMCannotOpenGroup : public EAIPMError
{
public:
    explicit EAIPMCannotOpenGroup(const QString &group);
};
class EAIPMCannotCreateGroup : public EAIPMError
{
public:
    explicit EAIPMCannotCreateGroup(const QString &group);
};
class EAIPMCannotAddItem : public EAIPMError
{
public:
    EAIPMCannotAddItem(const QString &group, const QString &item, const QString &command);
};
class EAIPMCannotReplaceItem : public EAIPMError
{
public:
    EAIPMCannotReplaceItem(const QString &group, const QString &item);
};

// ---- desktop entries ----

// The Exec value of a program and its arguments: each argument quoted when it holds a
// character the entry format reserves, '%' doubled, then escaped as a text value.
QString DesktopExec(const QStringList &argv);
// A text value escaped for an entry: backslash, newline, tab and carriage return.
QString DesktopText(const QString &text);

struct TDesktopEntry
{
    QString Type = QStringLiteral("Application");
    QString Name;
    QStringList Argv;   // Application
    QString Path;       // Application: the working folder
    QString Url;        // Link
    QString Categories; // ';'-terminated list, or empty
};
QByteArray DesktopEntryText(const TDesktopEntry &entry);
// Writes the entry whole (a temporary file renamed over path), runnable so that a desktop
// trusts it; raises IEInstallShellLink with the reason when it cannot.
void WriteDesktopEntry(const QString &path, const TDesktopEntry &entry);

// The submenu of a group folder: its category (entries carry it, the merge file includes it),
// its ".directory" file and its merge file.
struct TXdgMenuFolder
{
    QString Category, DirectoryFile, MergeFile;
};
TXdgMenuFolder XdgMenuFolderOf(const QString &groupName);
// Writes the ".directory" and merge files of a group named groupName.
TXdgMenuFolder WriteXdgMenuFolder(const QString &groupName);

// Refreshes the desktop's menus after entries were written: by default runs
// `xdg-desktop-menu forceupdate` (bounded) when it is installed. Answers the previous one.
std::function<void()> SetMenuRefresher(std::function<void()> refresher);
void RefreshMenus();

// ---- the Program Manager ----

// The commands of the Program Manager, as sent over its conversation.
QString PMCreateGroupCommand(const QString &group);
// The group name is quoted: a ',' or ')' in it would otherwise end the field.
QString PMShowGroupCommand(const QString &group);
QString PMAddItemCommand(const QString &command, const QString &name, const QString &iconPath,
                         int iconIndex, const QString &defaultFolder, const QString &hotKey);
QString PMReplaceItemCommand(const QString &item);

// The conversation "PROGMAN"/"PROGMAN": commands executed, data items requested.
class TProgramManagerConversation
{
public:
    virtual ~TProgramManagerConversation() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool Execute(const QString &command) = 0;
    // The data item's text (lines separated by CR LF or LF); nothing when refused.
    virtual std::optional<QString> Request(const QString &item) = 0;
};

// The back end on this system: each group is a submenu folder below the Programs folder
// (GetProgramsDir), each item a desktop entry in it.
class TXdgProgramManager : public TProgramManagerConversation
{
public:
    bool Open() override { return true; }
    void Close() override {}
    bool Execute(const QString &command) override;
    std::optional<QString> Request(const QString &item) override;
    // The entry file of item in group.
    static QString ItemPath(const QString &group, const QString &item);

private:
    // The group the conversation shows, as Program Manager keeps its active group.
    QString FShown;
};

class TProgramManager
{
public:
    explicit TProgramManager(TProgramManagerConversation *conversation)
        : FConversation(conversation)
    {
    }
    ~TProgramManager();
    TProgramManager(const TProgramManager &) = delete;
    TProgramManager &operator=(const TProgramManager &) = delete;

    TProgramManagerConversation *Conversation() const { return FConversation; }
    void SetConversation(TProgramManagerConversation *conversation);
    bool Connected() const { return FConnected; }
    const QString &Group() const { return FGroup; }

    void Open();
    void SelectGroup(const QString &name);
    void CreateGroup(const QString &name);
    void AddItem(const QString &command, const QString &name, const QString &iconPath,
                 int iconIndex, const QString &defaultFolder, const QString &hotKey);
    void ReplaceItem(const QString &name);
    void GetGroups(QStringList &list);
    int ItemCount() const;
    QString GetItemField(int item, int field) const;
    int FindItem(const QString &name) const;

private:
    void ShowGroup();

    TProgramManagerConversation *FConversation;
    bool FConnected = false;
    QString FGroup;
    QStringList FLines;
};

// The process-wide Program Manager, over the back end of this system unless replaced.
TProgramManager &ProgramManager();

// ---- link groups and links ----

class TCustomShellLinkGroup : public TInstallObject
{
public:
    explicit TCustomShellLinkGroup(QObject *owner);
    int ClassID() const override { return ClassIdLinkGroup; }
    bool WalkedWithContainer() const override { return false; }
    void InstallContents() override;
    // The group's submenu files (written by InstallContents) go into the log; the entries
    // themselves are the links' records.
    void WriteUninstallLog(const QString &key) override;
    // The group's submenu name: the last folder of its destination.
    QString MenuName();

private:
    QStringList FMenuFiles;
};

class TMainLinkGroup : public TCustomShellLinkGroup
{
public:
    // Raises IEShellLinkGroup when one exists already.
    explicit TMainLinkGroup(QObject *owner);
    ~TMainLinkGroup() override;
    // Always the Programs menu; another specifier has no effect.
    void SetDestDirType(TCustomPathSpecifier *type) override;
    // A new container keeps the group's DestDir.
    void SetContainer(TInstallContainer *container) override;
};

// The main link group of the process, while it exists.
TMainLinkGroup *MainLinkGroup();

// How a link is made.
enum class TLinkKind { InternetShortcut, ShellLink, ProgramManagerItem };
TLinkKind ChooseLinkKind(bool internetShortcut, TMethodType method, int platformClass);

class TCustomInstallShellLink : public TInstallObject, public IShellLinkTarget
{
public:
    explicit TCustomInstallShellLink(QObject *owner);
    ~TCustomInstallShellLink() override;
    int ClassID() const override { return ClassIdLink; }
    bool WalkedWithContainer() const override { return false; }

    std::uint16_t HotKey = 0; // no equivalent in a desktop entry
    TMethodType Method = mtAutoDetect;
    QString Parameters;
    // While the script is being loaded the property writers only store.
    bool Loading = false;

    const QString &LinkName() const { return FLinkName; }
    void SetLinkName(const QString &name);
    TInstallContainer *ObjectLink() const override { return FObjectLink; }
    void SetObjectLink(TInstallContainer *object);
    const QString &ObjectLocation() const { return FObjectLocation; }
    void SetObjectLocation(const QString &location);
    TCustomPathSpecifier *ObjectLocationType() const { return FObjectLocationType; }
    void SetObjectLocationType(TCustomPathSpecifier *type);

    QString GetTargetPath();
    // The link's folder + LinkName, as the script names it.
    QString GetLinkFilePath();
    // The desktop entry this link is written as (LinkName's extension replaced by ".desktop",
    // the name cleaned so that it stays in its folder); for a Program Manager item the entry
    // of the back end's group.
    QString EntryFilePath();
    bool IsInternetShortcut() const;

    void InstallContents() override;
    void WriteUninstallLog(const QString &key) override;
    void ObjectDestroying(TInstallContainer *object) override;

    // The platform class that decides an automatic link; the running one unless set.
    std::optional<int> PlatformClassOverride;

private:
    TLinkKind Kind() const;
    QString CleanBaseName() const;
    void MakeShellLink();
    void MakeInternetShortcut();
    void MakeProgramManagerItem();
    QString ProgramManagerGroup();
    void CheckFolder(const QString &dir);

    QString FLinkName, FObjectLocation;
    QPointer<TInstallContainer> FObjectLink;
    QPointer<TCustomPathSpecifier> FObjectLocationType;
    bool FLogged = false;
};

// A link in the main link group's folder (+ its DestDir).
class TInstallMainLink : public TCustomInstallShellLink
{
public:
    // Raises IEInstallShellLink without a main link group.
    explicit TInstallMainLink(QObject *owner);
    // Raises IEInstallShellLink for any container but the main link group.
    void SetContainer(TInstallContainer *container) override;
    void SetDestDirType(TCustomPathSpecifier *type) override;
};

} // namespace setup
