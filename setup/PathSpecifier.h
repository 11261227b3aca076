#pragma once
// Path specifiers: small components that name a folder and turn it into a path at install
// time. An install object names its destination as a specifier plus a relative text. Here are
// the base, the script-defined specifier and the two that stand for an object's container;
// the folders of the desktop (program files, menus, system) come with the built-in ones.
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>

namespace setup {

class TInstallContainer;

class TCustomPathSpecifier : public QObject
{
public:
    using TGetPathEvent = std::function<void(TInstallContainer *object, QString &path)>;

    explicit TCustomPathSpecifier(QObject *owner = nullptr);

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

// A specifier that the script defines: its path comes from OnGetPath.
class TPathSpecifier : public TCustomPathSpecifier
{
public:
    using TCustomPathSpecifier::TCustomPathSpecifier;
    QString Description = QStringLiteral("My cool new path specifier");
    QString GetDescription() const override { return Description; }
};

// The destination folder of the object's container.
class TpsContainerDestDir : public TCustomPathSpecifier
{
public:
    using TCustomPathSpecifier::TCustomPathSpecifier;
    void CheckObject(TInstallContainer *object) override;
    QString GetDescription() const override;
    QString GetPath(TInstallContainer *object) override;
};

// The archive file of the object's container.
class TpsContainerArchiveFile : public TCustomPathSpecifier
{
public:
    using TCustomPathSpecifier::TCustomPathSpecifier;
    void CheckObject(TInstallContainer *object) override;
    QString GetDescription() const override;
    QString GetPath(TInstallContainer *object) override;
};

// The one instance of each container specifier that the install objects take when they are
// attached to a container.
TpsContainerDestDir *psContainerDestDir();
TpsContainerArchiveFile *psContainerArchiveFile();

} // namespace setup
