/*
 * These tests drive the button list as one frame of a screen would: a test adds records with
 * ButtonAdd, places the pointer, sends button and wheel codes through Mouse or Click, and then
 * looks at what changed. Results show up in three places: the calls that Record stores, the
 * variable whose address a record was given, and the global Buttons and ButtonInput. A record has
 * to be in the list before the mouse event that should hit it. A list that has handled a click
 * takes another one after ButtonsResetInput has emptied it.
 */
#include "ui_fixture.h"

#include <cmath>
#include <vector>

namespace {

// Arguments of one button callback. For a plain button, a is the press code and b the value given
// to ButtonAdd.
struct Call {
    Screen* context;
    intptr_t a, b;
};
std::vector<Call> calls;

// A free function has no access to the fixture, so the calls go to a vector at file level.
void Record(Screen* context, intptr_t a, intptr_t b) {
    calls.push_back({context, a, b});
}

class Buttons_ : public UiTest {
protected:
    Screen screen;
    void SetUp() override {
        UiTest::SetUp();
        // The vector outlives a test; left uncleared, its old entries would upset the exact counts
        // checked below.
        calls.clear();
        InitScreen(&screen, nullptr, nullptr, nullptr, ScreenDefaultMouse, nullptr, 1);
    }
    // Edges run left, top, right, bottom. The result is null once the list is full.
    ButtonRecord* Plain(float l, float t, float r, float b, int value) {
        return ButtonAdd(&screen, l, t, r, b, value, "x", 0, 0, ButtonPlain, nullptr, Record);
    }
    // A float slider over x -0.25..0.25 (200 pixels at 800 wide).
    ButtonRecord* Slider(float* v, float lo, float hi, const char* format, int type = FloatSlider) {
        // The record gets the address of the float, so the variable must live as long as the
        // record is used. The limits lo and hi take the places where Plain passes its label and a
        // 0.
        return ButtonAdd(&screen, -0.25f, 0, 0.25f, 0.1f, v, lo, hi, format, type, nullptr, Record);
    }
    // Moves the held left button to pixel x.
    int DragTo(int x) {
        // Just x changes, so a drag that follows y needs Input.mouseY set by hand. The result is
        // the kind of drag in progress, such as DragFloat.
        Input.mouseX = x;
        return Mouse(&screen, 0, 0, 0, 1);
    }
};

TEST_F(Buttons_, TheLaterOfTwoOverlappingButtonsTakesTheClick) {
    Plain(-0.5f, -0.5f, 0.5f, 0.5f, 1);
    // Lies wholly inside the first button, so the click at 0, 0 hits both and order alone decides.
    Plain(-0.2f, -0.2f, 0.2f, 0.2f, 2);
    Click(&screen, 0, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].b, 2);
    EXPECT_EQ(calls[0].a, 1) << "plain buttons get the press code";
}

TEST_F(Buttons_, PressOnOneButtonAndReleaseOnAnotherDoesNothing) {
    Plain(-0.5f, 0, -0.1f, 0.1f, 1);
    Plain(0.1f, 0, 0.5f, 0.1f, 2);
    // Inside the first button (-0.5 to -0.1); the later point, x 0.3, is inside the second.
    PointAt(-0.3f, 0.05f);
    EXPECT_EQ(Mouse(&screen, 1, 0, 0, 1), 1);
    EXPECT_TRUE(ButtonIsHeld(Buttons.records[0]));
    PointAt(0.3f, 0.05f);
    // Held means pressed and still under the pointer; moving off is enough to end it, before any
    // release.
    EXPECT_FALSE(ButtonIsHeld(Buttons.records[0]));
    // The release reports 1 although no callback runs, so the return value does not tell whether a
    // button was clicked.
    EXPECT_EQ(Mouse(&screen, 0, 1), 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ButtonInput.pressCode, 0);
}

