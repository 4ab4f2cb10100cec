#include "TestHelpers.h"
#include "engine/ArrangementConstants.h"
#include "widgets/GridMenu.h"
#include "widgets/ToolButtons.h"

#include <gtest/gtest.h>

using namespace brevora;

namespace
{
std::vector<bool> toggles (ToolButtons& tools)
{
    std::vector<bool> on;
    for (size_t i = 0; i < tools.size(); ++i)
        on.push_back (tools.button (i).getToggleState());
    return on;
}
} // namespace

// A click chooses its tool and only it, even a click on the tool chosen
// already, and tells the owner once; setChosen shows a choice silently.
TEST (ToolButtons, AClickChoosesOneToolAndTellsOnce)
{
    juce::Component owner;
    ToolButtons tools ({ { "A", "a" }, { "B", "b" }, { "C", "c" } });
    tools.addTo (owner);
    std::vector<size_t> told;
    tools.onChosen = [&] (size_t index) { told.push_back (index); };
    ASSERT_EQ (tools.size(), 3u);
    EXPECT_EQ (owner.getNumChildComponents(), 3);
    EXPECT_EQ (toggles (tools), (std::vector<bool> { true, false, false }));
    EXPECT_EQ (tools.button (1).getButtonText(), "B");
    EXPECT_EQ (tools.button (2).getTooltip(), "c");

    struct Case
    {
        size_t clicked;
        std::vector<bool> on;
    };
    const Case cases[] = {
        { 1, { false, true, false } },
        { 1, { false, true, false } }, // the chosen one stays chosen
        { 2, { false, false, true } },
        { 0, { true, false, false } },
    };
    for (const auto& c : cases)
    {
        told.clear();
        tools.button (c.clicked).triggerClick();
        test::pumpMessages (20);
        EXPECT_EQ (toggles (tools), c.on) << c.clicked;
        EXPECT_EQ (told, std::vector<size_t> { c.clicked }) << c.clicked;
    }

    told.clear();
    tools.setChosen (2);
    EXPECT_EQ (toggles (tools), (std::vector<bool> { false, false, true }));
    EXPECT_TRUE (told.empty());
}

// The grid's step follows the chosen entry, snapping to it with halves going
// up; 1/16 is chosen at the start. A choice tells the owner once, one shown
// without a notification not at all.
TEST (GridMenu, TicksAndSnapFollowTheChosenEntry)
{
    GridMenu grid;
    EXPECT_EQ (grid.label().getText(), "Q:");
    EXPECT_EQ (grid.menu().getText(), "1/16");
    EXPECT_EQ (grid.ticks(), TicksPerQuarter / 4);
    int told = 0;
    grid.onChange = [&] { ++told; };

    struct Case
    {
        int id;
        const char* text;
        int ticks;
    };
    const Case cases[] = {
        { 1, "1/4", TicksPerQuarter },       { 2, "1/8", TicksPerQuarter / 2 },      { 3, "1/16", TicksPerQuarter / 4 },
        { 4, "1/32", TicksPerQuarter / 8 },  { 5, "1/4T", TicksPerQuarter * 2 / 3 }, { 6, "1/8T", TicksPerQuarter / 3 },
        { 7, "1/16T", TicksPerQuarter / 6 },
    };
    for (const auto& c : cases)
    {
        told = 0;
        grid.menu().setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (told, 1) << c.text;
        EXPECT_EQ (grid.menu().getText(), c.text);
        EXPECT_EQ (grid.ticks(), c.ticks) << c.text;
        EXPECT_EQ (grid.snap (c.ticks + c.ticks / 2 - 1), c.ticks) << c.text;
        EXPECT_EQ (grid.snap (c.ticks + c.ticks / 2), 2 * c.ticks) << c.text;
        EXPECT_EQ (grid.snap ((int64_t) INT_MAX + c.ticks), INT_MAX) << c.text; // in wide arithmetic, then kept in int
    }

    told = 0;
    grid.menu().setSelectedId (2, juce::dontSendNotification);
    EXPECT_EQ (told, 0);
    EXPECT_EQ (grid.ticks(), TicksPerQuarter / 2);
}
