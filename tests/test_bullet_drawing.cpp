// The bullets as the screen draws them: a picture at the bullet's cell and
// height, mirrored for blue, subtracted from the stage.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/handles.h"
#include "compose/compose.h"
#include "fighter/bullets.h"
#include "frame/controls.h"
#include "platform/platform.h"
#include "screen/battle.h"

namespace {

class BulletDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(platform::init(platform::InitOptions{.headless = true}), 0); }
    static void TearDownTestSuite() { platform::end(); }

    void SetUp() override {
        // 4x2: the top-left pixel is white with alpha 0, every other pixel
        // opaque black. Only a draw with transparency off subtracts the
        // top-left one, and mirroring moves it to the top-right.
        std::vector<uint32_t> argb(8, 0xFF000000u);
        argb[0] = 0x00FFFFFFu;
        savedGraph_ = bulletGraph;
        bulletGraph = platform::createImage(4, 2, argb.data());
        white();
    }
    void TearDown() override {
        platform::releaseImage(bulletGraph);
        bulletGraph = savedGraph_;
    }

    static void white() {
        compose::setBlendMode(compose::BlendMode::None, 255);
        compose::setDrawBright(255, 255, 255);
        compose::drawBox(0, 0, platform::screenWidth, platform::screenHeight, 0xFFFFFF);
    }
    static uint32_t pixel(int x, int y) { return compose::frameBuffer()[y * platform::screenWidth + x]; }
    // An opaque white dot on white stays white only if nothing subtracts.
    static bool blendIsNone() {
        const uint32_t dot = 0xFFFFFFFFu;
        const int probe = platform::createImage(1, 1, &dot);
        compose::drawBox(0, 599, 1, 600, 0xFFFFFF);
        compose::drawImage(0, 599, probe, true);
        platform::releaseImage(probe);
        return pixel(0, 599) == 0xFFFFFF;
    }

    BulletQueue bullets;

private:
    int32_t savedGraph_ = -1;
};

}  // namespace

TEST_F(BulletDrawing, RedAndBlueInTheSameRectangleAtTheirHeights) {
    struct Case {
        Bullet bullet;
        int x, y;
        bool mirrored;
    };
    const Case cases[] = {
        {{3, Side::Red, 86}, 180, 379, false},  {{3, Side::Blue, 86}, 180, 379, true},
        {{5, Side::Red, 95}, 300, 370, false},  {{0, Side::Blue, 70}, 0, 395, true},
        {{12, Side::Red, 70}, 720, 395, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bullet.cell) + "/" + sideName(c.bullet.side));
        white();
        bullets.assign(1, c.bullet);
        drawBullets(bullets);
        const int darkX = c.mirrored ? c.x + 3 : c.x;
        const int lightX = c.mirrored ? c.x : c.x + 3;
        EXPECT_EQ(pixel(darkX, c.y), 0x000000u) << "transparency off: the alpha-0 pixel takes part";
        EXPECT_EQ(pixel(lightX, c.y), 0xFFFFFFu);
        EXPECT_EQ(pixel(c.x + 1, c.y + 1), 0xFFFFFFu) << "black subtracts nothing";
        EXPECT_EQ(pixel(darkX, c.y - 1), 0xFFFFFFu);
        EXPECT_TRUE(blendIsNone());
    }
}

TEST_F(BulletDrawing, EmptyQueueLeavesTheDrawingStateAlone) {
    compose::setBlendMode(compose::BlendMode::Subtract, 255);
    drawBullets(bullets);
    EXPECT_FALSE(blendIsNone());
    compose::setBlendMode(compose::BlendMode::None, 255);
}
