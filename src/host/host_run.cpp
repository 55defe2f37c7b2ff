#include "host/host_run.h"

#include <unistd.h>

#include <memory>
#include <new>
#include <optional>

#include "animation/demo_entry.h"
#include "host/host_display.h"
#include "host/output_file.h"
#include "host/output_transaction.h"
#include "host/png_snapshot.h"
#include "host/trace_writer.h"
#include "host/usage_error.h"
#include "machine/machine.h"
#include "monitor/phosphor.h"
#include "pace/step.h"
#include "recording/gif_recorder.h"
#include "recording/progress_bar.h"

namespace linetrail::host {

int run_host(const HostOptions& options, int argc, char* argv[],
             const display::DisplayFactories& displays, graphics::ServiceObserver* watcher) {
    OutputTransaction outputs;
    OutputFile* trace_file = nullptr;
    OutputFile* snapshot_file = nullptr;
    OutputFile* record_file = nullptr;
    if (options.trace_path) {
        trace_file = &outputs.add("--trace", *options.trace_path, "trace");
    }
    if (options.snapshot_path) {
        snapshot_file = &outputs.add("--snapshot", *options.snapshot_path, "snapshot", "PNG");
    }
    if (options.record_path) {
        record_file = &outputs.add("--record", *options.record_path, "recording", "GIF");
    }

    // A trace onto the terminal standard output is (by any name: "-", /dev/stdout,
    // /dev/tty) takes the place of the terminal display, and cannot go with it.
    const bool trace_on_terminal_output =
        trace_file != nullptr && trace_file->same_terminal_as(STDOUT_FILENO);
    if (trace_on_terminal_output && options.display == display::DisplayKind::Terminal) {
        throw TargetRefused(usage_line(
            "--trace", trace_file->display_name() +
                           " is the terminal where --display terminal shows the screen"));
    }
    display::DisplaySettings settings = display_settings(options, DisplayUse::Run);
    if (trace_on_terminal_output && !options.display) {
        settings.kind = display::DisplayKind::None;
    }

    machine::Machine machine(options.clock);
    display::LiveDisplay live_display(machine.graphics(), settings, displays);
    std::unique_ptr<TraceWriter> trace;
    std::optional<graphics::Attachment> traced;
    if (trace_file != nullptr) {
        trace = std::make_unique<TraceWriter>(*trace_file);
        traced.emplace(machine.graphics(), *trace);
    }
    std::unique_ptr<recording::GifRecorder> recorder;
    std::optional<graphics::Attachment> recorded;
    if (record_file != nullptr) {
        // Unpaced runs are recorded with the default speed's timing.
        recorder = std::make_unique<recording::GifRecorder>(
            options.steps_per_second.value_or(pace::DEFAULT_STEPS_PER_SECOND));
        recorded.emplace(machine.graphics(), recorder->observer());
    }
    std::optional<graphics::Attachment> watched;
    if (watcher != nullptr) {
        watched.emplace(machine.graphics(), *watcher);
    }

    const int status = machine.run(animation::demo_entry, argc, argv);

    // The program has exited; the machine finishes its own work: the files first,
    // so a window kept open afterwards can no longer cost them.
    if (snapshot_file != nullptr) {
        snapshot_file->write(encode_png(machine.graphics().screen()));
    }
    if (recorder) {
        try {
            recording::ProgressBar progress(STDERR_FILENO,
                                            "writing " + record_file->display_name());
            const auto gif = recorder->finish(
                machine.graphics().screen(), monitor::lit_colour(options.phosphor), options.looping,
                [&progress](std::size_t done, std::size_t total) { progress.update(done, total); },
                options.pause.value_or(pace::DEFAULT_FINAL_HOLD));
            record_file->write(gif);
        } catch (const std::bad_alloc&) {
            throw OutputError("cannot write recording " + record_file->display_name() +
                              ": out of memory");
        }
    }
    outputs.commit();
    live_display.finish();
    return status;
}

}  // namespace linetrail::host
