// linetrail-host: the demo on a machine configured from the command line.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "animation/animation_loop.h"
#include "host/host_options.h"
#include "host/machine.h"
#include "host/output_file.h"
#include "host/png_snapshot.h"
#include "host/standard_streams.h"
#include "host/trace_writer.h"

namespace {

using linetrail::host::OutputError;
using linetrail::host::OutputFile;

int run_host(const linetrail::host::HostOptions& options, int argc, char* argv[]) {
    // Every output is opened before the program starts, so a file that cannot be
    // written stops the run before anything is drawn.
    std::unique_ptr<OutputFile> trace_file;
    std::unique_ptr<OutputFile> snapshot_file;
    if (options.trace_path) {
        trace_file = std::make_unique<OutputFile>(*options.trace_path, "trace");
    }
    if (options.snapshot_path) {
        snapshot_file = std::make_unique<OutputFile>(*options.snapshot_path, "snapshot");
    }

    linetrail::host::Machine machine(options.clock);
    std::unique_ptr<linetrail::host::TraceWriter> trace;
    if (trace_file) {
        trace = std::make_unique<linetrail::host::TraceWriter>(*trace_file);
        machine.graphics().attach(*trace);
    }

    const int status = machine.run(linetrail::linetrail_main, argc, argv);

    // The program has exited; the machine finishes its own work.
    if (trace_file) {
        trace_file->commit();
    }
    if (snapshot_file) {
        const auto png = linetrail::host::encode_png(machine.graphics().screen());
        snapshot_file->write(png);
        snapshot_file->commit();
    }
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    linetrail::host::hold_closed_standard_streams();
    // A reader that goes away must not kill the host before it removes its unfinished
    // files: the write fails with EPIPE instead and ends the run as any failed write.
    std::signal(SIGPIPE, SIG_IGN);
    const auto outcome = linetrail::host::parse_host_options(argc, argv);
    if (!outcome.options) {
        std::fputs(outcome.message.c_str(), outcome.exit_status == 0 ? stdout : stderr);
        return outcome.exit_status;
    }
    try {
        return run_host(*outcome.options, argc, argv);
    } catch (const OutputError& error) {
        std::cerr << "linetrail-host: " << error.what() << '\n';
        return linetrail::host::EXIT_OUTPUT_FAILED;
    }
}
