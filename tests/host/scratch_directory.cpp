/*
 * Gives tests a throwaway directory tree and ways to compare it over time. The constructor makes a
 * uniquely named directory and the destructor deletes it, first restoring the owner's rights on
 * its folders. A test lists the tree, runs the code it examines, lists it again and turns the two
 * listings into one line of text, empty when nothing changed.
 */
#include "scratch_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace linetrail::host::testing {

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "linetrail-test.XXXXXX");
    // mkdtemp writes the unique name over the six X's in place, so it needs a writable buffer, and
    // `pattern` holds the real path only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // Errors go into this code rather than an exception, which must not leave a destructor.
    std::error_code ignored;
    // A test may have made folders read-only; make them writable again to remove them.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The walk enters a folder only on the next increment, so the rights are added in time for
        // it to be read.
        if (it->is_directory(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

TreeListing list_tree(const std::filesystem::path& root) {
    TreeListing listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        listing[name] = entry.is_directory() ? std::string("<dir>") : read_file(entry.path());
    }
    return listing;
}

std::string tree_changes(const TreeListing& before, const TreeListing& after) {
    std::string changes;
    const auto note = [&changes](const char* what, const std::string& name) {
        changes.append(changes.empty() ? "" : "; ").append(what).append(" ").append(name);
    };
    // Additions and changes come first in name order, then removals: {a:1, b:2} against {b:3, c:4}
    // gives "changed b; added c; removed a".
    for (const auto& [name, contents] : after) {
        const auto earlier = before.find(name);
        if (earlier == before.end()) {
            note("added", name);
        } else if (earlier->second != contents) {
            note("changed", name);
        }
    }
    for (const auto& [name, contents] : before) {
        if (!after.contains(name)) {
            note("removed", name);
        }
    }
    return changes;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    // The flush brings out a buffered write error while it can still be thrown; a failed open
    // shows here too.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace linetrail::host::testing
