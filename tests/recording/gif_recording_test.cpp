// Whole runs recorded and played back: every frame of the GIF is checked against the
// service's screen at the step it stands for.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "animation/demo_entry.h"
#include "gif_player.h"
#include "graphics/graphics_service.h"
#include "machine/machine.h"
#include "monitor/phosphor.h"
#include "pace/step.h"
#include "recording/frame_capture.h"
#include "recording/frame_timing.h"
#include "recording/gif_encoder.h"
#include "recording/gif_recorder.h"

namespace linetrail::recording {
namespace {

using graphics::Framebuffer;

constexpr std::uint64_t STEPS_IN_A_RUN = std::uint64_t{150} * 15;

struct RecordingCase {
    std::uint64_t clock = 0;
    std::uint32_t steps_per_second = 50;
    std::uint32_t steps_per_frame = 1;  // what the speed allows with delays of 2 cs or more
    monitor::Phosphor phosphor = monitor::Phosphor::White;
};

std::ostream& operator<<(std::ostream& out, const RecordingCase& c) {
    return out << "clock " << c.clock << " at " << c.steps_per_second << " steps/s";
}

bool differs(const Framebuffer& a, const Framebuffer& b, int x, int y) {
    return a.lit(x, y) != b.lit(x, y);
}

// The recording's delays, worked out from the run's clock: a frame ending after `steps`
// steps is shown until steps * 100 / speed centiseconds, to the nearest.
int expected_delay(std::uint64_t steps_before, std::uint64_t steps_after, std::uint32_t speed) {
    const auto at = [speed](std::uint64_t steps) {
        return std::lround(static_cast<double>(steps) * 100.0 / speed);
    };
    return static_cast<int>(at(steps_after) - at(steps_before));
}

// Plays the GIF alongside a second run of the same animation, checking at each frame's
// last step that the frame is the screen, that its rectangle is the changed one, and
// that its delay keeps time.
class FrameChecker final : public graphics::ServiceObserver {
  public:
    FrameChecker(GifPlayer& player, const RecordingCase& recording)
        : player_(player), recording_(recording) {}

    void call_served(const graphics::ServedCall& call, const Framebuffer& screen) override {
        if (pace::ends_step(call)) {
            ++steps_;
            if (steps_ % recording_.steps_per_frame == 0) {
                check_frame(screen);
            }
        }
    }

    void finish(const Framebuffer& screen) {
        if (steps_ % recording_.steps_per_frame != 0) {
            check_frame(screen);
        }
        if (!failed_) {
            EXPECT_FALSE(player_.next_frame().has_value()) << "frames after the last step";
        }
    }

    [[nodiscard]] std::size_t frames_checked() const { return frames_checked_; }

  private:
    void check_frame(const Framebuffer& screen) {
        if (failed_) {
            return;
        }
        const auto frame = player_.next_frame();
        if (!frame) {
            ADD_FAILURE() << "the GIF ends before step " << steps_;
            failed_ = true;
            return;
        }
        const bool first = frames_checked_ == 0;
        const auto context =
            "frame " + std::to_string(frames_checked_) + " (step " + std::to_string(steps_) + ")";
        const std::string difference = first_difference(player_, screen);
        EXPECT_EQ(difference, "") << context;
        check_rect(frame->rect, screen, first, context);
        EXPECT_TRUE(frame->has_control) << context;
        EXPECT_EQ(frame->control.DisposalMode, DISPOSE_DO_NOT) << context;
        EXPECT_EQ(frame->control.TransparentColor, first ? NO_TRANSPARENT_COLOR : 2) << context;
        EXPECT_EQ(frame->control.DelayTime,
                  expected_delay(steps_at_last_frame_, steps_, recording_.steps_per_second))
            << context;
        if (steps_ < STEPS_IN_A_RUN) {
            EXPECT_GE(frame->control.DelayTime, 2) << context;
        }
        failed_ = ::testing::Test::HasFailure();
        ++frames_checked_;
        steps_at_last_frame_ = steps_;
        previous_ = screen;
    }

    // The first frame covers the screen; every other is the smallest rectangle holding
    // what changed: each of its edges has a changed pixel. (That every change lies
    // inside it shows in the canvas matching the screen.) A frame with no change is a
    // single pixel.
    void check_rect(const Rect& rect, const Framebuffer& screen, bool first,
                    const std::string& context) const {
        if (first) {
            EXPECT_EQ(rect, Framebuffer::BOUNDS) << context;
            return;
        }
        if (screen == previous_) {
            EXPECT_EQ(rect.width * rect.height, 1) << context << ": nothing changed";
            return;
        }
        bool left = false;
        bool right = false;
        for (int y = rect.y; y < rect.bottom(); ++y) {
            left = left || differs(previous_, screen, rect.x, y);
            right = right || differs(previous_, screen, rect.right() - 1, y);
        }
        bool top = false;
        bool bottom = false;
        for (int x = rect.x; x < rect.right(); ++x) {
            top = top || differs(previous_, screen, x, rect.y);
            bottom = bottom || differs(previous_, screen, x, rect.bottom() - 1);
        }
        EXPECT_TRUE(left && right && top && bottom)
            << context << ": rectangle " << rect.width << "x" << rect.height << " at " << rect.x
            << "," << rect.y << " is larger than the change (left " << left << ", right " << right
            << ", top " << top << ", bottom " << bottom << ")";
    }

