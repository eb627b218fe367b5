// command_state_test.cpp - the one command state of the process: what its
// two guards set, and the one question every command asks.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "CommandState.h"
#include "ConversionRequest.h"

namespace {

HWND MakeWindow() {
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

TEST(CommandStateTest, TheGuardsAloneDecideWhatMayStart) {
    const CCommandState& state = CCommandState::Get();
    ASSERT_EQ(state.MayStart(), ECommandStart::Start);
    ConversionRequest first, second;
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    {
        const COpenRangeDialog open(first, window);
        EXPECT_EQ(state.MayStart(), ECommandStart::DialogOpen);
        EXPECT_EQ(state.OpenDialog(), window);
        {
            const CConversionUnderWay converting(first);
            EXPECT_TRUE(converting);
            EXPECT_EQ(state.MayStart(), ECommandStart::Busy);
            EXPECT_TRUE(state.IsConverting(first));
            {
                // The driver inside "Convert to PDF": held, not taken.
                const CConversionUnderWay nested(first);
                EXPECT_TRUE(nested);
                // Another request while one is being converted: nothing held.
                const CConversionUnderWay other(second);
                EXPECT_FALSE(other);
                EXPECT_FALSE(state.IsConverting(second));
            }
            EXPECT_EQ(state.MayStart(), ECommandStart::Busy) << "the inner guards' end leaves the conversion";
            EXPECT_TRUE(state.IsConverting(first));
        }
        EXPECT_EQ(state.MayStart(), ECommandStart::DialogOpen);
        EXPECT_FALSE(state.IsConverting(first));
    }
    EXPECT_EQ(state.MayStart(), ECommandStart::Start);
    EXPECT_EQ(state.OpenDialog(), nullptr);

    // A conversion without a dialog (a macro's) is busy all the same.
    {
        const CConversionUnderWay converting(second);
        EXPECT_EQ(state.MayStart(), ECommandStart::Busy);
        EXPECT_EQ(state.OpenDialog(), nullptr);
    }
    // A dialog window that is gone is no open dialog, even before its guard ends.
    {
        const COpenRangeDialog open(first, window);
        DestroyWindow(window);
        EXPECT_EQ(state.OpenDialog(), nullptr);
        EXPECT_EQ(state.MayStart(), ECommandStart::Start);
    }
    // A later dialog's guard taking over: the earlier one's end leaves it.
    HWND earlier = MakeWindow();
    HWND later = MakeWindow();
    {
        auto stale = std::make_unique<COpenRangeDialog>(first, earlier);
        const COpenRangeDialog current(second, later);
        stale.reset();
        EXPECT_EQ(state.OpenDialog(), later);
    }
    EXPECT_EQ(state.MayStart(), ECommandStart::Start);
    DestroyWindow(earlier);
    DestroyWindow(later);
}

}  // namespace
