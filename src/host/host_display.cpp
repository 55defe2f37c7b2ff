#include "host/host_display.h"

#include "display/display_settings.h"

namespace linetrail::host {

display::DisplaySettings display_settings(const HostOptions& options, DisplayUse use) {
    display::DisplaySettings settings{
        .aspect = options.aspect,
        .phosphor = options.phosphor,
        .steps_per_second = options.steps_per_second,
        .terminal_graphics = options.terminal_graphics,
    };
    switch (use) {
        case DisplayUse::Run:
            settings.kind = options.display.value_or(options.trace_path == "-"
                                                         ? display::DisplayKind::None
                                                         : display::default_display_kind());
            settings.when_done = options.when_done;
            settings.terminal_keys = display::TerminalKeys::Quit;
            settings.fullscreen = options.fullscreen;
            break;
        case DisplayUse::Screensaver:
            settings.kind = options.display.value_or(display::DisplayKind::Window);
            settings.when_done = display::WhenDone::KeepShowing;
            settings.terminal_keys = display::TerminalKeys::Any;
            settings.fullscreen = true;
            break;
    }
    return settings;
}

}  // namespace linetrail::host
