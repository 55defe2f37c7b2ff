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

// What the commit does with each signal that ends a process by default (the list is
// posix::ending_signals()):
//   SIGPIPE, SIGXFSZ  ignored for the whole run (ignore_broken_pipe_signal,
//                     ignore_file_size_signal), so a
//                     write to a reader that has gone, or past `ulimit -f`, fails
//                     with EPIPE or EFBIG and the run ends with every target as it was;
//   every other one   held back from the first temporary file's naming to the last
//                     rename: one that arrived meanwhile abandons the commit before any
//                     rename, removing every named temporary file, and is then
//                     delivered with the action it had;
//   one the user set to be ignored (nohup, trap "" HUP) stays ignored and is not held,
//                     since a held signal would be kept pending although ignored;
//   SIGKILL           cannot be held: only it, arriving between a temporary file's
//                     naming and its rename, leaves a temporary file (.linetrail-*).
// A fault of the process's own (SIGSEGV and the like, not sent) ends it whatever
// is held.
class HeldSignals {
  public:
    HeldSignals() {
        sigemptyset(&held_);
        for (const int signal_number : posix::ending_signals()) {
            struct sigaction action {};
            if (::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
                sigaddset(&held_, signal_number);
            }
        }
        ::sigprocmask(SIG_BLOCK, &held_, &previous_);
    }
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    HeldSignals(HeldSignals&&) = delete;
    HeldSignals& operator=(HeldSignals&&) = delete;

    [[nodiscard]] bool any_arrived() const {
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        return std::ranges::any_of(posix::ending_signals(), [&](int signal_number) {
            return sigismember(&held_, signal_number) == 1 &&
                   sigismember(&pending, signal_number) == 1 &&
                   sigismember(&previous_, signal_number) == 0;
        });
    }

  private:
    sigset_t held_{};
    sigset_t previous_{};
};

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

void OutputTransaction::commit() {
    std::optional<HeldSignals> held(std::in_place);
    try {
        // Temporary files first, which a later failure still undoes; then streams;
        // last the files written in place, which nothing can undo.
        for (const TargetKind kind : {TargetKind::NewFile, TargetKind::ReplacedFile,
                                      TargetKind::Stream, TargetKind::OpenFile}) {
            for (const Output& output : outputs_) {
                if (output.file->kind() == kind) {
                    output.file->finish();
                }
            }
        }
    } catch (...) {
        // Named temporary files go before a signal held back meanwhile can end us.
        outputs_.clear();
        held.reset();
        throw;
    }
    if (held->any_arrived()) {
        // The run was ended before its files were in place: leave every target as
        // it was, then let the signal take its course.
        outputs_.clear();
        held.reset();
        throw OutputError("the run was interrupted before its files were written");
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
