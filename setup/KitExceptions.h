#pragma once
// The install kit's tree of exceptions. Every failure of the setup program is raised as one of
// these; the component exceptions (the IException branch) translate their English text before
// it is formatted, so that a translated text keeps its placeholders. Any thread may raise them;
// the translator is replaced by the main thread while nothing else runs.

#include "nw/uNWError.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

namespace setup {

// Turns an English text into the user's language. Until a translator is installed the text
// stays as it is.
using TExceptionTranslator = std::function<QString(const QString &english)>;

// Installs translator (an empty one means no translation) and answers the one it replaces.
TExceptionTranslator SetExceptionTranslator(TExceptionTranslator translator);

// The installed translator's answer for english.
QString TranslateExceptionText(const QString &english);

// Fills the placeholders of format in order: each "%s" or "%d" takes the next argument, "%%"
// is a percent sign; a placeholder without an argument stays as it is.
QString FormatKitText(const QString &format, const QStringList &args);

// Base of the engine's abort and path exceptions.
class EAI : public nw::Exception
{
public:
    using nw::Exception::Exception;
};

// The user ended the install.
class EAIUserAbort : public EAI
{
public:
    EAIUserAbort();
};

// Base of the kit's failures.
class ECustomTarvinelAbnormal : public nw::Exception
{
public:
    using nw::Exception::Exception;
};

class ETarvinelAbnormal : public ECustomTarvinelAbnormal
{
public:
    using ECustomTarvinelAbnormal::ECustomTarvinelAbnormal;
};

// Failures of the setup archive.
class ETrvlCompress : public ETarvinelAbnormal
{
public:
    using ETarvinelAbnormal::ETarvinelAbnormal;
};

class EtcDiskFull : public ETrvlCompress
{
public:
    using ETrvlCompress::ETrvlCompress;
};

class EtcAborted : public ETrvlCompress
{
public:
    using ETrvlCompress::ETrvlCompress;
};

// Failures of the kit's system routines.
class EAPIRoutines : public ETarvinelAbnormal
{
public:
    using ETarvinelAbnormal::ETarvinelAbnormal;
};

// A value the kit could not write into the registry.
class EIRCannotWriteValue : public nw::Exception
{
public:
    using nw::Exception::Exception;
};

// Base of the install components' exceptions: the message is the translation of the English
// format, then formatted with args.
class IException : public ECustomTarvinelAbnormal
{
public:
    explicit IException(const QString &format, const QStringList &args = {});
};

#define SETUP_KIT_ICLASS(name, base)                                                               \
    class name : public base                                                                       \
    {                                                                                              \
    public:                                                                                        \
        using base::base;                                                                          \
    };

SETUP_KIT_ICLASS(IEInstall, IException)
SETUP_KIT_ICLASS(IEInstallNetLocNil, IEInstall)
SETUP_KIT_ICLASS(IEInstallContainer, IException)
SETUP_KIT_ICLASS(IEFileRelated, IException)
SETUP_KIT_ICLASS(IEFileRel_NoNetLocation, IEFileRelated)
SETUP_KIT_ICLASS(IEFileContainer, IException)
SETUP_KIT_ICLASS(IEfcDuplicateFile, IEFileContainer)
SETUP_KIT_ICLASS(IENoTarvinelPath, IException)
SETUP_KIT_ICLASS(IECustomInstallFile, IException)
SETUP_KIT_ICLASS(IECustomInstallFileList, IException)
SETUP_KIT_ICLASS(IEContainerList, IException)
SETUP_KIT_ICLASS(IEInstallGroup, IException)
SETUP_KIT_ICLASS(IEUninstallEXE, IException)
SETUP_KIT_ICLASS(IEPathSpecifier, IException)

#undef SETUP_KIT_ICLASS

} // namespace setup
