/*
 * Brings up one tool page in stages and translates failures in both directions. The constructor
 * loads the factory, initializes it, creates the control, then fetches its widget and connects
 * itself as the event sink; a failure after the control exists frees it before raising. Later
 * calls go through Call, where Guarded turns an escaped exception into a failed result and Check
 * turns a failed result into an EToolPageError. Events travel the other way, from the control
 * through GetCurrRef and ShowHelp to the handlers.
 */
#include "console/ToolPageX.h"

#include "console/ToolPages.h"
#include "nw/NwClient.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "plugins/toolpage/ToolGuid.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <QtCore/QPluginLoader>
#include <QtWidgets/QWidget>
#include <utility>

namespace console {

namespace {

using toolpage::TToolResult;

QString Tr(const char *Text)
{
    return QCoreApplication::translate("console::TToolPageX", Text);
}

QString CantLoad(const QString &Path, const QString &Reason)
{
    QString text = Tr("Can't load component %1").arg(Path);
    if (!Reason.isEmpty())
        text += QLatin1Char('\r') + Reason;
    return text;
}

// The entry a tool-page library lacks, and the library.
QString CantFindProc(const QString &Entry, const QString &Path)
{
    return Tr("Can't find proc %1 in component module").arg(Entry) + QLatin1Char('\r') + Path;
}

QString OtherVersion(const QString &Path, std::uint32_t Version)
{
    return Tr("%1 was built against version %2 of the tool-page interface; this console uses "
              "version %3")
        .arg(Path)
        .arg(Version)
        .arg(toolpage::ToolPageInterfaceVersion);
}

// The result of a call into a plug-in, with whatever it let escape caught here as a failure.
template <typename F> TToolResult Guarded(F &&Operation) noexcept
{
    try {
        return Operation();
    } catch (const std::exception &e) {
        return TToolResult::Failure(QString::fromLocal8Bit(e.what()),
                                    toolpage::ToolUnexpectedException);
    } catch (...) {
        return TToolResult::Failure(Tr("The tool page raised an unknown exception"),
                                    toolpage::ToolUnexpectedException);
    }
}

[[noreturn]] void RaiseFailure(const TToolResult &Result)
{
    // The plug-in's own text wins; the code is spelled out only when the text is empty, and it
    // travels in the exception either way.
    const QString text = Result.Message.isEmpty()
                             ? Tr("The tool page failed (code %1)").arg(Result.Code)
                             : Result.Message;
    throw EToolPageError(text, Result.Code);
}

void Check(const TToolResult &Result)
{
    if (!Result.Ok())
        RaiseFailure(Result);
}

// The library's factory, loaded; raises what makes the library unusable.
toolpage::IToolPageFactory &LoadFactory(const QString &Path)
{
    const QFileInfo file(Path);
    if (!file.isFile())
        throw EToolPageError(CantLoad(Path, file.exists() ? Tr("The path names a folder")
                                                          : Tr("The file does not exist")));
    // The metadata is read from the file without loading it, so a library with the wrong interface
    // id is refused before any of its code runs.
    const TPluginMetaData meta = ReadPluginMetaData(Path);
    if (!meta.IsPlugin) {
        // Told apart from a library that cannot be loaded at all, which says why.
        QLibrary library(Path);
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        // A successful load here means the file is a working library that merely lacks the plug-in
        // entry. It is unloaded again because nothing in it will be used.
        if (!library.load())
            throw EToolPageError(CantLoad(Path, library.errorString()));
        library.unload();
        throw EToolPageError(CantFindProc(QStringLiteral("qt_plugin_instance"), Path));
    }
    if (meta.Iid != QLatin1String(NW_TOOLPAGE_FACTORY_IID)) {
        // An id of the same family with another number, such as one ending in "/1" where the
        // console's ends in "/2", is reported as a version mismatch. An id of another family
        // yields no version and is reported as a missing entry.
        if (const auto version = ToolInterfaceVersionOfIid(meta.Iid))
            throw EToolPageError(OtherVersion(Path, *version));
        throw EToolPageError(CantFindProc(QLatin1String(NW_TOOLPAGE_FACTORY_IID), Path));
    }
    // Every symbol is bound now, so that a missing one fails here rather than in a later call.
    // A plug-in stays loaded for the rest of the run: its classes may be in use anywhere.
    QPluginLoader loader(Path);
    loader.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    if (!loader.load())
        throw EToolPageError(CantLoad(Path, loader.errorString()));
    // Qt keeps one root object per library, so a second page from the same file gets the same
    // factory. Destroying the loader does not unload the library, which is why the returned
    // reference stays valid after this function.
    auto *factory = qobject_cast<toolpage::IToolPageFactory *>(loader.instance());
    if (!factory)
        throw EToolPageError(CantFindProc(QLatin1String(NW_TOOLPAGE_FACTORY_IID), Path));
    std::uint32_t version = 0;
    // InterfaceVersion returns a plain number, so the lambda stores it and reports success to fit
    // what Guarded expects. This asks the compiled code itself, in addition to the id in the
    // metadata.
    Check(Guarded([&] {
        version = factory->InterfaceVersion();
        return TToolResult::Success();
    }));
    if (version != toolpage::ToolPageInterfaceVersion)
        throw EToolPageError(OtherVersion(Path, version));
    return *factory;
}

} // namespace

toolpage::TToolHostServices HostServices(const QString &LibraryPath)
{
    toolpage::TToolHostServices host;
    host.Client = nw::HasNWClient() ? &nw::NWClient() : nullptr;
    host.LibraryPath = LibraryPath;
    host.ShowMessage = [](int Kind, const QString &Text, int Buttons) {
        // Kind, buttons and answer cross the plug-in boundary as plain integers, so the plug-in's
        // numbers must match the platform enums.
        return int(platform::showMessage(platform::MessageKind(Kind), Text,
                                         platform::MessageButtons(Buttons)));
    };
    host.MessageCaption = platform::messageCaption();
    host.ShowHelp = [](const QString &HelpFile, int Context) {
        platform::showHelp(HelpFile, Context);
    };
    return host;
}

TToolPageX::TToolPageX(const QString &ClassIdText, const QString &LibraryPath, QWidget *Parent)
    : FLibraryPath(LibraryPath)
{
    toolpage::IToolPageFactory &factory = LoadFactory(LibraryPath);
    // Runs for every page created, also when an earlier page has already initialized the same
    // factory.
    Check(Guarded([&] { return factory.Initialize(HostServices(LibraryPath)); }));
    const std::optional<toolpage::TGuid> classId = toolpage::TagToGuid(ClassIdText);
    if (!classId)
        throw EToolPageError(Tr("\"%1\" names no tool page class").arg(ClassIdText),
                             toolpage::ToolClassNotRegistered);
    toolpage::IToolPage *page = nullptr;
    const TToolResult created =
        Guarded([&] { return factory.CreateToolPage(*classId, Parent, &page); });
    if (!created.Ok()) {
        // A control made before the failure is not the console's to keep.
        if (page)
            Guarded([&] {
                delete page;
                return TToolResult::Success();
            });
        // The console supplies its own wording only when the plug-in reported an unregistered
        // class without a text.
        if (created.Code == toolpage::ToolClassNotRegistered && created.Message.isEmpty())
            throw EToolPageError(Tr("Class %1 is not registered in %2")
                                     .arg(toolpage::GuidToText(*classId), LibraryPath),
                                 created.Code);
        RaiseFailure(created);
    }
    if (!page)
        throw EToolPageError(
            Tr("%1 made no control for class %2").arg(LibraryPath, toolpage::GuidToText(*classId)));
    // Stored before the control is connected, because Close finds the control through FPage. When
    // a constructor throws, the destructor does not run, so the failure path below has to free the
    // control itself.
    FPage = page;
    const TToolResult connected = Guarded([&] {
        FWidget = page->Widget();
        page->EventSinkChanged(this);
        return TToolResult::Success();
    });
    if (!connected.Ok() || !FWidget) {
        try {
            Close();
        } catch (const EToolPageError &) {
            // The first failure is the one to tell.
        }
        if (!connected.Ok())
            RaiseFailure(connected);
        throw EToolPageError(Tr("%1 made a control without a window").arg(LibraryPath));
    }
}

TToolPageX::~TToolPageX()
{
    try {
        Close();
    } catch (const EToolPageError &) {
        // A destructor has no one to tell; Close is where failures are reported.
    }
}

void TToolPageX::Close()
{
    if (!FPage)
        return;
    // FPage is cleared before the plug-in is called: should it re-enter during the disconnect, a
    // nested Close returns at once and a nested Call raises instead of using a control that is
    // being freed.
    toolpage::IToolPage *page = std::exchange(FPage, nullptr);
    const TToolResult disconnected = Guarded([&] {
        page->EventSinkChanged(nullptr);
        return TToolResult::Success();
    });
    if (FWidget)
        FWidget->hide();
    // The control frees its widget with itself; one it left behind goes here.
    delete page;
    // FWidget is a QPointer, so it has turned null if the control deleted its widget, and this
    // delete then does nothing.
    delete FWidget.data();
    FWidget = nullptr;
    // Checked last, so that a failed disconnect is raised only after the control and widget are
    // gone.
    Check(disconnected);
}

template <typename F> void TToolPageX::Call(F &&Operation)
{
    // Must come before the operation runs, since the lambdas passed in dereference FPage.
    if (!FPage)
        throw EToolPageError(Tr("The tool page is closed"));
    Check(Guarded(std::forward<F>(Operation)));
}

void TToolPageX::SetCurrRef(std::uint32_t ConnRef)
{
    Call([&] { return FPage->SetCurrRef(ConnRef); });
}

void TToolPageX::Refresh(bool Timed)
{
    Call([&] { return FPage->Refresh(Timed); });
}

std::uint8_t TToolPageX::isPrintAvail()
{
    std::uint8_t value = 0;
    Call([&] { return FPage->isPrintAvail(value); });
    return value;
}

void TToolPageX::PrintClick()
{
    Call([&] { return FPage->PrintClick(); });
}

void TToolPageX::Deactivate()
{
    Call([&] { return FPage->Deactivate(); });
}

void TToolPageX::GetCurrRef()
{
    try {
        // A handler that is not set makes the event do nothing. That is the case for events the
        // control raises while the constructor connects the sink, as the owner has had no chance
        // to set handlers yet.
        if (OnGetCurrRef)
            OnGetCurrRef();
    } catch (...) {
        if (OnError)
            OnError(std::current_exception());
    }
}

void TToolPageX::ShowHelp(std::int32_t Context)
{
    try {
        if (OnShowHelp)
            OnShowHelp(int(Context));
    } catch (...) {
        // Without an OnError the exception is dropped here, since it must not travel on into the
        // plug-in.
        if (OnError)
            OnError(std::current_exception());
    }
}

} // namespace console
