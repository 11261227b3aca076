// The console's line editor reads command files that anyone with rights may have written, in
// any shape: whatever a file holds, an edit gives a text of whole CR LF lines, a second
// deletion finds nothing left to delete, a store whose line matches its own key is stable,
// and the SET names read from the file are normalised, sorted and each there once (a bare SET
// line names the empty parameter).
//
// An input: a flags byte (bit 0: the SET rule, bit 1: a replacement line), a u8-length key, a
// u8-length replacement line, and the file's text as the rest.
#include "FuzzLab.h"
#include "console/NcfSetLines.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace fuzz;

bool WholeLines(const QByteArray &Text)
{
    return Text.isEmpty() || Text.endsWith("\r\n");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QuietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Script s(data, size);
    const std::uint8_t flags = s.U8();
    const QString rawKey = QString::fromLatin1(s.Chunk8());
    const QByteArray replacement = s.Chunk8();
    const QByteArray old = s.Rest();

    const QString key = console::NormalizeNcfLine(rawKey);
    Check(console::NormalizeNcfLine(key) == key);

    console::TLineEdit edit;
    edit.Rule = flags & 1 ? console::TLineRule::SetLine : console::TLineRule::FileLine;
    edit.Key = key;
    if (flags & 2)
        edit.Replacement = replacement;

    const QByteArray once = console::EditedNcfText(old, edit);
    Check(WholeLines(once));
    if (!edit.Replacement) {
        Check(console::EditedNcfText(once, edit) == once);
        Check(once.count("\r\n") <= old.count('\n') + old.count('\r') + 1);
    } else if (!replacement.contains('\r') && !replacement.contains('\n')) {
        const QByteArray alone = console::EditedNcfText({}, edit);
        Check(alone == replacement + "\r\n");
        if (console::EditedNcfText(alone, edit) == alone)
            Check(console::EditedNcfText(once, edit) == once);
    }

    const QStringList names = console::SetNamesOfNcfText(old);
    for (qsizetype i = 0; i < names.size(); ++i) {
        Check(console::NormalizeNcfLine(names.at(i)) == names.at(i));
        Check(i == 0 || names.at(i - 1) < names.at(i));
    }
    return 0;
}
