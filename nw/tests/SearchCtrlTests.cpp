/*
 * Fills a search record with real criteria, resets it with InitSearchCtrl and checks that the
 * texts, masks, flags and test selectors are back at their off values.
 */
#include "nw/uSearchCtrl.h"

#include <gtest/gtest.h>

using namespace nw;

TEST(SearchCtrl, InitLeavesARecordThatWasUsedWithoutAnyTest)
{
    TSearchCtrl ctrl;
    ctrl.Path = "SYS:PUBLIC";
    ctrl.Text = "needle";
    ctrl.Masks = {"*.NLM"};
    ctrl.ExcludeMasks = {"*.BAK"};
    ctrl.SubDirs = true;
    ctrl.AttrMask = 0x20;
    ctrl.SizeRel = 3;
    ctrl.DateKind = 1;
    // Kind 0 is one in real use, so the reset has to write NoIdTest; zeroing the field would not
    // do.
    ctrl.IdKind = 0;
    ctrl.IdName = "CN=BOB.O=ORVEK";

    InitSearchCtrl(ctrl);
    EXPECT_TRUE(ctrl.Path.isEmpty() && ctrl.Text.isEmpty() && ctrl.IdName.isEmpty());
    EXPECT_TRUE(ctrl.Masks.isEmpty() && ctrl.ExcludeMasks.isEmpty());
    EXPECT_FALSE(ctrl.SubDirs);
    EXPECT_EQ(ctrl.AttrMask, 0u);
    EXPECT_EQ(ctrl.SizeRel, NoSizeTest);
    EXPECT_EQ(ctrl.DateKind, NoDateTest);
    // Off, not "creator equals an empty name", which every file with an owner would fail.
    EXPECT_EQ(ctrl.IdKind, NoIdTest);
}
