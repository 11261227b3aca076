#pragma once
// Path specifiers: small components that name a folder and turn it into a path at install
// time. An install object names its destination as a specifier plus a relative text. Here are
// the base, the script-defined specifier, the fifteen built-in ones (the container's folder and
// archive, the menus, the desktop, program files, the setup's own folders), the two lists that
// hold them, and the meta variables of link command lines. Every specifier enters the list of
// all specifiers while it exists; the built-in ones also enter the list of standard
// specifiers. Main thread only.

#include "setup/KitExceptions.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <utility>

namespace setup {

class TInstallContainer;
class TInstallObject;

// A nil member offered to a specifier list.
class IEPathSpecifierList : public IException
{
public:
    using IException::IException;
};

// The meta variables of a link's folder or its container's folder could not be expanded.
class EAICannotExpandContainerDirMV : public EAI
{
public:
    using EAI::EAI;
};

// The meta variable of the main installation folder could not be expanded.
class EAICannotExpandInstallDirMV : public EAI
{
public:
    using EAI::EAI;
};

class TCustomPathSpecifier : public QObject
{
public:
    using TGetPathEvent = std::function<void(TInstallContainer *object, QString &path)>;

    explicit TCustomPathSpecifier(QObject *owner = nullptr);
    ~TCustomPathSpecifier() override;
    TCustomPathSpecifier(const TCustomPathSpecifier &) = delete;
    TCustomPathSpecifier &operator=(const TCustomPathSpecifier &) = delete;

    // Raises when this specifier cannot serve object; nothing by default.
    virtual void CheckObject(TInstallContainer *object);
    virtual QString GetDescription() const;
    virtual QString GetObjectDescription(TInstallContainer *object);
    // The folder for object: what OnGetPath leaves in an empty path (empty without a handler).
    virtual QString GetPath(TInstallContainer *object);
    virtual QString GetShortName() const;
    virtual QString GetObjectShortName(TInstallContainer *object);

    TGetPathEvent OnGetPath;
};

// A list of specifiers; it owns none of them.
class TPathSpecifierList
{
public:
    // Raises IEPathSpecifierList for nil.
    void Add(TCustomPathSpecifier *specifier);
    void Remove(TCustomPathSpecifier *specifier) { FItems.removeAll(specifier); }
    const QList<TCustomPathSpecifier *> &Items() const { return FItems; }

    // The first member of class T or of a class derived from it; none: IEPathSpecifier
    // "Could not find the path specifier".
    template <class T> T *FindSpecifier() const
    {
        if (T *found = Find<T>())
            return found;
        throw IEPathSpecifier(QStringLiteral("Could not find the path specifier"));
    }
    // The same, answering nullptr for none.
    template <class T> T *Find() const
    {
        for (TCustomPathSpecifier *item : FItems) {
            if (auto *found = dynamic_cast<T *>(item))
                return found;
        }
        return nullptr;
    }

private:
    QList<TCustomPathSpecifier *> FItems;
};

// Every specifier that exists, and the built-in ones, in the order of creation.
TPathSpecifierList &AllPathSpecifiers();
TPathSpecifierList &StandardPathSpecifiers();

// A specifier that the script defines: its path comes from OnGetPath.
class TPathSpecifier : public TCustomPathSpecifier
{
public:
    using TCustomPathSpecifier::TCustomPathSpecifier;
    QString Description = QStringLiteral("My cool new path specifier");
    QString GetDescription() const override { return Description; }
};

// Base of the built-in specifiers: GetPath checks the object, then computes the folder;
// OnGetPath plays no part. Each class has a fixed component name.
class TStandardPathSpecifier : public TCustomPathSpecifier
{
public:
    TStandardPathSpecifier(QObject *owner, QString componentName, QString description,
                           QString shortName = QString());
    ~TStandardPathSpecifier() override;