    GifPlayer& player_;
    RecordingCase recording_;
    std::uint64_t steps_ = 0;
    std::uint64_t steps_at_last_frame_ = 0;
    std::size_t frames_checked_ = 0;
    bool failed_ = false;
    Framebuffer previous_;
};

class GifRecordingTest : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(GifRecordingTest, EveryFrameIsTheScreenAtItsStep) {
    const RecordingCase& recording = GetParam();
    const monitor::Rgb lit = monitor::lit_colour(recording.phosphor);

    std::vector<std::byte> gif;
    Framebuffer final_screen;
    {
        machine::Machine machine(recording.clock);
        GifRecorder recorder(recording.steps_per_second);
        ASSERT_EQ(recorder.timing().steps_per_frame(), recording.steps_per_frame);
        const graphics::Attachment recorded(machine.graphics(), recorder.observer());
        ASSERT_EQ(machine.run(animation::demo_entry), 0);
        final_screen = machine.graphics().screen();
        gif = recorder.finish(final_screen, lit);
    }

    GifPlayer player(gif, lit);
    EXPECT_EQ(player.signature(), "GIF89a");
    EXPECT_EQ(player.width(), Framebuffer::WIDTH);
    EXPECT_EQ(player.height(), Framebuffer::HEIGHT);
    ASSERT_GE(player.palette().size(), 3U);
    EXPECT_EQ(player.palette()[0], monitor::BLACK);
    EXPECT_EQ(player.palette()[1], lit);

    FrameChecker checker(player, recording);
    {
        machine::Machine machine(recording.clock);
        const graphics::Attachment checked(machine.graphics(), checker);
        ASSERT_EQ(machine.run(animation::demo_entry), 0);
        ASSERT_EQ(machine.graphics().screen(), final_screen) << "the two runs differ";
        checker.finish(machine.graphics().screen());
    }
    EXPECT_EQ(checker.frames_checked(),
              (STEPS_IN_A_RUN + recording.steps_per_frame - 1) / recording.steps_per_frame);
    EXPECT_EQ(player.loop_count(), std::nullopt) << "the GIF must play once";
}

// Played over and over, the recording holds the finished picture for the hold asked
// (the screensaver's pause unless asked otherwise) before it starts again: after the
// run's frames, images that change nothing and last the hold in all, to the nearest
// centisecond, each within a delay's 16 bits; played once, it has none.
TEST(GifLooping, TheFinalScreenStaysForTheHoldBeforeTheRecordingStartsAgain) {
    using std::chrono::milliseconds;
    const monitor::Rgb lit = monitor::lit_colour(monitor::Phosphor::Green);
    machine::Machine machine(7);
    const FrameTiming timing(50);
    FrameCapture capture(timing.steps_per_frame());
    {
        const graphics::Attachment captured(machine.graphics(), capture);
        ASSERT_EQ(machine.run(animation::demo_entry), 0);
    }
    capture.finish(machine.graphics().screen());
    struct Case {
        Looping looping;
        milliseconds hold;
        std::uint32_t centiseconds;
    };
    for (const Case& held_for : {
             Case{Looping::Forever, pace::DEFAULT_FINAL_HOLD, 1000},
             Case{Looping::Forever, milliseconds(2500), 250},
             Case{Looping::Forever, milliseconds(125), 13},  // the nearest, half up
             Case{Looping::Forever, milliseconds(4), 0},
             Case{Looping::Forever, milliseconds(0), 0},
             Case{Looping::Forever, std::chrono::hours(24), 8'640'000},  // 132 images
             Case{Looping::Once, milliseconds(2500), 0},
         }) {
        const std::string name = std::to_string(held_for.hold.count()) + " ms" +
                                 (held_for.looping == Looping::Once ? " played once" : "");
        const auto gif =
            encode_gif(capture.frames(), timing, lit, held_for.looping, {}, held_for.hold);
        GifPlayer player(gif, lit);
        std::vector<PlayedFrame> frames;
        while (auto frame = player.next_frame()) {
            frames.push_back(*frame);
        }
        EXPECT_EQ(player.loop_count().has_value(), held_for.looping == Looping::Forever) << name;
        EXPECT_EQ(first_difference(player, machine.graphics().screen()), "") << name;
        // One frame a step; the held frames after them.
        ASSERT_GE(frames.size(), STEPS_IN_A_RUN) << name;
        std::uint32_t held_centiseconds = 0;
        for (std::size_t index = STEPS_IN_A_RUN; index < frames.size(); ++index) {
            const PlayedFrame& held = frames[index];
            EXPECT_EQ(held.rect, (Rect{0, 0, 1, 1})) << name;
            EXPECT_EQ(held.control.TransparentColor, 2) << name;
            EXPECT_GT(held.control.DelayTime, 0) << name;
            held_centiseconds += static_cast<std::uint32_t>(held.control.DelayTime);
        }
        EXPECT_EQ(held_centiseconds, held_for.centiseconds) << name;
        EXPECT_EQ(frames.size() - STEPS_IN_A_RUN, (held_for.centiseconds + 0xFFFE) / 0xFFFF)
            << name << ": more images than the delays need";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, GifRecordingTest,
    ::testing::Values(RecordingCase{7, 50, 1, monitor::Phosphor::White},
                      RecordingCase{13, 200, 4, monitor::Phosphor::Green},
                      RecordingCase{29, 30, 1, monitor::Phosphor::Amber},
                      RecordingCase{36, 51, 2, monitor::Phosphor::White},
                      // More steps a frame than the run has: one frame, the final screen.
                      RecordingCase{0, 1'000'000, 20'000, monitor::Phosphor::White}));

}  // namespace
}  // namespace linetrail::recording
