#include "display/live_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "animation/demo_entry.h"
#include "demo_run.h"
#include "machine/machine.h"

namespace linetrail::display {
namespace {

constexpr std::uint64_t CLOCK = 5;

// Stands in for a display from another library: counts what it is shown.
class CountingDisplay final : public Display {
  public:
    [[nodiscard]] std::chrono::nanoseconds refresh_interval() const override {
        return std::chrono::nanoseconds{0};
    }
    void present(const graphics::Framebuffer& /*screen*/) override { ++presents; }
    void finish(const graphics::Framebuffer& screen) override { finished_with = screen; }

    int presents = 0;
    std::optional<graphics::Framebuffer> finished_with;
};

struct FactoryCalls {
    int count = 0;
    std::optional<DisplaySettings> settings;
    CountingDisplay* made = nullptr;
};

DisplayFactory counting(FactoryCalls& calls) {
    return [&calls](const DisplaySettings& settings) {
        ++calls.count;
        calls.settings = settings;
        auto display = std::make_unique<CountingDisplay>();
        calls.made = display.get();
        return std::unique_ptr<Display>(std::move(display));
    };
}

DisplayFactories counting_window(FactoryCalls& calls) {
    return {.window = counting(calls)};
}

const DisplaySettings UNPACED_WINDOW{.kind = DisplayKind::Window,
                                     .aspect = monitor::Aspect::Square,
                                     .phosphor = monitor::Phosphor::Amber,
                                     .steps_per_second = std::nullopt};

TEST(LiveDisplay, WindowComesFromTheFactoryWithTheSettingsAndShowsTheRun) {
    machine::Machine machine(CLOCK);
    FactoryCalls calls;
    LiveDisplay live(machine.graphics(), UNPACED_WINDOW, counting_window(calls));
    ASSERT_EQ(calls.count, 1);
    ASSERT_NE(calls.made, nullptr);
    EXPECT_EQ(calls.settings->aspect, monitor::Aspect::Square);
    EXPECT_EQ(calls.settings->phosphor, monitor::Phosphor::Amber);

    EXPECT_EQ(machine.run(animation::demo_entry, 0, nullptr), 0);
    EXPECT_GT(calls.made->presents, 0) << "the run never reached the window";
    live.finish();
    ASSERT_TRUE(calls.made->finished_with.has_value()) << "finish() did not reach the window";
    EXPECT_TRUE(*calls.made->finished_with == linetrail::testing::run_demo(CLOCK).screen)
        << "the window was not left with the program's final screen";
}

TEST(LiveDisplay, WindowWithoutAFactoryIsUnavailableBeforeAnythingRuns) {
    machine::Machine machine(CLOCK);
    try {
        const LiveDisplay live(machine.graphics(), UNPACED_WINDOW);
        ADD_FAILURE() << "a window display came up with no factory for one";
    } catch (const DisplayUnavailable& error) {
        const std::string message = error.what();
        EXPECT_TRUE(message.starts_with("cannot open a window")) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << "not one line: " << message;
    }
}

TEST(LiveDisplay, EachKindComesFromItsOwnFactoryAndIsUnavailableWithoutIt) {
    struct KindCase {
        DisplayKind kind;
        const char* unavailable;  // how the error without a factory begins
    };
    for (const KindCase c : {KindCase{DisplayKind::Terminal, "cannot draw on the terminal"},
                             KindCase{DisplayKind::Window, "cannot open a window"}}) {
        machine::Machine machine(CLOCK);
        FactoryCalls terminal;
        FactoryCalls window;
        {
            const LiveDisplay live(machine.graphics(), {.kind = c.kind},
                                   {.terminal = counting(terminal), .window = counting(window)});
        }
        const bool is_terminal = c.kind == DisplayKind::Terminal;
        EXPECT_EQ(terminal.count, is_terminal ? 1 : 0);
        EXPECT_EQ(window.count, is_terminal ? 0 : 1);

        // The other kind's factory alone does not bring this one up.
        const DisplayFactories other_only = is_terminal
                                                ? DisplayFactories{.window = counting(window)}
                                                : DisplayFactories{.terminal = counting(terminal)};
        try {
            const LiveDisplay live(machine.graphics(), {.kind = c.kind}, other_only);
            ADD_FAILURE() << "a display came up with no factory for its kind";
        } catch (const DisplayUnavailable& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(c.unavailable)) << error.what();
        }
    }
}

TEST(LiveDisplay, NoDisplayNeverCallsTheWindowFactory) {
    machine::Machine machine(CLOCK);
    FactoryCalls calls;
    {
        const LiveDisplay live(machine.graphics(), {.kind = DisplayKind::None},
                               counting_window(calls));
        EXPECT_EQ(machine.run(animation::demo_entry, 0, nullptr), 0);
    }
    EXPECT_EQ(calls.count, 0);
}

}  // namespace
}  // namespace linetrail::display
