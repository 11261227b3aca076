// Names ignore case in every letter the OEM code pages hold, not only in A-Z: whatever kind of
// name it is, a second one that differs from the first in case only is refused, and one that
// differs in an accent is another name. Lookups through the client are in the tables of the
// bindery, name and connection tests.
#include "LabTestUtil.h"

#include <gtest/gtest.h>

using testsupport::LabWorld;

namespace {

struct NameKind
{
    const char *kind;
    void (*make)(LabWorld &w, const QString &name);
    const char *first;
    const char *sameButCase;
    const char *otherAccent;
};

void PrintTo(const NameKind &c, std::ostream *os)
{
    labtest::printPlain(os, {c.kind});
}

class LabNameCase : public ::testing::TestWithParam<NameKind>
{
};

TEST_P(LabNameCase, ASecondNameDifferingOnlyInCaseIsRefused)
{
    const NameKind &c = GetParam();
    LabWorld w;
    w.tree("T").container("T", "O=ORG").server("OLD", 3, 12);
    c.make(w, QString::fromUtf8(c.first));
    EXPECT_THROW(c.make(w, QString::fromUtf8(c.sameButCase)), lab::server::LabError);
    EXPECT_NO_THROW(c.make(w, QString::fromUtf8(c.otherAccent)));
}

INSTANTIATE_TEST_SUITE_P(
    Lab, LabNameCase,
    ::testing::Values(NameKind{"tree", [](LabWorld &w, const QString &n) { w.tree(n); }, "MÜNCHEN",
                               "münchen", "MUNCHEN"},
                      NameKind{"server", [](LabWorld &w, const QString &n) { w.server(n, 4, 11); },
                               "KÖLN", "köln", "KOLN"},
                      NameKind{"object",
                               [](LabWorld &w, const QString &n) {
                                   w.object("T", QStringLiteral("CN=%1.O=ORG").arg(n), "Printer");
                               },
                               "Müller", "MÜLLER", "Muller"},
                      NameKind{"bindery",
                               [](LabWorld &w, const QString &n) {
                                   w.binderyObject("OLD", n, nwc::ObjectTypeUser);
                               },
                               "JÖRG", "jörg", "JORG"}));

} // namespace
