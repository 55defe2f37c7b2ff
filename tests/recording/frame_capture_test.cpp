#include "recording/frame_capture.h"

#include <gtest/gtest.h>

#include <vector>

#include "gif_player.h"
#include "machine/machine.h"
#include "recording/gif_encoder.h"
#include "screen/line_drawing.h"

namespace linetrail::recording {
namespace {

using graphics::Framebuffer;

struct Segment {
    std::int16_t x1, y1, x2, y2;
};

void draw(const Segment& s, std::uint8_t colour) {
    screen::move_to(s.x1, s.y1, colour);
    screen::line_to(s.x2, s.y2);
}

constexpr Segment HORIZONTAL{10, 10, 20, 10};
constexpr Segment VERTICAL{30, 40, 30, 50};

// Three steps drawn by hand: a segment, the same segment erased and drawn again (a
// step that changes nothing), and that segment replaced by another; then an erasing
// pair with no step after it. The screen after each step and at the end is kept.
class ScriptedRun : public ::testing::Test {
  protected:
    void play(FrameCapture& capture) {
        const graphics::Attachment attached(machine_.graphics(), capture);
        draw(HORIZONTAL, 1);
        screens_.push_back(machine_.graphics().screen());
        draw(HORIZONTAL, 0);
        draw(HORIZONTAL, 1);
        screens_.push_back(machine_.graphics().screen());
        draw(HORIZONTAL, 0);
        draw(VERTICAL, 1);
        screens_.push_back(machine_.graphics().screen());
        draw(VERTICAL, 0);
        screens_.push_back(machine_.graphics().screen());
        capture.finish(machine_.graphics().screen());
    }

    machine::Machine machine_{std::uint64_t{0}};
    std::vector<Framebuffer> screens_;
};

TEST_F(ScriptedRun, KeepsOneFramePerStepHoldingOnlyWhatChanged) {
    FrameCapture capture(1);
    play(capture);
    const auto frames = capture.frames();
    ASSERT_EQ(frames.size(), 4U);

    EXPECT_EQ(frames[0].rect, Framebuffer::BOUNDS);
    EXPECT_EQ(frames[1].rect.width, 0) << "the redrawn segment changed nothing";
    EXPECT_TRUE(frames[1].bytes.empty());
    EXPECT_EQ(frames[2].rect, (Rect{10, 10, 21, 41}));
    EXPECT_EQ(frames[3].rect, (Rect{30, 40, 1, 11})) << "the erasing pair after the last step";
    const std::vector<std::uint64_t> steps{frames[0].steps, frames[1].steps, frames[2].steps,
                                           frames[3].steps};
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{1, 2, 3, 3}));

    // Bytes 1..3 of rows 10..50: the columns 10..30 of the rectangle.
    ASSERT_EQ(frames[2].first_byte(), 1);
    ASSERT_EQ(frames[2].byte_width(), 3);
    ASSERT_EQ(frames[2].bytes.size(), 3U * 41U);
    for (int row = 0; row < 41; ++row) {
        for (int byte = 0; byte < 3; ++byte) {
            EXPECT_EQ(frames[2].bytes[static_cast<std::size_t>(row * 3 + byte)],
                      screens_[2].row(10 + row)[1 + byte])
                << "row " << 10 + row << ", byte " << 1 + byte;
        }
    }
}

TEST_F(ScriptedRun, GroupsStepsAndEndsOnTheFinalScreen) {
    FrameCapture capture(2);
    play(capture);
    const auto frames = capture.frames();
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0].steps, 2U);
    EXPECT_EQ(frames[0].rect, Framebuffer::BOUNDS);
    EXPECT_EQ(frames[1].steps, 3U);
    EXPECT_EQ(frames[1].rect, (Rect{10, 10, 11, 1}))
        << "the first segment erased; the second came and went within the frame";
}

TEST(FrameCapture, RecordsTheScreenWhenNoStepWasTaken) {
    machine::Machine machine(std::uint64_t{0});
    FrameCapture capture(1);
    capture.finish(machine.graphics().screen());
    ASSERT_EQ(capture.frames().size(), 1U);
    EXPECT_EQ(capture.frames()[0].rect, Framebuffer::BOUNDS);
    EXPECT_EQ(capture.frames()[0].steps, 0U);
}

TEST_F(ScriptedRun, EncodedFramesShowEachScreenInTurn) {
    FrameCapture capture(1);
    play(capture);
    const monitor::Rgb amber = monitor::lit_colour(monitor::Phosphor::Amber);
    const auto gif = encode_gif(capture.frames(), FrameTiming(50), amber);

    GifPlayer player(gif, amber);
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        const auto frame = player.next_frame();
        ASSERT_TRUE(frame) << "frame " << i << " is missing";
        EXPECT_EQ(first_difference(player, screens_[i]), "") << "frame " << i;
        EXPECT_EQ(frame->control.DelayTime, i == 3 ? 0 : 2) << "frame " << i;
    }
    EXPECT_FALSE(player.next_frame()) << "more frames than screens";
}

}  // namespace
}  // namespace linetrail::recording
