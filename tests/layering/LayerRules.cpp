#include "tests/layering/Layering.h"

namespace layering {

// A file belongs to the longest layer that starts its path, and may include the files of its
// own layer and those the arrows from it allow. An arrow from a folder holds for its subfolders
// too, an arrow from a file holds for that file alone (a program's main, which chooses the
// client), and an arrow to a folder reaches its subfolders. A file in a tests folder may
// besides include its module's files and what its module may. A layer whose folder does not
// exist checks nothing; a source outside every layer fails until its folder gets a row.
const Rules &treeRules()
{
    static const Rules rules{
        .layers =
            {
                "platform/",   "nwclient/",   "nw/",          "filemgr/",
                "console/",    "rconsole/",   "plugins/",     "plugins/toolpage/",
                "setup/",      "lab/",        "lab/db/",      "lab/server/",
                "lab/agents/", "lab/client/", "lab/network/", "lab/widgets/",
                "lab/tools/",  "lab/tests/",  "testsupport/", "bench/",
                "fuzz/",       "tests/",
            },
        .arrows = {
            // The library, over the client interface and the platform's stand-ins only.
            {"nw/", "nwclient/"},
            {"nw/", "platform/"},

            // Programs and plug-ins over the library; the file manager never uses the console.
            {"filemgr/", "nw/"},
            {"filemgr/", "nwclient/"},
            {"filemgr/", "platform/"},
            {"console/", "filemgr/"},
            {"console/", "nw/"},
            {"console/", "nwclient/"},
            {"console/", "platform/"},
            {"console/", "plugins/toolpage/"},
            {"rconsole/", "nw/"},
            {"rconsole/", "nwclient/"},
            {"rconsole/", "platform/"},
            {"plugins/", "plugins/toolpage/"},
            {"plugins/", "nw/"},
            {"plugins/", "nwclient/"},
            {"plugins/", "platform/"},
            // The console's NCF line editor, which the plug-ins link as well.
            {"plugins/", "console/NcfSetLines.h"},
            // The find dialog the suite's text views share, for the plug-ins' log viewer.
            {"plugins/", "filemgr/uFindTextDlg.h"},
            {"setup/", "nw/"},
            {"setup/", "nwclient/"},
            {"setup/", "platform/"},
            // The install script's test holds the tool keys it writes against the console's own
            // discovery of plug-ins.
            {"setup/tests/ProductScriptTests.cpp", "console/ToolPages.h"},
            // The distribution's test starts the installed console with the tips of the day
            // turned off in the console's own options.
            {"setup/tests/ProductDistributionTests.cpp", "console/Options.h"},

            // Composition roots: a program's main chooses the client and hands it in.
            {"console/KordMain.cpp", "lab/"},
            {"console/KordTaskMain.cpp", "lab/"},
            {"rconsole/PeltoMain.cpp", "lab/"},

            // The lab implements the client interface and may use the platform; inside it the
            // layers point down: db, server, agents, client, network.
            {"lab/", "nwclient/"},
            {"lab/", "platform/"},
            {"lab/server/", "lab/db/"},
            {"lab/agents/", "lab/server/"},
            {"lab/agents/", "lab/db/"},
            {"lab/client/", "lab/agents/"},
            {"lab/client/", "lab/server/"},
            {"lab/client/", "lab/db/"},
            {"lab/network/", "lab/client/"},
            {"lab/network/", "lab/agents/"},
            {"lab/network/", "lab/server/"},
            {"lab/network/", "lab/db/"},
            {"lab/widgets/", "lab/"},
            {"lab/tools/", "lab/"},
            {"lab/tests/", "lab/"},

            // Tests build lab worlds through the test support.
            {"*/tests/", "lab/"},
            {"*/tests/", "testsupport/"},
            {"testsupport/", "lab/"},
            {"testsupport/", "nwclient/"},
            {"testsupport/", "platform/"},
            {"bench/", "*"},
            {"fuzz/", "*"},
        }};
    return rules;
}

} // namespace layering
