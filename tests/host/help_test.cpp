#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "host/version.h"

namespace linetrail::host {
namespace {

ParseOutcome parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "linetrail-host");
    return parse_host_options(static_cast<int>(arguments.size()), arguments.data());
}

// The help's option entries: a line starting "  -" and the indented lines after it.
std::vector<std::string> option_entries(const std::string& help) {
    std::vector<std::string> entries;
    std::istringstream lines(help);
    bool in_options = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  -")) {
            entries.push_back(line);
            in_options = true;
        } else if (in_options && line.starts_with("   ")) {
            entries.back().append(" ").append(line);
        } else {
            in_options = false;
        }
    }
    return entries;
}

TEST(Help, DocumentsEveryOptionWithItsDefault) {
    const ParseOutcome outcome = parse({"--help"});
    EXPECT_FALSE(outcome.options);
    EXPECT_EQ(outcome.exit_status, 0);
    const auto entries = option_entries(outcome.message);
    ASSERT_GE(entries.size(), 8U) << outcome.message;
    for (const std::string& entry : entries) {
        if (entry.find("--help") != std::string::npos ||
            entry.find("--version") != std::string::npos) {
            continue;
        }
        EXPECT_NE(entry.find("default: "), std::string::npos) << "no default for: " << entry;
    }
    EXPECT_NE(outcome.message.find("--record FILE.gif"), std::string::npos) << outcome.message;
}

TEST(Help, VersionNamesTheProgramAndItsVersion) {
    const ParseOutcome outcome = parse({"--version"});
    EXPECT_FALSE(outcome.options);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.message, "linetrail-host " + std::string(VERSION) + "\n");
}

TEST(RecordOption, NamesTheFileToRecord) {
    const ParseOutcome outcome = parse({"--record", "run.gif"});
    ASSERT_TRUE(outcome.options) << outcome.message;
    EXPECT_EQ(outcome.options->record_path, "run.gif");
    EXPECT_FALSE(parse({}).options->record_path);
}

}  // namespace
}  // namespace linetrail::host
