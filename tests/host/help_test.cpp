/*
 * Command lines are handed to the host's option parser inside this process, and the ParseOutcome
 * is checked for options, exit status and message; no host process is started. The help text also
 * serves as input: it is split into option entries to look for defaults, and its example lines are
 * split into words and parsed again. The remaining tests cover the wording and guesses of usage
 * errors and the refusal to send pictures to a terminal, which needs successfully parsed options
 * first.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "host/usage_error.h"
#include "host/version.h"

namespace linetrail::host {
namespace {

// Adds the program name that a real argv starts with. No null pointer ends the array, so the
// parser has to go by the count.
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
            // Reached only while in_options is set, so an entry exists and back() is valid.
            // Indented text before the first option, or after a line that ended an entry, is
            // dropped.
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
    // Without a minimum, help text that yields no entries would pass the loop below without a
    // single check.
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

// Options in named groups, lines that fit 80 columns, and examples that are command
// lines the host accepts.
TEST(Help, GroupedWithExamplesThatRun) {
    const std::string help = parse({"--help"}).message;
    std::size_t previous = 0;
    for (const char* group :
         {"\nAnimation:\n", "\nDisplay:\n", "\nFiles:\n", "\nHelp:\n", "\nExamples:\n"}) {
        // The newlines around each name make it match only as a whole heading line, not as a word
        // inside a description.
        const std::size_t at = help.find(group);
        ASSERT_NE(at, std::string::npos) << group << " missing from:\n" << help;
        EXPECT_GT(at, previous) << group << " out of order";
        previous = at;
    }
    std::istringstream lines(help);
    std::size_t examples = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80U) << line;
        if (!line.starts_with("  linetrail-host ")) {
            continue;
        }
        ++examples;
        // Keeps the host's part of a pipeline; without " | " find gives npos and the whole line is
        // kept. Splitting is on white space alone, so quotes in an example would stay in the
        // words.
        std::istringstream words(line.substr(0, line.find(" | ")));
        std::vector<std::string> arguments;
        for (std::string word; words >> word;) {
            arguments.push_back(word);
        }
        std::vector<const char*> argv;
        // Pointers are taken once the word list is complete, since growing it could move the
        // strings and leave earlier pointers dangling.
        for (const std::string& argument : arguments) {
            argv.push_back(argument.c_str());
        }
        // The example's own first word serves as the program name, so the parse helper, which
        // would add another, is not used.
        const ParseOutcome outcome = parse_host_options(static_cast<int>(argv.size()), argv.data());
        EXPECT_TRUE(outcome.options) << line << ": " << outcome.message;
    }
    EXPECT_GE(examples, 2U) << help;
}

// The vectors are compared in order, so two equally good names must come in the order of the
// options list. "--snap" is four letters short of "--snapshot" yet expected as its only
// completion, while "--s" begins three names and must give none.
TEST(UsageError, NearestNamesAreFairGuesses) {
    const std::vector<std::string> options = {"--clock", "--seed",   "--speed",    "--display",
                                              "--trace", "--record", "--snapshot", "-h"};
    struct Case {
        const char* given;
        std::vector<std::string> expected;
    };
    for (const Case& test : std::vector<Case>{
             {"--sped", {"--speed"}},       // one letter missing; --seed is as near but shares less
             {"--spede", {"--speed"}},      // two letters swapped
             {"--SEED", {"--seed"}},        // capitals
             {"-seed", {"--seed"}},         // one dash
             {"--snap", {"--snapshot"}},    // the only name it abbreviates
             {"--dispaly", {"--display"}},  // a swap in a long name
             {"--s", {}},                   // abbreviates several
             {"-s", {}},                    // one letter is no guess
             {"--colour", {}},              // nothing near
             {"--", {}},
             {"--sseed", {"--seed", "--speed"}},  // equally near, equally alike
         }) {
        EXPECT_EQ(nearest_names(test.given, options), test.expected) << test.given;
    }
    const std::vector<std::string> colours = {"white", "green", "amber"};
    EXPECT_EQ(either_of(colours), "white, green or amber");
    EXPECT_EQ(either_of(std::span(colours).first(1)), "white");
    // The line break inside the argument must come out as a backslash and an n, which keeps the
    // message to one line.
    EXPECT_EQ(usage_line("--x\ny", "is wrong"), "linetrail-host: --x\\ny: is wrong (try --help)\n");
}

// Picture bytes onto a terminal are refused; text, files and pipes are not.
TEST(UsageError, PicturesAreNotWrittenOntoATerminal) {
    const auto conflict = [](std::vector<const char*> arguments, bool terminal) {
        const ParseOutcome outcome = parse(std::move(arguments));
        EXPECT_TRUE(outcome.options) << outcome.message;
        return standard_output_conflict(*outcome.options, terminal).value_or("");
    };
    EXPECT_TRUE(conflict({"--record", "-"}, true).starts_with("linetrail-host: --record: "));
    // The trace comes first but goes to a file, so the message must name the option that holds the
    // "-".
    EXPECT_TRUE(conflict({"--trace", "t", "--snapshot", "-"}, true)
                    .starts_with("linetrail-host: --snapshot: "));
    EXPECT_EQ(conflict({"--record", "-"}, false), "");
    EXPECT_EQ(conflict({"--trace", "-"}, true), "");
    EXPECT_EQ(conflict({"--record", "r.gif", "--snapshot", "s.png"}, true), "");
}

TEST(RecordOption, NamesTheFileToRecord) {
    const ParseOutcome outcome = parse({"--record", "run.gif"});
    ASSERT_TRUE(outcome.options) << outcome.message;
    EXPECT_EQ(outcome.options->record_path, "run.gif");
    EXPECT_FALSE(parse({}).options->record_path);
}

}  // namespace
}  // namespace linetrail::host
