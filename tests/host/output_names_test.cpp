// The names given to --snapshot and --record: one whose extension names another format
// is refused, since the file would hold a PNG or a GIF under a name that says
// otherwise; a name with the right extension in any case, with no extension, or with
// one that names no format is taken as given.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/file_formats.h"
#include "host/host_options.h"

namespace linetrail::host {
namespace {

ParseOutcome parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "linetrail-host");
    return parse_host_options(static_cast<int>(arguments.size()), arguments.data());
}

struct NameCase {
    const char* option;
    const char* name;
    const char* refusal;  // the usage line, or nullptr when the name is taken
};

TEST(OutputNames, ANameThatSaysAnotherFormatIsRefused) {
    const std::vector<NameCase> cases = {
        {"--snapshot", "final.png", nullptr},
        {"--snapshot", "final.PNG", nullptr},
        {"--snapshot", "final", nullptr},
        {"--snapshot", "final.v2", nullptr},
        {"--snapshot", ".png", nullptr},  // a hidden file's name, not an extension
        {"--snapshot", "-", nullptr},
        {"--snapshot", "shots.gif/final", nullptr},  // a folder's name says nothing
        {"--snapshot", "final.jpg",
         "linetrail-host: --snapshot: 'final.jpg' says JPEG, but the snapshot is a PNG: end "
         "the name in .png, or in no extension (try --help)\n"},
        {"--snapshot", "final.png.JPEG",
         "linetrail-host: --snapshot: 'final.png.JPEG' says JPEG, but the snapshot is a PNG: "
         "end the name in .png, or in no extension (try --help)\n"},
        {"--snapshot", "final.gif",
         "linetrail-host: --snapshot: 'final.gif' says GIF, but the snapshot is a PNG: end the "
         "name in .png, or in no extension (try --help)\n"},
        {"--record", "run.gif", nullptr},
        {"--record", "run.Gif", nullptr},
        {"--record", "run", nullptr},
        {"--record", "run.png",
         "linetrail-host: --record: 'run.png' says PNG, but the recording is a GIF: end the "
         "name in .gif, or in no extension (try --help)\n"},
        {"--record", "run.webm",
         "linetrail-host: --record: 'run.webm' says WebM, but the recording is a GIF: end the "
         "name in .gif, or in no extension (try --help)\n"},
    };
    for (const NameCase& c : cases) {
        const auto outcome = parse({c.option, c.name});
        if (c.refusal == nullptr) {
            ASSERT_TRUE(outcome.options) << c.option << " " << c.name << ": " << outcome.message;
            const auto& path = std::string(c.option) == "--snapshot"
                                   ? outcome.options->snapshot_path
                                   : outcome.options->record_path;
            EXPECT_EQ(path, c.name);
        } else {
            EXPECT_FALSE(outcome.options) << c.option << " " << c.name;
            EXPECT_EQ(outcome.exit_status, EXIT_USAGE) << c.name;
            EXPECT_EQ(outcome.message, c.refusal);
        }
    }
}

TEST(OutputNames, EveryExtensionOfAFormatNamesIt) {
    for (const char* name : {"a.jpg", "a.JPEG", "a.jpe", "a.jfif"}) {
        EXPECT_EQ(format_named_by(name), "JPEG") << name;
    }
    for (const char* name : {"a", "a.", "a.txt", ".gif", "dir.png/", "-"}) {
        EXPECT_EQ(format_named_by(name), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace linetrail::host
