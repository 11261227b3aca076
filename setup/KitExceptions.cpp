/*
 * Keeps the replaceable translator and builds exception texts with it. An IException has its
 * format translated first and filled by FormatKitText second, so the translator is given the
 * format with its placeholders and not the arguments.
 */
#include "setup/KitExceptions.h"

#include "nw/Hook.h"

namespace setup {

namespace {

nw::THook<TExceptionTranslator> &Translator()
{
    static nw::THook<TExceptionTranslator> hook;
    return hook;
}

} // namespace

TExceptionTranslator SetExceptionTranslator(TExceptionTranslator translator)
{
    return Translator().Set(std::move(translator));
}

QString TranslateExceptionText(const QString &english)
{
    const TExceptionTranslator translator = Translator().Get();
    // Calling an empty std::function would throw, so it is tested first.
    return translator ? translator(english) : english;
}

QString FormatKitText(const QString &format, const QStringList &args)
{
    QString result;
    result.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != u'%' || i + 1 >= format.size()) {
            result += c;
            continue;
        }
        const QChar kind = format.at(i + 1);
        if (kind == u'%') {
            result += u'%';
            ++i;
        } else if ((kind == u's' || kind == u'd') && next < args.size()) {
            result += args.at(next++);
            ++i;
        } else {
            // Only the '%' is copied here and the next round copies the letter after it. With the
            // single argument "x", "%s of %s" becomes "x of %s".
            result += c;
        }
    }
    return result;
}

EAIUserAbort::EAIUserAbort() : EAI(QStringLiteral("Installation aborted by the user")) {}

IException::IException(const QString &format, const QStringList &args)
    : ECustomTarvinelAbnormal(FormatKitText(TranslateExceptionText(format), args))
{
}

} // namespace setup
