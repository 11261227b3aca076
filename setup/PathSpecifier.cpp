/*
 * Resolves install objects to folders and files, through specifier objects and through percent
 * letters in a text. Specifiers enter a process-wide list when constructed and leave it when
 * destroyed; the standard ones are also kept in a second list. A standard specifier's GetPath runs
 * CheckObject first, which throws when the object does not suit, and then ComputePath, which
 * relies on that check and casts without testing again. EnsureStandardSpecifiers completes the
 * standard set, with the two container specifiers shared by the whole process. ExpandMetaVariables
 * works without the specifiers but draws on the same folder functions and the same engine.
 */
#include "setup/PathSpecifier.h"

#include "setup/InstallEngine.h"
#include "setup/InstallTree.h"
#include "setup/Kit.h"
#include "setup/KitExceptions.h"
#include "setup/ShellFolders.h"

namespace setup {

namespace {

// The check shared by both container specifiers: the object must be a TInstallObject and have a
// Container. A null object fails the cast and is reported with an empty name. noContainer is a
// message with one %s for the object's name. The result is not null, and neither is its Container.
TInstallObject *ServedObject(TInstallContainer *object, const QString &specifier,
                             const QString &noContainer)
{
    auto *served = dynamic_cast<TInstallObject *>(object);
    if (!served) {
        throw IEPathSpecifier(
            QStringLiteral("%s must be a %s to use the %s path specifier"),
            {object ? object->Name() : QString(), QStringLiteral("TInstallObject"), specifier});
    }
    if (!served->Container())
        throw IEPathSpecifier(noContainer, {served->Name()});
    return served;
}

// Accepts null, so that an error message can be built for a missing object too.
QString NameOf(TInstallContainer *object)
{
    return object ? object->Name() : QString();
}

// A folder with one trailing separator less; a lone "/" stays.
QString Trimmed(const QString &folder)
{
    // One separator at most is removed: "/opt/app/" becomes "/opt/app", and "/opt//" becomes
    // "/opt/". The size test is what keeps the root "/" from turning into an empty text.
    if (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        return folder.chopped(1);
    return folder;
}

// As AddBackslash: an empty folder stays empty.
QString WithSeparator(const QString &folder)
{
    // "/src" becomes "/src/" and "/src/" stays. The explicit QString gives both branches of the
    // conditional one type, even where + yields a string builder expression.
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : QString(folder + u'/');
}

} // namespace

// ---- the lists ----

void TPathSpecifierList::Add(TCustomPathSpecifier *specifier)
{
    // Null is refused on entry, so Add cannot leave an empty slot in the list. The list stores
    // bare pointers; specifiers take themselves out in their destructors.
    if (!specifier) {
        throw IEPathSpecifierList(
            QStringLiteral("Tried to add a nil object to the path specifier list"));
    }
    FItems.append(specifier);
}

TPathSpecifierList &AllPathSpecifiers()
{
    // A function static exists from its first use, so a specifier can register whatever the order
    // of static initialisation. Its construction also ends before that of the specifier
    // registering in it, so at exit it outlives the static specifiers, whose destructors still
    // call Remove on it.
    static TPathSpecifierList list;
    return list;
}

TPathSpecifierList &StandardPathSpecifiers()
{
    static TPathSpecifierList list;
    return list;
}

// ---- TCustomPathSpecifier ----

TCustomPathSpecifier::TCustomPathSpecifier(QObject *owner) : QObject(owner)
{
    AllPathSpecifiers().Add(this);
}

TCustomPathSpecifier::~TCustomPathSpecifier()
{
    // For a standard specifier this runs second: its own destructor has already taken it out of
    // the standard list.
    AllPathSpecifiers().Remove(this);
}

// By default every object is accepted, null included; a specifier that makes demands overrides
// this and throws.
void TCustomPathSpecifier::CheckObject(TInstallContainer *) {}

QString TCustomPathSpecifier::GetDescription() const
{
    return QStringLiteral("Unspecified");
}

QString TCustomPathSpecifier::GetObjectDescription(TInstallContainer *)
{
    return GetDescription();
}

QString TCustomPathSpecifier::GetPath(TInstallContainer *object)
{
    // The handler fills path by reference; with no handler the answer is an empty path.
    // CheckObject is not called on this route, unlike in TStandardPathSpecifier.
    QString path;
    if (OnGetPath)
        OnGetPath(object, path);
    return path;
}

QString TCustomPathSpecifier::GetShortName() const
{
    return GetDescription();
}

QString TCustomPathSpecifier::GetObjectShortName(TInstallContainer *object)
{
    // The defaults form a chain: the object's short name falls back to its description, and that
    // to GetDescription. A class that overrides GetDescription alone thereby changes all four
    // texts.
    return GetObjectDescription(object);
}

// ---- TStandardPathSpecifier ----

TStandardPathSpecifier::TStandardPathSpecifier(QObject *owner, QString componentName,
                                               QString description, QString shortName)
    : TCustomPathSpecifier(owner), FComponentName(std::move(componentName)),
      FDescription(std::move(description)), FShortName(std::move(shortName))
{
    StandardPathSpecifiers().Add(this);
}

TStandardPathSpecifier::~TStandardPathSpecifier()
{
    StandardPathSpecifiers().Remove(this);
}

QString TStandardPathSpecifier::GetShortName() const
{
    // Specifiers made without a short name show their description instead, as psContainerDestDir
    // does with "Path of the group (container)".
    return FShortName.isEmpty() ? GetDescription() : FShortName;
}

QString TStandardPathSpecifier::GetPath(TInstallContainer *object)
{
    // The check must come first: the overrides of ComputePath use the engine, the container or the
    // link without testing for null.
    CheckObject(object);
    return ComputePath(object);
}

// ---- the folders of the desktop and the system ----

#define SETUP_FOLDER_SPECIFIER(name, component, description, shortName, path)                      \
    name::name(QObject *owner)                                                                     \
        : TStandardPathSpecifier(owner, QStringLiteral(component), QStringLiteral(description),    \
                                 QStringLiteral(shortName))                                        \
    {                                                                                              \
    }                                                                                              \
    QString name::ComputePath(TInstallContainer *)                                                 \
    {                                                                                              \
        return path;                                                                               \
    }

// The path argument of the macro lands in the body of ComputePath, so the folder is asked for at
// each request and not stored at construction. These specifiers ignore the object they are given.
SETUP_FOLDER_SPECIFIER(TpsBDEDLL, "psBDEDLL", "Borland Database Engine DLL Path", "BDE DLL",
                       DLLPath())
SETUP_FOLDER_SPECIFIER(TpsCommonFiles, "psCommonFiles",
                       "Path of the common files directory under the program files directory",
                       "Common files", GetCommonFilesDir())
SETUP_FOLDER_SPECIFIER(TpsDesktopMenu, "psDesktopMenu", "Path of the Desktop", "Desktop",
                       GetDesktopDir())
SETUP_FOLDER_SPECIFIER(TpsProgramFiles, "psProgramFiles", "Path of the program files directory",
                       "Program files", GetProgramFilesDir())
SETUP_FOLDER_SPECIFIER(TpsProgramMenu, "psProgramMenu",
                       "Path of the Programs folder under the Start Menu", "Program menu",
                       GetProgramsDir())
SETUP_FOLDER_SPECIFIER(TpsStartMenu, "psStartMenu", "Path of Start Menu", "Start menu",
                       GetStartMenuDir())
SETUP_FOLDER_SPECIFIER(TpsStartupMenu, "psStartupMenu",
                       "Path of the Startup folder in the Programs folder under the Start Menu",
                       "Startup menu", GetStartupDir())
SETUP_FOLDER_SPECIFIER(TpsSystem, "psSystem", "Path of system directory", "System dir",
                       SystemFolder())
SETUP_FOLDER_SPECIFIER(TpsWindow, "psWindow", "Path of the Windows directory", "Windows dir",
                       WindowsFolder())

#undef SETUP_FOLDER_SPECIFIER

// ---- the setup's own folders ----

void TEngineSpecifier::CheckObject(TInstallContainer *object)
{
    // Tested at each request for a path, because the engine specifiers' ComputePath uses Engine()
    // straight away. The object serves the message alone and may be null.
    if (!Engine()) {
        throw IEPathSpecifier(QStringLiteral("There is no TInstall component so the path "
                                             "specifier could not be expanded for %s"),
                              {NameOf(object)});
    }
}

TpsInstallSource::TpsInstallSource(QObject *owner)
    : TEngineSpecifier(owner, QStringLiteral("psInstallSource"),
                       QStringLiteral("Path from which the user ran the install"),
                       QStringLiteral("Install source"))
{
}

QString TpsInstallSource::ComputePath(TInstallContainer *)
{
    return Engine()->SourceDir();
}

TpsMainInstall::TpsMainInstall(QObject *owner)
    : TEngineSpecifier(owner, QStringLiteral("psMainInstall"),
                       QStringLiteral("Main installation directory"),
                       QStringLiteral("Main install dir"))
{
}

void TpsMainInstall::CheckObject(TInstallContainer *object)
{
    TEngineSpecifier::CheckObject(object);
    // ComputePath answers with the engine's own destination, so an engine using this specifier
    // would have its folder defined by itself. The cast brings both pointers to the same base type
    // for the comparison.
    if (object && object == static_cast<TInstallContainer *>(Engine())) {
        throw IEPathSpecifier(QStringLiteral("Cannot use the ddMainInstallDir path specifier for "
                                             "a TInstall component"));
    }
}

QString TpsMainInstall::ComputePath(TInstallContainer *)
{
    return Engine()->GetDestinationDir();
}

TpsMainArchiveFile::TpsMainArchiveFile(QObject *owner)
    : TEngineSpecifier(owner, QStringLiteral("psMainArchiveFile"),
                       QStringLiteral("Archive containing most or all non-internet installation "
                                      "files"),
                       QStringLiteral("Main archive"))
{
}

QString TpsMainArchiveFile::ComputePath(TInstallContainer *)
{
    const TCustomInstall *engine = Engine();
    // With the e switch the archive is the self-extracting program itself, and DiskFolder is not
    // looked at: "-eSetup.exe" with the source folder "/media/cd" gives "/media/cd/Setup.exe". A
    // blank value raises IEInstall.
    if (engine->Switches().Has('e')) {
        const QString program = engine->Switches().Value('e').trimmed();
        if (program.isEmpty()) {
            throw IEInstall(QStringLiteral("You forgot to pass in the name of the "
                                           "self-extracting executable. Usage example: "
                                           "\"-eSetup.exe\""));
        }
        return WithSeparator(engine->SourceDir()) + program;
    }
    // A DiskFolder of "/disk2" gives "/disk2/files.1"; a blank one falls back to the source
    // folder. If the chosen folder is empty, no separator is added and the result is the relative
    // name "files.1".
    const QString folder = DiskFolder.trimmed().isEmpty() ? engine->SourceDir() : DiskFolder;
    return WithSeparator(folder) + QStringLiteral("files.1");
}

// ---- the container's folder and archive ----

TpsContainerDestDir::TpsContainerDestDir(QObject *owner)
    : TStandardPathSpecifier(owner, QStringLiteral("psContainerDestDir"),
                             QStringLiteral("Path of the group (container)"))
{
}

void TpsContainerDestDir::CheckObject(TInstallContainer *object)
{
    // The returned pointer is not needed here; the call is made for the exceptions it throws.
    ServedObject(object, QStringLiteral("psContainerDestDir"),
                 QStringLiteral("Cannot use ddContainerDestDir for %s unless you assign a "
                                "Container"));
}

// Gives the text that names the object's container, and a flag that is true when the container is
// the engine, in which case the text is empty. No value means the object has no usable container:
// the exception is caught here, so that asking for a description does not fail where asking for a
// path would.
std::optional<std::pair<QString, bool>>
TpsContainerDestDir::ContainerText(TInstallContainer *object)
{
    try {
        CheckObject(object);
    } catch (const IEPathSpecifier &) {
        return std::nullopt;
    }
    TInstallContainer *container = static_cast<TInstallObject *>(object)->Container();
    // Tested before the file container case, so that an engine gets the flag whatever else it
    // derives from.
    if (dynamic_cast<TCustomInstall *>(container))
        return std::pair{QString(), true};
    // File containers go by their Description, other containers by their component name.
    if (auto *files = dynamic_cast<TFileContainer *>(container))
        return std::pair{files->Description, false};
    return std::pair{container->Name(), false};
}

QString TpsContainerDestDir::GetObjectDescription(TInstallContainer *object)
{
    const auto text = ContainerText(object);
    if (!text)
        return GetDescription();
    if (text->second)
        return QStringLiteral("Main installation directory");
    // Reading the container again needs no check, because ContainerText gave a value only after
    // CheckObject had passed.
    TInstallContainer *container = static_cast<TInstallObject *>(object)->Container();
    // A file container that is not an install group reads "Path of the <Data> directory"; groups,
    // and containers that are not file containers, read "Path of the <Data> group".
    const bool directory = dynamic_cast<TFileContainer *>(container) &&
                           !dynamic_cast<TCustomInstallGroup *>(container);
    return (directory ? QStringLiteral("Path of the <%1> directory")
                      : QStringLiteral("Path of the <%1> group"))
        .arg(text->first);
}

QString TpsContainerDestDir::GetObjectShortName(TInstallContainer *object)
{
    const auto text = ContainerText(object);
    if (!text)
        return GetShortName();
    if (text->second)
        return QStringLiteral("Main installation directory");
    return u'<' + text->first + u'>';
}

QString TpsContainerDestDir::ComputePath(TInstallContainer *object)
{
    // CheckObject has established both the object's type and its Container; called without it,
    // this would cast and dereference blindly.
    return static_cast<TInstallObject *>(object)->Container()->GetDestinationDir();
}

TpsContainerArchiveFile::TpsContainerArchiveFile(QObject *owner)
    : TStandardPathSpecifier(owner, QStringLiteral("psContainerArchiveFile"),
                             QStringLiteral("Path to the archive file of the container"),
                             QStringLiteral("Container archive file"))
{
}

void TpsContainerArchiveFile::CheckObject(TInstallContainer *object)
{
    TInstallObject *served =
        ServedObject(object, QStringLiteral("psContainerArchiveFile"),
                     QStringLiteral("Cannot use ddContainerArchiveFile for %s unless you assign "
                                    "a Container"));
    // A Container alone is not enough here: it must be a TFileRelated, since that is the class
    // asked for the archive path.
    if (!dynamic_cast<TFileRelated *>(served->Container())) {
        throw IEPathSpecifier(QStringLiteral("Cannot use the ddContainerArchiveFile path "
                                             "specifier for %s because the Container is not a "
                                             "TFileRelated descendant"),
                              {served->Name()});
    }
}

QString TpsContainerArchiveFile::ComputePath(TInstallContainer *object)
{
    // These two casts mirror the two checks in CheckObject, so a change to one needs the same
    // change in the other.
    return static_cast<TFileRelated *>(static_cast<TInstallObject *>(object)->Container())
        ->GetArchivePath();
}

// ---- the object a link points to ----

TpsObjectLink::TpsObjectLink(QObject *owner)
    : TStandardPathSpecifier(owner, QStringLiteral("psObjectLink"),
                             QStringLiteral("Path of the file or file group in the ObjectLink "
                                            "property"))
{
}

void TpsObjectLink::CheckObject(TInstallContainer *object)
{
    // Asks for the link interface and not for a particular class, so any install object
    // implementing it qualifies. A null object gives a null link and is reported with an empty
    // name.
    const auto *link = dynamic_cast<IShellLinkTarget *>(object);
    if (!link) {
        throw IEPathSpecifier(
            QStringLiteral("%s must be a %s to use the %s path specifier"),
            {NameOf(object), QStringLiteral("TCustomInstallShellLink"), ComponentName()});
    }
    if (!link->ObjectLink()) {
        throw IEPathSpecifier(QStringLiteral("Cannot use ddObjectLink for %s unless you assign "
                                             "a value to ObjectLink"),
                              {NameOf(object)});
    }
}

QString TpsObjectLink::ComputePath(TInstallContainer *object)
{
    // The cast and the target are used untested because CheckObject has verified both. A link to a
    // single file resolves to that file's DestinationPath, any other target to its destination
    // folder.
    TInstallContainer *target = dynamic_cast<IShellLinkTarget *>(object)->ObjectLink();
    if (auto *file = dynamic_cast<TCustomInstallFile *>(target))
        return file->DestinationPath();
    return target->GetDestinationDir();
}

// ---- the standard set ----

TpsContainerDestDir *psContainerDestDir()
{
    // Made on the first call and registered by its constructor. It has no owner, so no QObject
    // parent deletes it, and its address stays the same until exit, which comparing specifiers by
    // pointer depends on.
    static TpsContainerDestDir specifier;
    return &specifier;
}

TpsContainerArchiveFile *psContainerArchiveFile()
{
    static TpsContainerArchiveFile specifier;
    return &specifier;
}

namespace {

// Makes a specifier unless the standard list already holds one of that type, so repeated calls add
// nothing, even with another owner. A new one belongs to owner; when that is destroyed the
// specifier leaves the list, and a later call can make it anew.
template <class T> void EnsureSpecifier(QObject *owner)
{
    if (StandardPathSpecifiers().Find<T>())
        return;
    auto *made = new T(owner);
    made->setObjectName(made->ComponentName());
}

} // namespace

void EnsureStandardSpecifiers(QObject *owner)
{
    // The container specifiers are the process's shared ones: the tree compares an object's
    // specifier with them when it changes containers.
    psContainerDestDir()->setObjectName(psContainerDestDir()->ComponentName());
    psContainerArchiveFile()->setObjectName(psContainerArchiveFile()->ComponentName());
    EnsureSpecifier<TpsBDEDLL>(owner);
    EnsureSpecifier<TpsCommonFiles>(owner);
    // This and the next line find the shared instances, because the accessor calls above have
    // already constructed and registered them. If these came first, a second instance with another
    // address would be made and owned by owner.
    EnsureSpecifier<TpsContainerArchiveFile>(owner);
    EnsureSpecifier<TpsContainerDestDir>(owner);
    EnsureSpecifier<TpsDesktopMenu>(owner);
    EnsureSpecifier<TpsInstallSource>(owner);
    EnsureSpecifier<TpsMainInstall>(owner);
    EnsureSpecifier<TpsProgramFiles>(owner);
    EnsureSpecifier<TpsProgramMenu>(owner);
    EnsureSpecifier<TpsStartMenu>(owner);
    EnsureSpecifier<TpsStartupMenu>(owner);
    EnsureSpecifier<TpsSystem>(owner);
    EnsureSpecifier<TpsMainArchiveFile>(owner);
    EnsureSpecifier<TpsWindow>(owner);
}

// ---- meta variables ----

namespace {

// Takes an English Latin-1 literal and translates it before throwing. Being noreturn, it lets the
// cases below use link right after their null test.
[[noreturn]] void RaiseContainerDir(const char *english)
{
    throw EAICannotExpandContainerDirMV(TranslateExceptionText(QString::fromLatin1(english)));
}

// Gives the folder for one letter, in either case. known tells an unknown letter from a known one
// whose folder happens to be empty. A null link matters to %a and %c alone, and a missing engine
// to %i.
QString MetaVariable(QChar letter, TInstallObject *link, bool &known)
{
    known = true;
    switch (letter.toLower().unicode()) {
    case u'a':
        if (!link)
            RaiseContainerDir("Cannot expand the %a meta variable because the component is Nil");
        return link->GetDestinationDir();
    case u'b':
        return GetProgramsDir();
    case u'c':
        if (!link)
            RaiseContainerDir("Cannot expand the %c meta variable because the component is Nil");
        if (!link->Container()) {
            RaiseContainerDir("Cannot expand the %c meta variable because the Container "
                              "property is Nil");
        }
        // The container's folder, where %a gives the destination of the link itself.
        return link->Container()->GetDestinationDir();
    case u'd':
        return GetDesktopDir();
    case u'f':
        return GetCommonFilesDir();
    case u'i':
        if (!Engine()) {
            throw EAICannotExpandInstallDirMV(
                TranslateExceptionText(QStringLiteral("Cannot expand the %i meta variable "
                                                      "because there is no TInstall component")));
        }
        return Engine()->GetDestinationDir();
    case u'm':
        return GetStartMenuDir();
    case u'p':
        return GetProgramFilesDir();
    case u's':
        return SystemFolder();
    case u'w':
        return WindowsFolder();
    default:
        known = false;
        return {};
    }
}

} // namespace

// One pass from left to right; inserted folders are not scanned again, so a percent sign inside a
// folder name stays as it is. If the desktop folder is "/home/u/Desktop/", then "%d/app 100%%"
// becomes "/home/u/Desktop/app 100%".
QString ExpandMetaVariables(const QString &text, TInstallObject *link)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'%') {
            result += text.at(i);
            continue;
        }
        // A single percent sign at the very end has no letter and is dropped: "50%" gives "50".
        if (++i >= text.size())
            break;
        if (text.at(i) == u'%') {
            result += u'%';
            continue;
        }
        bool known = false;
        const QString folder = MetaVariable(text.at(i), link, known);
        // The separator is taken off because the text usually supplies its own after the letter,
        // which would otherwise be doubled. An unknown letter vanishes along with its percent
        // sign: "a%xb" gives "ab".
        if (known)
            result += Trimmed(folder);
    }
    return result;
}

} // namespace setup
