#include "setup/PathSpecifier.h"

#include "setup/InstallTree.h"
#include "setup/KitExceptions.h"

namespace setup {

namespace {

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

} // namespace

TCustomPathSpecifier::TCustomPathSpecifier(QObject *owner) : QObject(owner) {}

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
    return GetObjectDescription(object);
}

void TpsContainerDestDir::CheckObject(TInstallContainer *object)
{
    ServedObject(object, QStringLiteral("psContainerDestDir"),
                 QStringLiteral("Cannot use ddContainerDestDir for %s unless you assign a "
                                "Container"));
}

QString TpsContainerDestDir::GetDescription() const
{
    return QStringLiteral("Path of the group (container)");
}

QString TpsContainerDestDir::GetPath(TInstallContainer *object)
{
    CheckObject(object);
    return static_cast<TInstallObject *>(object)->Container()->GetDestinationDir();
}

void TpsContainerArchiveFile::CheckObject(TInstallContainer *object)
{
    TInstallObject *served =
        ServedObject(object, QStringLiteral("psContainerArchiveFile"),
                     QStringLiteral("Cannot use ddContainerArchiveFile for %s unless you assign "
                                    "a Container"));
    if (!dynamic_cast<TFileRelated *>(served->Container())) {
        throw IEPathSpecifier(QStringLiteral("Cannot use the ddContainerArchiveFile path "
                                             "specifier for %s because the Container is not a "
                                             "TFileRelated descendant"),
                              {served->Name()});
    }
}

QString TpsContainerArchiveFile::GetDescription() const
{
    return QStringLiteral("Path to the archive file of the container");
}

QString TpsContainerArchiveFile::GetPath(TInstallContainer *object)
{
    CheckObject(object);
    return static_cast<TFileRelated *>(static_cast<TInstallObject *>(object)->Container())
        ->GetArchivePath();
}

TpsContainerDestDir *psContainerDestDir()
{
    static TpsContainerDestDir specifier;
    return &specifier;
}

TpsContainerArchiveFile *psContainerArchiveFile()
{
    static TpsContainerArchiveFile specifier;
    return &specifier;
}

} // namespace setup