TEST_F(Buttons_, OneClickPerFrameAndInertButtonsAreNeverClicked) {
    // A null context is what makes a record inert: it covers the point but takes no click.
    ButtonAdd(nullptr, -0.5f, -0.5f, 0.5f, 0.5f, 7, "x", 0, 0, ButtonPlain, nullptr, Record);
    Click(&screen, 0, 0);
    EXPECT_TRUE(calls.empty());
    Plain(-0.5f, -0.5f, 0.5f, 0.5f, 1);
    Click(&screen, 0, 0);
    Click(&screen, 0, 0);
    EXPECT_EQ(calls.size(), 1u) << "the handled flag holds until the list is emptied";
}

TEST_F(Buttons_, TheListHoldsAtMost1024Records) {
    // Empty rectangles use up places too. The assertion stops at the first record refused before
    // the limit.
    for (int i = 0; i < kMaxButtons; ++i) ASSERT_NE(Plain(0, 0, 0, 0, i), nullptr);
    EXPECT_EQ(Plain(0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(Buttons.count, kMaxButtons);
}

TEST_F(Buttons_, TheFirstOfTwoWheelAreasScrollsWithinTheList) {
    int first = 0, second = 0;
    // 5 of 7 rows visible: the first row goes from 0 to at most 2.
    ButtonAdd(nullptr, -1, -1, 1, 1, &first, 0, 5, 7, WheelArea, nullptr, nullptr);
    // Same rectangle as the first area. For the wheel the earlier record wins, the reverse of the
    // rule for clicks.
    ButtonAdd(nullptr, -1, -1, 1, 1, &second, 0, 5, 7, WheelArea, nullptr, nullptr);
    PointAt(0, 0);
    // The record holds the visible range, here first to first + 5, as its owner would give it anew
    // in a frame, so it is refreshed before the wheel moves. Wheel code 2 scrolls down, and 7 - 5
    // = 2 is the last allowed first row.
    for (int i = 0; i < 4; ++i) {
        Buttons.records[0].text = first;
        Buttons.records[0].param = first + 5;
        EXPECT_EQ(Mouse(&screen, 0, 0, 2), 1);
    }
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    // Wheel code 1 scrolls back up and stops at row 0.
    Mouse(&screen, 0, 0, 1);
    Mouse(&screen, 0, 0, 1);
    Mouse(&screen, 0, 0, 1);
    EXPECT_EQ(first, 0);
}

TEST_F(Buttons_, AShortListDoesNotScroll) {
    int first = 0;
    // With 3 rows and room for 5 the last first row would be 3 - 5 = -2; the row must stay at 0
    // instead.
    ButtonAdd(nullptr, -1, -1, 1, 1, &first, 0, 5, 3, WheelArea, nullptr, nullptr);
    PointAt(0, 0);
    Mouse(&screen, 0, 0, 2);
    EXPECT_EQ(first, 0);
}

TEST_F(Buttons_, ADragIsWorkedOutFromItsStartOnTheStepGrid) {
    float v = 0.5f;
    // The format matters here: two decimals give the 0.01 grid to which the dragged value is
    // rounded.
    Slider(&v, 0, 1, "%.2f");
    PointAt(0, 0.05f); // pixel 400
    EXPECT_EQ(Mouse(&screen, 1, 0, 0, 1), 1);
    EXPECT_EQ(DragTo(434), DragFloat);
    EXPECT_FLOAT_EQ(v, 0.67f); // 34 of 200 pixels, on the 0.01 grid
    EXPECT_EQ(calls.size(), 1u);
    DragTo(434);
    EXPECT_EQ(calls.size(), 1u) << "no move, no call";
    // 600 pixels from the start would give 0.5 + 3 = 3.5, which is held at the upper limit 1.
    DragTo(1000);
    EXPECT_FLOAT_EQ(v, 1.0f);
    // Back at the start pixel the value is 0.5 again. Adding up single moves from the clamped 1.0
    // would give a different result.
    DragTo(400);
    EXPECT_FLOAT_EQ(v, 0.5f);
    // Pixel 450 would mean 0.75, but a move that arrives together with the release is not applied.
    Input.mouseX = 450;
    EXPECT_EQ(Mouse(&screen, 0, 1), 0) << "releasing the left button ends the drag";
    EXPECT_EQ(ButtonInput.drag, DragNone);
    EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST_F(Buttons_, AKeyDuringADragRestoresTheStartValueAndCallsOnce) {
    float v = 0.25f;
    // "%f" names no number of decimals, so there is no grid and 57 of 200 pixels add exactly
    // 0.285.
    Slider(&v, 0, 1, "%f");
    PointAt(0, 0.05f);
    Mouse(&screen, 1, 0, 0, 1);
    DragTo(457);
    EXPECT_NEAR(v, 0.25f + 57.0f / 200, 1e-6);
    // Drops the calls made by the drag itself, so that the one made by cancelling can be counted.
    calls.clear();
    EXPECT_TRUE(CancelValueDrag());
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_EQ(calls.size(), 1u);
    // The drag has ended, so a second cancel finds nothing to restore and says so.
    EXPECT_FALSE(CancelValueDrag());
}

TEST_F(Buttons_, SlidersWithoutWidthOrRowsNeverDivideByZero) {
    uint8_t byte = 10;
    // Left and right edge are equal here and in the next two records, so pixels cannot be turned
    // into a share of the width.
    ButtonAdd(&screen, 0, 0, 0, 0.1f, &byte, 0, 255, 0, ByteSlider, nullptr, Record);
    float f = 0.5f;
    ButtonAdd(&screen, 0.5f, 0, 0.5f, 0.1f, &f, 0.0f, 1.0f, "%f", FloatSlider, nullptr, Record);
    int row = 3;
    // The thumb has no height and no rows either, which covers the divisions by bar length and by
    // row count.
    ButtonAdd(&screen, 0.8f, 0, 0.8f, 0, &row, 0, 0, 0, ScrollThumb, nullptr, Record);
    for (float x : {0.0f, 0.5f, 0.8f}) {
        PointAt(x, 0);
        Mouse(&screen, 1, 0, 0, 1);
        DragTo(Input.mouseX + 300);
        // A scroll thumb follows y, so the pointer is moved down as well as sideways.
        Input.mouseY += 200;
        Mouse(&screen, 0, 0, 0, 1);
        // Ends any drag, so that the next position starts with a fresh press.
        Mouse(&screen, 0, 1);
    }
    EXPECT_EQ(byte, 10);
    EXPECT_FLOAT_EQ(f, 0.5f);
    EXPECT_EQ(row, 3);
}

TEST_F(Buttons_, AScrollThumbDragMovesByWholeRowsWithinTheList) {
    int row = 0;
    // 10 of 40 rows visible; the bar spans 0..1 (300 pixels), so 75 pixels a
    // page and 7.5 a row.
    ButtonAdd(&screen, 0.9f, 0, 1, 1, &row, 0, 10, 40, ScrollThumb, nullptr, nullptr);
    PointAt(0.95f, 0.1f);
    Mouse(&screen, 1, 0, 0, 1);
    // 16 / 7.5 = 2.13, which gives 2 whole rows.
    Input.mouseY += 16;
    EXPECT_EQ(Mouse(&screen, 0, 0, 0, 1), DragScroll);
    EXPECT_EQ(row, 2);
    // 1016 pixels would be 135 rows; the first row stops at 40 - 10 = 30, where the last page is
    // full.
    Input.mouseY += 1000;
    Mouse(&screen, 0, 0, 0, 1);
    EXPECT_EQ(row, 30);
}

TEST_F(Buttons_, CopyAndPasteOfSliderValues) {
    float a = 0.75f, b = 1.5f;
    Slider(&a, 0, 1, "%.2f");
    PointAt(0, 0.05f);
    // Press code 10 pastes into the slider under the pointer; code 6 below copies from it.
    Mouse(&screen, 10, 0);
    EXPECT_FLOAT_EQ(a, 0.0f) << "an empty copy buffer pastes 0";
    // The paste has just overwritten a, so it needs its value back before it is copied.
    a = 0.75f;
    Mouse(&screen, 6, 0);
    ButtonsResetInput();
    // This range starts at 1, so the copied 0.75 lies below it and comes out as 1.
    Slider(&b, 1, 2, "%.2f");
    calls.clear();
    Mouse(&screen, 10, 0);
    EXPECT_FLOAT_EQ(b, 1.0f) << "pasted clamped into the range";
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a, 10);
}

TEST_F(Buttons_, ValueFormatSteps) {
    // The step is one unit of the last decimal shown, in the units of the stored value: 0.1 shown
    // in thousandths is 100 stored, and one degree is pi / 180. A step of 0 means no grid.
    struct Case {
        const char* format;
        int type;
        float step;
    } cases[] = {
        {"%.2f", FloatSlider, 0.01f},
        {"%f", FloatSlider, 0},
        {"Speed %.0f km/h", FloatSlider, 1},
        {"%.1f", FloatSliderThousandths, 100},
        {"%.0f", FloatSliderDegrees, float(M_PI / 180)},
        {"no format", FloatSlider, 0},
        {"%.", FloatSlider, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ValueFormatStep(c.format, c.type), c.step, 1e-6) << c.format;
}

TEST_F(Buttons_, SteppingButtonsMoveByOneOrTenWithinTheirLimits) {
    uint8_t byte = 250;
    // The last two numbers before the type are the limits, 0 and 255.
    ButtonAdd(&screen, 0, 0, 0.1f, 0.1f, &byte, 0, 0, 255, ByteUp, nullptr, Record);
    Click(&screen, 0.05f, 0.05f);
    EXPECT_EQ(byte, 251);
    ButtonsResetInput();
    ButtonAdd(&screen, 0, 0, 0.1f, 0.1f, &byte, 0, 0, 255, ByteUp, nullptr, Record);
    PointAt(0.05f, 0.05f);
    // Press code 2 is the right button, and the last argument says that it is held. 251 + 10 = 261
    // does not fit a byte and would wrap to 5 if it were not limited first.
    Mouse(&screen, 2, 0, 0, 0, 1);
    Mouse(&screen, 0, 2);
    EXPECT_EQ(byte, 255) << "a right click steps by ten, held at the maximum";

    float f = 0.3f;
    ButtonsResetInput();
    ButtonAdd(&screen, 0, 0, 0.1f, 0.1f, &f, 0, 0.25f, 0.0f, FloatDown, nullptr, Record);
    Click(&screen, 0.05f, 0.05f);
    // The result is exactly the lower limit, not the 0.05 that 0.3 - 0.25 leaves.
    EXPECT_FLOAT_EQ(f, 0.0f);
    // Emptying the button list leaves the recorded calls alone, so all three clicks count.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(Buttons_, ChoicesCallTheirChangeCallbackAfterTheClick) {
    int choice = 2;
    static const UiTextId texts[3] = {TX_3a_capitlok, TX_3a_capitlgo, TX_3a_backbutt};
    ButtonCallback change = Record;
    // Record travels as data of the record, while ChoiceCycle is the callback of the click: it
    // moves choice on and then calls Record. Choice 2 is the last of three, so the next is 0.
    ButtonAdd(&screen, 0, 0, 0.1f, 0.1f, &choice, texts, 3, change, ChoiceButton, nullptr,
              ChoiceCycle);
    Click(&screen, 0.05f, 0.05f);
    EXPECT_EQ(choice, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a, 0);
}

TEST_F(Buttons_, NothingWhileStoppingOrWithoutGraphics) {
    // Covers the whole screen, so a click can fail only because of the state being tested.
    Plain(-1, -1, 1, 1, 1);
    Input.exitState = ExitRequested;
    Click(&screen, 0, 0);
    // Running again, so the second click is stopped by the missing graphics alone.
    Input.exitState = ExitRunning;
    StartMode.graphics = false;
    Click(&screen, 0, 0);
    EXPECT_TRUE(calls.empty());
}

} // namespace
