/*
 * Checks that a process-wide setting or hook of the library returns to its earlier value once the
 * ScopedSet that replaced it ends. A helper template takes a getter, its setter and a differing
 * value, and leaves the scope by an exception, so the restoring has to happen during stack
 * unwinding. One test runs that helper over the settings, one after another. The other nests
 * scopes for hooks and tells by the effect of a call which hook is installed.
 */
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNDS.h"
#include "nw/uVol.h"

#include <QtCore/QByteArray>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace nw;

namespace {

// Replaces a value for a scope that a failing test leaves early, and checks that the value the
// library had before comes back.
template <typename Getter, typename Setter, typename Value>
void ExpectBackAfterAFailedScope(const char *name, Getter get, Setter set, const Value &other)
{
    const auto before = get();
    // With equal values the later checks would pass even if the setter did nothing. A failure here
    // returns from this helper only, so the caller goes on to the next setting.
    ASSERT_NE(before, other) << name << ": pick a value that differs";
    try {
        // Declared inside the try block, so its destructor has run before the handler is entered
        // and the last check reads the restored value.
        const ScopedSet scope(set, other);
        EXPECT_EQ(get(), other) << name;
        throw std::runtime_error("the test failed half-way");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(get(), before) << name;
}

TEST(LibraryState, EveryProcessWideValueComesBackAfterItsScope)
{
    ExpectBackAfterAFailedScope("RP_DirStats", RP_DirStats, SetRP_DirStats, !RP_DirStats());
    ExpectBackAfterAFailedScope("RP_SearchFiles", RP_SearchFiles, SetRP_SearchFiles,
                                !RP_SearchFiles());
    ExpectBackAfterAFailedScope("RP_ScanOpen", RP_ScanOpen, SetRP_ScanOpen, !RP_ScanOpen());
    ExpectBackAfterAFailedScope("RP_ScanActive", RP_ScanActive, SetRP_ScanActive, !RP_ScanActive());
    ExpectBackAfterAFailedScope("RP_PurgeFiles", RP_PurgeFiles, SetRP_PurgeFiles, !RP_PurgeFiles());
    ExpectBackAfterAFailedScope("RP_SetProperties", RP_SetProperties, SetRP_SetProperties,
                                !RP_SetProperties());
    ExpectBackAfterAFailedScope("RP_DeleteFiles", RP_DeleteFiles, SetRP_DeleteFiles,
                                !RP_DeleteFiles());
    ExpectBackAfterAFailedScope("RP_DirScan", RP_DirScan, SetRP_DirScan, !RP_DirScan());
    ExpectBackAfterAFailedScope("RP_LocalDisk", RP_LocalDisk, SetRP_LocalDisk, !RP_LocalDisk());
    ExpectBackAfterAFailedScope("CB_ShowLongFileNames", CB_ShowLongFileNames,
                                SetCB_ShowLongFileNames, !CB_ShowLongFileNames());
    ExpectBackAfterAFailedScope("ShowUnlicConns", ShowUnlicConns, SetShowUnlicConns,
                                !ShowUnlicConns());
    ExpectBackAfterAFailedScope("ShowNotLogged", ShowNotLogged, SetShowNotLogged, !ShowNotLogged());
    ExpectBackAfterAFailedScope("ShowAddresses", ShowAddresses, SetShowAddresses, !ShowAddresses());
    ExpectBackAfterAFailedScope("ShowExeFileIcons", ShowExeFileIcons, SetShowExeFileIcons,
                                !ShowExeFileIcons());
    // Flipping the low 24 bits gives a different value whatever the colour is now: 0x0000FF
    // becomes 0xFFFF00.
    ExpectBackAfterAFailedScope("ActiveStatusColor", ActiveStatusColor, SetActiveStatusColor,
                                ActiveStatusColor() ^ 0xFFFFFFu);
    ExpectBackAfterAFailedScope("RestoreCreatorOnSalvage", RestoreCreatorOnSalvage,
                                SetRestoreCreatorOnSalvage, !RestoreCreatorOnSalvage());
    ExpectBackAfterAFailedScope("ShowNSSAdmin", ShowNSSAdmin, SetShowNSSAdmin, !ShowNSSAdmin());
    ExpectBackAfterAFailedScope("ConsolePrivileges", ConsolePrivileges, SetConsolePrivileges,
                                !ConsolePrivileges());
    ExpectBackAfterAFailedScope("ApplicationTerminating", ApplicationTerminating,
                                SetApplicationTerminating, !ApplicationTerminating());
    ExpectBackAfterAFailedScope("CanonicBox", CanonicBox, SetCanonicBox, !CanonicBox());
    // Appending text that is not empty gives a different value even when the present context is
    // empty.
    ExpectBackAfterAFailedScope("NameContext", NameContext, SetNameContext,
                                NameContext() + QByteArray("SALES.ORVEK"));
    ExpectBackAfterAFailedScope("PreferredTree", PreferredTree, SetPreferredTree,
                                PreferredTree() + QByteArray("ORVEK"));
}

// The hooks with a visible effect: a scope's hook is the one called, the one before it after.
TEST(LibraryState, NestedHookScopesPutBackWhatEachReplaced)
{
    const ScopedSet outer(SetTickSource, [] { return std::int64_t(1); });
    {
        // Destroyed before the outer scope, so it puts back the source returning 1, and the outer
        // one then restores what was there before the test.
        const ScopedSet inner(SetTickSource, [] { return std::int64_t(2); });
        EXPECT_EQ(TickCount(), 2);
    }
    EXPECT_EQ(TickCount(), 1);

    int begun = 0;
    int ended = 0;
    // One scope replaces both hooks. It is declared after the counters its lambdas refer to, so it
    // ends before they do.
    const ScopedSet cursor(
        SetWaitCursorHooks, [&] { ++begun; }, [&] { ++ended; });
    {
        // Null hooks must be harmless to call through, and this pair must leave both counters at
        // 0.
        const ScopedSet none(SetWaitCursorHooks, nullptr, nullptr);
        BeginBusy();
        EndBusy();
    }
    BeginBusy();
    EndBusy();
    // Only the second pair counts: 2 would mean the inner scope had not replaced the hooks, 0 that
    // it had not put them back.
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(ended, 1);
}

} // namespace
