// linetrail-host: the demo on a machine configured from the command line.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "display/live_display.h"
#include "host/host_options.h"
#include "host/host_run.h"
#include "host/output_file.h"
#include "host/output_transaction.h"
#include "host/screensaver.h"
#include "host/standard_streams.h"
#include "host/usage_error.h"
#include "posix/write_all.h"
#include "recording/gif_recorder.h"
#include "saver_host.h"
#include "terminal/terminal_display.h"
#include "window_module.h"

int main(int argc, char* argv[]) {
    using linetrail::host::OutputError;
    using linetrail::posix::write_all;
    linetrail::host::hold_closed_standard_streams();
    // A reader that goes away must not kill the host before it removes its unfinished
    // files: the write fails with EPIPE instead.
    const auto broken_pipe = linetrail::host::ignore_broken_pipe_signal();
    linetrail::host::ignore_file_size_signal();
    // Started under the screensaver's own name, the command line is a screensaver's,
    // and every message names that program.
    const std::string_view program = linetrail::host::program_name();
    const bool as_saver = program == linetrail::host::SAVER_PROGRAM;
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
        (void)write_all(STDERR_FILENO, std::string(program) + ": cannot write " +
                                           outcome.text_name +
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
        // linetrail-host offers the terminal and the windows.
        return linetrail::host::run_host(*outcome.options, argc, argv,
                                         {.terminal = linetrail::terminal::make_terminal_display,
                                          .window = linetrail::apps::make_window_display});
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
        std::cerr << program << ": " << error.what() << '\n';
        return linetrail::host::EXIT_OUTPUT_FAILED;
    } catch (const linetrail::recording::GifEncodingError& error) {
        std::cerr << program << ": " << error.what() << '\n';
        return linetrail::host::EXIT_OUTPUT_FAILED;
    } catch (const linetrail::display::DisplayUnavailable& error) {
        const bool window = outcome.options->display == linetrail::display::DisplayKind::Window;
        std::cerr << program << ": " << (window ? "--display window: " : "") << error.what()
                  << '\n';
        return linetrail::host::EXIT_OUTPUT_FAILED;
    } catch (const linetrail::display::DisplayClosed&) {
        // The run was ended from the window; no output is committed.
        return linetrail::host::EXIT_DISPLAY_CLOSED;
    } catch (const std::bad_alloc&) {
        (void)write_all(STDERR_FILENO, std::string(program) + ": out of memory\n");
        return linetrail::host::EXIT_OUTPUT_FAILED;
    } catch (const std::exception& error) {
        // Whatever else a library reports (std::system_error when no thread can be
        // made) ends the run as a failure in one line, never as an abort.
        (void)write_all(STDERR_FILENO, std::string(program) + ": " + error.what() + "\n");
        return linetrail::host::EXIT_OUTPUT_FAILED;
    }
}
