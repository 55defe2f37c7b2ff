// linetrail-host: the demo on a machine configured from the command line.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "animation/demo_entry.h"
#include "display/live_display.h"
#include "host/host_display.h"
#include "host/host_options.h"
#include "host/output_file.h"
#include "host/output_transaction.h"
#include "host/png_snapshot.h"
#include "host/screensaver.h"
#include "host/standard_streams.h"
#include "host/trace_writer.h"
#include "host/usage_error.h"
#include "machine/machine.h"
#include "posix/write_all.h"
#include "recording/gif_recorder.h"
#include "recording/progress_bar.h"
#include "saver_host.h"
#include "terminal/terminal_display.h"
#include "window/window_display.h"

namespace {

using linetrail::host::OutputError;
using linetrail::host::OutputFile;

int run_host(const linetrail::host::HostOptions& options, int argc, char* argv[]) {
    // Every output is opened and checked before the program starts, so a file that
    // cannot be written stops the run before anything is drawn; none is replaced
    // until every one is complete.
    linetrail::host::OutputTransaction outputs;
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

    namespace display = linetrail::display;
    // A trace onto the terminal standard output is (by any name: "-", /dev/stdout,
    // /dev/tty) takes the place of the terminal display, and cannot go with it.
    const bool trace_on_terminal_output =
        trace_file != nullptr && trace_file->same_terminal_as(STDOUT_FILENO);
    if (trace_on_terminal_output && options.display == display::DisplayKind::Terminal) {
        throw linetrail::host::TargetRefused(linetrail::host::usage_line(
            "--trace", trace_file->display_name() +
                           " is the terminal where --display terminal shows the screen"));
    }
    display::DisplaySettings display_settings =
        linetrail::host::display_settings(options, linetrail::host::DisplayUse::Run);
    if (trace_on_terminal_output && !options.display) {
        display_settings.kind = display::DisplayKind::None;
    }

    linetrail::machine::Machine machine(options.clock);
    display::LiveDisplay live_display(machine.graphics(), display_settings,
                                      {.terminal = linetrail::terminal::make_terminal_display,
                                       .window = linetrail::window::make_window_display});
    std::unique_ptr<linetrail::host::TraceWriter> trace;
    if (trace_file != nullptr) {
        trace = std::make_unique<linetrail::host::TraceWriter>(*trace_file);
        machine.graphics().attach(*trace);
    }
    std::unique_ptr<linetrail::recording::GifRecorder> recorder;
    if (record_file != nullptr) {
        // Unpaced runs are recorded with the default speed's timing.
        recorder = std::make_unique<linetrail::recording::GifRecorder>(
            options.steps_per_second.value_or(linetrail::pace::DEFAULT_STEPS_PER_SECOND));
        machine.graphics().attach(recorder->observer());
    }

    const int status = machine.run(linetrail::animation::demo_entry, argc, argv);

    // The program has exited; the machine finishes its own work: the files first,
    // so a window kept open afterwards can no longer cost them.
    if (snapshot_file != nullptr) {
        snapshot_file->write(linetrail::host::encode_png(machine.graphics().screen()));
    }
    if (recorder) {
        try {
            linetrail::recording::ProgressBar progress(STDERR_FILENO,
                                                       "writing " + record_file->display_name());
            const auto gif = recorder->finish(
                machine.graphics().screen(), linetrail::monitor::lit_colour(options.phosphor),
                options.looping,
                [&progress](std::size_t done, std::size_t total) { progress.update(done, total); });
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

}  // namespace

int main(int argc, char* argv[]) {
    using linetrail::posix::write_all;
    linetrail::host::hold_closed_standard_streams();
    // A reader that goes away must not kill the host before it removes its unfinished
    // files: the write fails with EPIPE instead.
    const auto broken_pipe = linetrail::host::ignore_broken_pipe_signal();
    linetrail::host::ignore_file_size_signal();
    // Started under the screensaver's own name, the command line is a screensaver's.
    const std::string_view name = argc > 0 ? argv[0] : "";
    const bool as_saver = name.substr(name.rfind('/') + 1) == linetrail::host::SAVER_PROGRAM;
    const auto saver_words =
        as_saver ? linetrail::host::saver_arguments(argc, argv) : std::vector<std::string>{};
    std::vector<char*> saver_argv;
    saver_argv.reserve(saver_words.size() + 1);
    for (const auto& word : saver_words) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): argv is not const
        saver_argv.push_back(const_cast<char*>(word.c_str()));
    }
    saver_argv.push_back(nullptr);
    if (as_saver) {
        argc = static_cast<int>(saver_words.size());
        argv = saver_argv.data();
    }
    const auto outcome = linetrail::host::parse_host_options(argc, argv);
    if (!outcome.options) {
        if (outcome.exit_status != 0) {
            (void)write_all(STDERR_FILENO, outcome.message);
            return outcome.exit_status;
        }
        // --help or --version: text nobody received is a failure, as for any tool.
        const int error = write_all(STDOUT_FILENO, outcome.message);
        if (error == 0) {
            return 0;
        }
        if (error == EPIPE && broken_pipe == linetrail::host::BrokenPipe::EndsProcess) {
            linetrail::host::end_by_broken_pipe();
        }
        (void)write_all(STDERR_FILENO, "linetrail-host: cannot write " + outcome.text_name +
                                           " to standard output: " + std::strerror(error) + "\n");
        return linetrail::host::EXIT_OUTPUT_FAILED;
    }
    if (const auto conflict = linetrail::host::standard_output_conflict(
            *outcome.options, ::isatty(STDOUT_FILENO) == 1)) {
        (void)write_all(STDERR_FILENO, *conflict);
        return linetrail::host::EXIT_USAGE;
    }
    try {
        if (outcome.options->screensaver) {
            return linetrail::apps::run_saver(*outcome.options, argc, argv);
        }
        return run_host(*outcome.options, argc, argv);
    } catch (const linetrail::host::TargetRefused& error) {
        (void)write_all(STDERR_FILENO, error.what());
        return linetrail::host::EXIT_USAGE;
    } catch (const OutputError& error) {
        // Every output is undone by now. A reader of standard output that has gone is
        // no error to report: end as a pipeline expects, as `yes | head` does.
        if (error.error() == EPIPE && error.on_standard_output() &&
            broken_pipe == linetrail::host::BrokenPipe::EndsProcess) {
            linetrail::host::end_by_broken_pipe();
        }
        std::cerr << "linetrail-host: " << error.what() << '\n';
        return linetrail::host::EXIT_OUTPUT_FAILED;
    } catch (const linetrail::recording::GifEncodingError& error) {
        std::cerr << "linetrail-host: " << error.what() << '\n';
        return linetrail::host::EXIT_OUTPUT_FAILED;
    } catch (const linetrail::display::DisplayUnavailable& error) {
        const bool window = outcome.options->display == linetrail::display::DisplayKind::Window;
        std::cerr << "linetrail-host: " << (window ? "--display window: " : "") << error.what()
                  << '\n';
        return linetrail::host::EXIT_OUTPUT_FAILED;
    } catch (const linetrail::display::DisplayClosed&) {
        // The run was ended from the window; no output is committed.
        return linetrail::host::EXIT_DISPLAY_CLOSED;
    } catch (const std::bad_alloc&) {
        (void)write_all(STDERR_FILENO, "linetrail-host: out of memory\n");
        return linetrail::host::EXIT_OUTPUT_FAILED;
    } catch (const std::exception& error) {
        // Whatever else a library reports (std::system_error when no thread can be
        // made) ends the run as a failure in one line, never as an abort.
        (void)write_all(STDERR_FILENO, "linetrail-host: " + std::string(error.what()) + "\n");
        return linetrail::host::EXIT_OUTPUT_FAILED;
    }
}
