#include "host/output_transaction.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <optional>
#include <set>

#include "host/usage_error.h"

namespace linetrail::host {
namespace {

// The signals that end a process by default and may come from outside at any time.
constexpr std::array<int, 7> ENDING_SIGNALS{SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                            SIGALRM, SIGUSR1, SIGUSR2};

// Holds the ending signals back while it lives; one that arrived meanwhile is
// delivered when it goes.
class HeldSignals {
  public:
    HeldSignals() {
        sigemptyset(&held_);
        for (const int signal_number : ENDING_SIGNALS) {
            sigaddset(&held_, signal_number);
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
        return std::ranges::any_of(ENDING_SIGNALS, [&](int signal_number) {
            return sigismember(&pending, signal_number) == 1 &&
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
                                   const std::string& what) {
    auto file = std::make_unique<OutputFile>(path, what);
    for (const Output& earlier : outputs_) {
        if (earlier.file->identity() == file->identity() && !file->identity().shareable) {
            throw SameTargetError(usage_line(
                option, "names the same file as " + earlier.option + ": '" + path + "'"));
        }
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
