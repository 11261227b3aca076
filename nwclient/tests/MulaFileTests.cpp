// The antivirus blocker's parameter file: the reading rules line by line, the bytes written,
// and the file masks the agent matches written files against.
#include "nwclient/MulaFile.h"

#include <gtest/gtest.h>

namespace mula = nwc::mula;

namespace {

struct ReadCase
{
    const char *name;
    QByteArray file;
    // Stays 0 when no State line holds a number.
    std::int32_t state;
    // In file order and in the case they were written.
    QList<QByteArray> masks;
    QList<QByteArray> exceptions;
    // Line numbers count from 1 and include comment lines; CR LF ends one line, not two.
    QList<int> badStateLines;
};

} // namespace

TEST(MulaParamsFile, ReadsLineByLineByItsRules)
{
    // Trimming works on the line, not around the =, so "Inc =*.EXE" has the key "Inc " and matches
    // nothing. "Inc=a=b" splits at the first = only and gives "a=b".
    const ReadCase cases[] = {
        {"blanks around the line are trimmed", "  Inc=*.EXE  \r\n", 0, {"*.EXE"}, {}, {}},
        {"a key with a blank is no key", "Inc =*.EXE\r\n", 0, {}, {}, {}},
        {"keys ignore case",
         "inc=*.com\r\nEXC=SYS:A\\B.EXE\r\nstate=2\r\n",
         2,
         {"*.com"},
         {"SYS:A\\B.EXE"},
         {}},
        {"comments, empty lines, lines without = and other keys are skipped",
         "; Inc=*.X\r\n\r\nInc\r\nFoo=1\r\nInc=*.Y\r\n",
         0,
         {"*.Y"},
         {},
         {}},
        {"the value is what follows the first =", "Inc=a=b\r\n", 0, {"a=b"}, {}, {}},
        {"control characters trim too", "\tInc=*.BAT\x1a\r\n", 0, {"*.BAT"}, {}, {}},
        {"LF and CR alone end lines",
         "Inc=*.A\nInc=*.B\rInc=*.C",
         0,
         {"*.A", "*.B", "*.C"},
         {},
         {}},
        // A State line that is no number is skipped and noted, and the lines after it count:
        // the masks and exceptions below it are kept.
        {"a bad State line keeps what follows",
         "; Default state\\n\r\nState=abc\r\n; Files excluded\r\nExc=SYS:OK.EXE\r\n"
         "; Files protected\r\nInc=*.EXE\r\n",
         0,
         {"*.EXE"},
         {"SYS:OK.EXE"},
         {2}},
        {"an empty State value is bad too", "State=\r\nState=1\r\n", 1, {}, {}, {1}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const mula::Params p = mula::parseParams(c.file);
        EXPECT_EQ(p.state, c.state);
        EXPECT_EQ(p.masks, c.masks);
        EXPECT_EQ(p.exceptions, c.exceptions);
        EXPECT_EQ(p.badStateLines, c.badStateLines);
    }
}

TEST(MulaParamsFile, WritesItsLinesInOrderAndReadsThemBack)
{
    mula::Params p;
    p.state = 2;
    p.exceptions = {"SYS:PUBLIC\\X.EXE"};
    p.masks = {"*.EXE", "*.COM"};
    const QByteArray written = mula::writeParams(p);
    EXPECT_EQ(written, QByteArray("; Parameters of MULA.NLM\r\n"
                                  "; Do not modify this file manualy !\r\n"
                                  "; Default state\\n\r\n"
                                  "State=2\r\n"
                                  "; Files excluded\r\n"
                                  "Exc=SYS:PUBLIC\\X.EXE\r\n"
                                  "; Files protected\r\n"
                                  "Inc=*.EXE\r\n"
                                  "Inc=*.COM\r\n"));
    // The comment lines are skipped on reading, and badStateLines is empty on both sides, so the
    // whole struct compares equal.
    EXPECT_EQ(mula::parseParams(written), p);
}

TEST(MulaParamsFile, MatchesMasksAgainstTheNameOrTheWholePath)
{
    // "*.EXE" must reach the end of the name, so X.EXE.TXT fails. "X?.DOC" matches the name after
    // the colon, and its ? needs exactly one character, which X.DOC lacks. "SYS:PUBLIC\\*" can
    // match only the whole path, volume included. An empty mask matches nothing here, and two
    // stars in a row work as one.
    const struct
    {
        const char *mask;
        const char *path;
        bool matches;
    } cases[] = {
        {"*.EXE", "SYS:PUBLIC\\X.EXE", true},
        {"*.exe", "SYS:PUBLIC\\x.Exe", true},
        {"*.EXE", "SYS:PUBLIC\\X.EXE.TXT", false},
        {"X?.DOC", "SYS:XY.DOC", true},
        {"X?.DOC", "SYS:X.DOC", false},
        {"*", "SYS:A\\B", true},
        {"SYS:PUBLIC\\*", "SYS:PUBLIC\\A.TXT", true},
        {"SYS:PUBLIC\\*", "VOL1:PUBLIC\\A", false},
        {"", "SYS:A", false},
        {"**.E*E", "SYS:A.EXE", true},
    };
    // Without a scoped trace, the mask and path in the message are what identifies a failing row.
    for (const auto &c : cases)
        EXPECT_EQ(mula::maskMatches(c.mask, c.path), c.matches) << c.mask << " " << c.path;
}
