#include "host/output_transaction.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <set>

#include "host/usage_error.h"
#include "posix/ending_signals.h"

namespace linetrail::host {
namespace {

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

OutputFile& OutputTransaction::add(const std::string& option, const std::string& path,
                                   const std::string& what, const char* picture_format) {
    auto file = std::make_unique<OutputFile>(path, what);
    for (const Output& earlier : outputs_) {
        if (earlier.file->identity() == file->identity() && !file->identity().shareable) {
            throw TargetRefused(usage_line(
                option, "names the same file as " + earlier.option + ": '" + path + "'"));
        }
    }
    if (picture_format != nullptr && file->is_terminal()) {
        throw TargetRefused(usage_line(option, std::string("will not write a ") + picture_format +
                                                   " onto a terminal (" + file->display_name() +
                                                   "); name a file or redirect standard output"));
    }
    outputs_.push_back({option, std::move(file)});
    return *outputs_.back().file;
}

// What the commit does with each signal that ends a process by default (the list is
// posix::ending_signals()):
//   SIGPIPE, SIGXFSZ  ignored for the whole run (ignore_broken_pipe_signal,
//                     ignore_file_size_signal), so a write to a reader that has gone,
//                     or past `ulimit -f`, fails with EPIPE or EFBIG and the run ends
//                     with every target as it was;
//   every other one   held back from the first temporary file's naming to the last
//                     rename: one that arrived before the files written in place are
//                     written abandons the commit, removing every named temporary
//                     file, and is then delivered with the action it had; one that
//                     arrives later is delivered once every file is in place;
//   one the user set to be ignored (nohup, trap "" HUP) stays ignored and is not held,
//                     since a held signal would be kept pending although ignored;
//   SIGKILL           cannot be held: only it, arriving between a temporary file's
//                     naming and its rename, leaves a temporary file (.linetrail-*).
// During the run no temporary file has a name (OutputFile), so no ending leaves one.
// A fault of the process's own (SIGSEGV and the like, not sent) ends it whatever
// is held.
void OutputTransaction::commit() {
    std::optional<posix::HeldSignals> held(std::in_place);
    const auto finish = [this](TargetKind kind) {
        for (const Output& output : outputs_) {
            if (output.file->kind() == kind) {
                output.file->finish();
            }
        }
    };
    try {
        // Temporary files first, which a later failure still undoes; then streams.
        finish(TargetKind::NewFile);
        finish(TargetKind::ReplacedFile);
        finish(TargetKind::Stream);
        if (held->any_arrived()) {
            // The run was ended before its files were in place: leave every target
            // as it was, then let the signal take its course.
            throw OutputError("the run was interrupted before its files were written");
        }
        // Last the files written in place, which nothing can undo: each has room
        // for what it gets before its first byte changes, so a full file system or
        // a size limit still leaves every target as it was.
        finish(TargetKind::OpenFile);
    } catch (...) {
        // Named temporary files go before a signal held back meanwhile can end us.
        outputs_.clear();
        held.reset();
        throw;
    }
    std::set<std::string> folders;
    for (const Output& output : outputs_) {
        output.file->commit();
        if (!output.file->folder().empty()) {
            folders.insert(output.file->folder());
        }
    }
    for (const std::string& folder : folders) {
        sync_folder(folder);
    }
}

}  // namespace linetrail::host
