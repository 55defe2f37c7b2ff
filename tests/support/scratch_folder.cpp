#include "scratch_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace linetrail::testing {

ScratchFolder::ScratchFolder() {
    // A short name: paths in it end up in sockets (under 108 bytes) and in lines a
    // program prints, which a test may read back from a narrow terminal.
    std::string pattern = (std::filesystem::temp_directory_path() / "linetrail.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::set<std::string> ScratchFolder::names() const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        found.insert(entry.path().filename().string());
    }
    return found;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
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

}  // namespace linetrail::testing
