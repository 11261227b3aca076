// What a server answers about its modules, its bindery and its NDS objects, read by the
// library: module list pages and module information become the module rows and version lines,
// bindery scans the lists of servers and trees, NDS reads the attribute values, classes, kinds
// and names. Whatever the server answers, the readers keep to what they promise and free every
// NDS context they create.
//
// An input is a script: a byte picks a reader (its value modulo the readers), and the readers
// take the server's answers from the bytes after it (see ScriptedClient.h) until the script is
// used up.
#include "FuzzLab.h"
#include "ScriptedClient.h"
#include "nw/NwClient.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uServ.h"

#include <QtCore/QSet>
#include <cstddef>
#include <cstdint>

namespace {

using namespace fuzz;

struct Setup
{
    Setup() : Client(*TheLab().Client), Scope(Client) {}
    ScriptedClient Client;
    nw::ClientInterfaceScope Scope;
};

Setup &TheSetup()
{
    static Setup setup;
    return setup;
}

bool UniqueIgnoringCase(const QStringList &list)
{
    QSet<QString> seen;
    for (const QString &text : list)
        seen.insert(text.toCaseFolded());
    return seen.size() == list.size();
}

void ModuleItems(nwc::ConnRef ref, Script &s)
{
    QList<nw::TModuleItem> items;
    nw::GetLoadedModuleItems(ref, items, s.U8() & 1);
    QStringList captions;
    for (const nw::TModuleItem &item : items) {
        captions.append(item.Caption);
        Check(item.SubItems.size() == 5);
        Check(item.ImageIndex >= 0 && item.ImageIndex <= 4);
        Check(item.StateIndex == -1 || item.StateIndex == 1);
    }
    Check(QSet<QString>(captions.begin(), captions.end()).size() == captions.size());
}

void ModuleNames(nwc::ConnRef ref)
{
    QList<QPair<QByteArray, std::uint32_t>> names;
    nw::GetLoadedModuleNames(ref, names);
    QSet<QByteArray> seen;
    for (const auto &entry : names) {
        Check(entry.first == entry.first.toUpper());
        seen.insert(entry.first);
    }
    Check(seen.size() == names.size());
}

void VersionLines(nwc::ConnRef ref)
{
    QStringList lines;
    nw::GetModuleVersionList(ref, lines);
    for (const QString &line : lines)
        Check(line.contains(u'=') && line == line.trimmed());
}

void ServersAndTrees(nwc::ConnRef ref, Script &s)
{
    QStringList list;
    if (s.U8() & 1) {
        nw::GetTreeList(ref, list);
        for (const QString &tree : list)
            Check(!tree.isEmpty());
    } else {
        nw::GetServerList(ref, list);
    }
    Check(UniqueIgnoringCase(list));
}

void AttributeValues(Script &s)
{
    const QByteArray object = s.Chunk8();
    const QByteArray attribute = s.Chunk8();
    QList<QByteArray> values;
    try {
        nw::ReadObjectAttribute(object, attribute, values);
    } catch (const nw::Exception &) {
        // A read that fails half-way raises; the values read before it are no answer.
    }
}

void ClassesAndKinds(nwc::ConnRef ref, Script &s)
{
    std::int32_t error = 0;
    const QByteArray className = nw::GetObjectClassName(s.Chunk8(), &error);
    Check(!className.isEmpty() || error == 0);
    nw::ConnHandleScope handle(ref);
    Check(handle.IsOpen());
    nw::GetObjectKind(handle.Handle(), s.U32());
}

void NamesAndIds(nwc::ConnRef ref, Script &s)
{
    nw::ConnHandleScope handle(ref);
    Check(handle.IsOpen());
    switch (s.U8() % 4) {
    case 0:
        nw::GetObjectName(handle.Handle(), s.U32());
        break;
    case 1:
        nw::GetObjectID(handle.Handle(), s.Chunk8());
        break;
    case 2:
        nw::AbbreviateName(s.Chunk8());
        break;
    case 3:
        nw::GetCurrentNameContext();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QuietLogging();
    TheSetup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Setup &setup = TheSetup();
    Script s(data, size);
    setup.Client.SetScript(&s);
    nw::SetNameContext({});
    nw::SetPreferredTree({});
    const nwc::ConnRef fs1 = TheLab().Fs1;

    while (!s.Empty()) {
        const int before = setup.Client.OpenContexts();
        try {
            switch (s.U8() % 8) {
            case 0:
                ModuleItems(fs1, s);
                break;
            case 1:
                ModuleNames(fs1);
                break;
            case 2:
                VersionLines(fs1);
                break;
            case 3:
                nw::IsNLMLoaded(fs1, s.Chunk8());
                break;
            case 4:
                ServersAndTrees(fs1, s);
                break;
            case 5:
                AttributeValues(s);
                break;
            case 6:
                ClassesAndKinds(fs1, s);
                break;
            case 7:
                NamesAndIds(fs1, s);
                break;
            }
        } catch (const nw::Exception &) {
            // The routines that raise say so; what matters is what they leave behind.
        }
        Check(setup.Client.OpenContexts() == before);
    }
    setup.Client.SetScript(nullptr);
    return 0;
}