    const QString &ComponentName() const { return FComponentName; }
    QString GetDescription() const override { return FDescription; }
    QString GetShortName() const override;
    QString GetPath(TInstallContainer *object) final;

protected:
    virtual QString ComputePath(TInstallContainer *object) = 0;

private:
    QString FComponentName, FDescription, FShortName;
};

#define SETUP_STANDARD_SPECIFIER(name)                                                             \
    class name : public TStandardPathSpecifier                                                     \
    {                                                                                              \
    public:                                                                                        \
        explicit name(QObject *owner = nullptr);                                                   \
                                                                                                   \
    protected:                                                                                     \
        QString ComputePath(TInstallContainer *object) override;                                   \
    };

// The database engine's library folder (DLLPath of ShellFolders.h).
SETUP_STANDARD_SPECIFIER(TpsBDEDLL)
SETUP_STANDARD_SPECIFIER(TpsCommonFiles)
SETUP_STANDARD_SPECIFIER(TpsDesktopMenu)
SETUP_STANDARD_SPECIFIER(TpsProgramFiles)
SETUP_STANDARD_SPECIFIER(TpsProgramMenu)
SETUP_STANDARD_SPECIFIER(TpsStartMenu)
SETUP_STANDARD_SPECIFIER(TpsStartupMenu)
SETUP_STANDARD_SPECIFIER(TpsSystem)
SETUP_STANDARD_SPECIFIER(TpsWindow)

#undef SETUP_STANDARD_SPECIFIER

// Specifiers that need a setup engine: raise for an object when there is none.
class TEngineSpecifier : public TStandardPathSpecifier
{
public:
    using TStandardPathSpecifier::TStandardPathSpecifier;
    void CheckObject(TInstallContainer *object) override;
};

// The folder the user ran the setup program from.
class TpsInstallSource : public TEngineSpecifier
{
public:
    explicit TpsInstallSource(QObject *owner = nullptr);

protected:
    QString ComputePath(TInstallContainer *object) override;
};

// The engine's destination folder; the engine itself cannot use it.
class TpsMainInstall : public TEngineSpecifier
{
public:
    explicit TpsMainInstall(QObject *owner = nullptr);
    void CheckObject(TInstallContainer *object) override;

protected:
    QString ComputePath(TInstallContainer *object) override;
};

// The archive holding most of the files: beside the self-extracting program when the setup
// runs as one (-e<name>), else "files.1" in the folder the user last pointed to for a disk,
// or in the source folder.
class TpsMainArchiveFile : public TEngineSpecifier
{
public:
    explicit TpsMainArchiveFile(QObject *owner = nullptr);
    // Where the user last pointed the setup to a disk; empty at first.
    QString DiskFolder;

protected:
    QString ComputePath(TInstallContainer *object) override;
};

// The destination folder of the object's container.
class TpsContainerDestDir : public TStandardPathSpecifier
{
public:
    explicit TpsContainerDestDir(QObject *owner = nullptr);
    void CheckObject(TInstallContainer *object) override;
    // Names the container: the main installation directory, a group or directory by its
    // description, anything else by its component name.
    QString GetObjectDescription(TInstallContainer *object) override;
    QString GetObjectShortName(TInstallContainer *object) override;

protected:
    QString ComputePath(TInstallContainer *object) override;

private:
    // The container's text and whether it is the engine; nothing when object is not served.
    std::optional<std::pair<QString, bool>> ContainerText(TInstallContainer *object);
};

// The archive file of the object's container.
class TpsContainerArchiveFile : public TStandardPathSpecifier
{
public:
    explicit TpsContainerArchiveFile(QObject *owner = nullptr);
    void CheckObject(TInstallContainer *object) override;

protected:
    QString ComputePath(TInstallContainer *object) override;
};

// What a shell link shows the specifiers and the meta variables: the object it points to.
class IShellLinkTarget
{
public:
    virtual ~IShellLinkTarget() = default;
    virtual TInstallContainer *ObjectLink() const = 0;
};

// For a shell link: the installed path of the file it points to, or the folder of any other
// object it points to.
class TpsObjectLink : public TStandardPathSpecifier
{
public:
    explicit TpsObjectLink(QObject *owner = nullptr);
    void CheckObject(TInstallContainer *object) override;

protected:
    QString ComputePath(TInstallContainer *object) override;
};

// The one instance of each container specifier that the install objects take when they are
// attached to a container; they count as the process's standard ones of their class.
TpsContainerDestDir *psContainerDestDir();
TpsContainerArchiveFile *psContainerArchiveFile();

// For each of the fourteen classes from TpsBDEDLL to TpsWindow (TpsObjectLink is not one of
// them): when no standard specifier of that class or a derived one exists, makes one owned by
// owner and named by its component name, so that the script finds it by that name.
void EnsureStandardSpecifiers(QObject *owner);

// The meta variables of a link's texts: "%%" is '%'; %a the link's folder, %b Programs, %c
// the folder of the link's container, %d the desktop, %f common files, %i the main
// installation folder, %m the start menu, %p program files, %s the system folder, %w the
// Windows folder (either case, without a trailing separator). Any other letter goes with its
// '%', as does a '%' at the end. Raises EAICannotExpandContainerDirMV for %a or %c without a
// link or container and EAICannotExpandInstallDirMV for %i without an engine.
QString ExpandMetaVariables(const QString &text, TInstallObject *link);

} // namespace setup
