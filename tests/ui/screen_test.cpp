/*
 * Tests how nested screens run, close and hand input back. The screens share one frame callback
 * that records itself before running its child, so a single call on the root walks the chain from
 * the outside in. Closing takes two steps: input returns to the parent at once, while the parent's
 * child link lasts until the next frame run from the root.
 */
#include "core/base/config.h"
#include "ui_fixture.h"

#include <vector>

namespace {

std::vector<Screen*> frames; // screens in the order their frame callbacks ran

// A screen that follows the frame protocol and records its frames.
Screen* ProtocolFrame(Screen* screen) {
    // A closed screen answers its next frame with null and is not recorded; that answer lets the
    // parent drop it.
    if (!screen->alive) return nullptr;
    frames.push_back(screen);
    RunScreenChild(screen);
    if (ScreenPoll(screen)) return screen;
    return screen;
}

class ScreenFramework : public UiTest {
protected:
    Screen root, child, grandchild;
    void SetUp() override {
        UiTest::SetUp();
        frames.clear();
        InitScreen(&root, nullptr, ProtocolFrame, ScreenDefaultKey, ScreenDefaultMouse, nullptr, 1);
        ShowScreen(&root);
    }
    void Open(Screen* parent, Screen* s) {
        InitScreen(s, parent, ProtocolFrame, ScreenDefaultKey, ScreenDefaultMouse, nullptr, 1);
        SetScreenChild(parent, s);
        ShowScreen(s);
    }
};

TEST_F(ScreenFramework, ChildrenRunInsideTheirParentsAndCloseIntoThem) {
    Open(&root, &child);
    Open(&child, &grandchild);
    EXPECT_EQ(root.frame(&root), &root);
    EXPECT_EQ(frames, (std::vector<Screen*>{&root, &child, &grandchild}));

    CloseScreen(&grandchild);
    EXPECT_EQ(Input.screen, &child) << "input goes back to the parent at once";
    root.frame(&root);
    EXPECT_EQ(child.child, nullptr) << "the closed screen's last frame removed it";

    child.key(&child, 27); // Esc
    EXPECT_EQ(Input.screen, &root);
    root.frame(&root);
    EXPECT_EQ(root.child, nullptr);
}

TEST_F(ScreenFramework, ANullChildKeepsTheOpenOne) {
    Open(&root, &child);
    EXPECT_EQ(SetScreenChild(&root, nullptr), nullptr);
    EXPECT_EQ(root.child, &child);
}

TEST_F(ScreenFramework, ANonModalScreenOpenedByAKeyDownSwallowsItsCharacter) {
    Input.rawKey = true;
    InitScreen(&child, &root, ProtocolFrame, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(Input.swallowNextChar);
    // Cleared by hand, so the check below sees only what the modal screen's InitScreen does while
    // rawKey is still set.
    Input.swallowNextChar = false;
    InitScreen(&grandchild, &root, ProtocolFrame, nullptr, nullptr, nullptr, 1);
    EXPECT_FALSE(Input.swallowNextChar);
}

TEST_F(ScreenFramework, WithoutGraphicsScreensAreNeverModal) {
    StartMode.graphics = false;
    // Modal is asked for with the final 1, yet the field must read 0.
    InitScreen(&child, &root, ProtocolFrame, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(child.modal, 0);
}

TEST_F(ScreenFramework, HTogglesTheMessageHistory) {
    // Expecting 1 after one press requires the history to be hidden at the start.
    root.key(&root, 'H');
    EXPECT_EQ(MessageHistoryShown, 1);
    root.key(&root, 'H');
    EXPECT_EQ(MessageHistoryShown, 0);
    EXPECT_EQ(root.alive, 1);
}

} // namespace
