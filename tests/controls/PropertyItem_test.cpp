// The item base: its height, its value cell and what a row draws, in and out of view.

#include "controls/PropertyTree.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

constexpr COLORREF kValueColour = RGB(250, 20, 20);

// Fills everything it can reach in the value colour, and remembers where it was asked to draw.
class PaintingItem final : public CPropertyItem {
public:
    // The fill ignores valueRect, so what keeps the colour inside the cell has to be the clipping
    // the tree sets up; a pixel probed just outside the cell shows whether it did.
    void DrawValue(HDC background, const RECT& valueRect, HDC) override
    {
        ++draws;
        lastRect = valueRect;
        FillSolid(background, RECT { 0, 0, 1000, 1000 }, kValueColour);
    }
    PropertyValue GetValue() override { return m_value; }
    void SetValue(PropertyValue value) override { m_value = value; }
    int draws = 0;
    RECT lastRect {};

private:
    PropertyValue m_value = 0;
};

class PropertyItemTest : public ControlTest {
protected:
    void TearDown() override
    {
        m_tree.DestroyWindow();
        ControlTest::TearDown();
    }
    void Create()
    {
        ASSERT_TRUE(m_tree.Create(WS_CHILD | WS_VISIBLE | PTS_NOTIFY, RECT { 0, 0, 240, 300 }, m_parent, 9));
        auto group = std::make_unique<CPropertyItem>();
        group->SetLabel(u"Group");
        group->Expand(TRUE);
        m_group = m_tree.InsertItem(std::move(group));
        m_row = m_tree.InsertItem(std::make_unique<PaintingItem>(), m_group);
        m_row->SetLabel(u"Row");
    }
    // UpdateWindow paints before it returns, so the draws counters can be read right after this
    // call.
    void Paint()
    {
        HWND list = m_tree.GetListWindow().m_hWnd;
        InvalidateRect(list, nullptr, FALSE);
        UpdateWindow(list);
    }
    COLORREF Pixel(int x, int y) { return GetWindowPixel(m_tree.GetListWindow().m_hWnd, x, y); }

    CPropertyTree m_tree;
    CPropertyItem* m_group = nullptr;
    PaintingItem* m_row = nullptr;
};

TEST_F(PropertyItemTest, HeightIs21OutsideATreeAndTheTreesRowHeightInside)
{
    CPropertyItem loose;
    EXPECT_EQ(loose.GetHeight(), 21);
    EXPECT_FALSE(loose.IsTopLevel());
    Create();
    m_tree.SetLinesPerRow(2);
    EXPECT_EQ(m_row->GetHeight(), m_tree.GetRowHeight());
    // An open group counts itself and its one child; closed, it counts itself alone.
    EXPECT_EQ(m_group->GetTotalHeight(), 2 * m_tree.GetRowHeight());
    m_group->Expand(FALSE);
    EXPECT_EQ(m_group->GetTotalHeight(), m_tree.GetRowHeight());
    EXPECT_TRUE(m_group->IsTopLevel());
    EXPECT_FALSE(m_row->IsTopLevel());
}

TEST_F(PropertyItemTest, ValuesHoldPointers)
{
    Create();
    std::u16string text = u"kept by the item";
    m_row->SetValue(reinterpret_cast<PropertyValue>(&text));
    EXPECT_EQ(reinterpret_cast<std::u16string*>(m_row->GetValue()), &text);
    static_assert(sizeof(PropertyValue) >= sizeof(void*));
}

// The cell starts 5 pixels right of the splitter and ends at 41, one line before the row does. The
// probe at splitter + 4 is the last pixel left of the cell, and y 45 lies below the row, where an
// unclipped fill would show.
TEST_F(PropertyItemTest, TheValueIsDrawnIntoItsCellOnly)
{
    Create();
    Paint();
    ASSERT_EQ(m_row->draws, 1);
    const int splitter = m_tree.GetSplitter();
    const int right = m_tree.GetListWindow().GetClientRect().right;
    EXPECT_EQ(m_row->lastRect.left, splitter + 5);
    EXPECT_EQ(m_row->lastRect.top, 21);
    EXPECT_EQ(m_row->lastRect.right, right);
    EXPECT_EQ(m_row->lastRect.bottom, 41);
    EXPECT_EQ(Pixel(splitter + 10, 30), kValueColour);
    EXPECT_NE(Pixel(splitter + 4, 30), kValueColour);
    EXPECT_NE(Pixel(splitter + 10, 45), kValueColour);
    EXPECT_EQ(Pixel(splitter, 30), GetSysColor(COLOR_BTNSHADOW));
}

TEST_F(PropertyItemTest, ARowWithoutLabelStillDrawsSeparatorSplitterAndValue)
{
    Create();
    m_row->SetLabel(u"");
    m_row->Select(TRUE);
    Paint();
    EXPECT_EQ(m_row->draws, 1);
    EXPECT_EQ(Pixel(m_tree.GetSplitter(), 30), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(Pixel(16, 21), GetSysColor(COLOR_BTNSHADOW)) << "separator";
    EXPECT_EQ(Pixel(40, 30), RGB(255, 255, 255)) << "no selection fill without a label";
}

// The group, the first row and thirty more make 32 rows of 21 pixels, 672 in all, which the
// 300-pixel tree cannot show at once. The last row stays undrawn until FocusLast has scrolled to
// it and a second paint has run.
TEST_F(PropertyItemTest, RowsOutOfViewAreNotDrawnButKeepTheirPlaceInTheRowList)
{
    Create();
    std::vector<PaintingItem*> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back(m_tree.InsertItem(std::make_unique<PaintingItem>(), m_group));
    Paint();
    EXPECT_EQ(rows.front()->draws, 1);
    EXPECT_EQ(rows.back()->draws, 0);
    EXPECT_TRUE(m_tree.IsRowShown(rows.back()));
    m_tree.FocusLast();
    EXPECT_EQ(m_tree.GetFocusedItem(), rows.back());
    EXPECT_GT(m_tree.GetScrollOrigin(), 0);
    Paint();
    EXPECT_EQ(rows.back()->draws, 1);
}

// A refused parent must not turn into a top-level insertion either, so the group still has no
// sibling afterwards.
TEST_F(PropertyItemTest, AnItemOfAnotherTreeIsNoParent)
{
    Create();
    CPropertyItem stranger;
    EXPECT_EQ(m_tree.InsertItem(std::make_unique<CPropertyItem>(), &stranger), nullptr);
    EXPECT_EQ(m_group->GetNextSibling(), nullptr);
}

}  // namespace
