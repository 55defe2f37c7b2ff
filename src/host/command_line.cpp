#include "host/command_line.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "host/usage_error.h"

namespace linetrail::host {
namespace {

const OptionShape* find_option(std::span<const OptionShape> options, std::string_view name) {
    for (const OptionShape& option : options) {
        if (std::find(option.names.begin(), option.names.end(), name) != option.names.end()) {
            return &option;
        }
    }
    return nullptr;
}

bool looks_like_option(std::string_view word) {
    return word.size() > 1 && word.front() == '-';
}

std::string unknown_option(std::span<const OptionShape> options, std::string_view name) {
    std::vector<std::string> names;
    for (const OptionShape& option : options) {
        names.insert(names.end(), option.names.begin(), option.names.end());
    }
    std::string problem = "unknown option";
    const std::vector<std::string> nearest = nearest_names(name, names);
    if (!nearest.empty()) {
        problem.append("; did you mean ").append(either_of(nearest)).append("?");
    }
    return usage_line(name, problem);
}

}  // namespace

CheckedArguments check_command_line(std::span<const OptionShape> options,
                                    std::span<const std::string> words) {
    CheckedArguments checked;
    const auto fault = [&checked](std::string line) {
        checked.usage_error = std::move(line);
        return checked;
    };
    std::set<const OptionShape*> given;
    bool options_ended = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (!options_ended && word == "--") {
            options_ended = true;
            continue;
        }
        if (options_ended || !looks_like_option(word)) {
            return fault(usage_line(word, "not an option; " + std::string(program_name()) +
                                              " takes no other arguments"));
        }
        // "--name=value" carries its value; a short option never does.
        const std::size_t equals = word.starts_with("--") ? word.find('=') : std::string_view::npos;
        const std::string_view name = word.substr(0, equals);
        const OptionShape* option = find_option(options, name);
        if (option == nullptr) {
            return fault(unknown_option(options, name));
        }
        const std::string& shown = option->names.front();
        if (option->answers_at_once) {
            checked.arguments = {shown};
            return checked;
        }
        if (option->value_name.empty()) {
            if (equals != std::string_view::npos) {
                return fault(usage_line(shown, "takes no value"));
            }
        } else if (given.contains(option)) {
            return fault(usage_line(shown, "given more than once"));
        }
        for (const std::string& excluded : option->excludes) {
            const OptionShape* other = find_option(options, excluded);
            if (other != nullptr && given.contains(other)) {
                return fault(usage_line(shown, "cannot be given with " + other->names.front()));
            }
        }
        const bool first_time = given.insert(option).second;
        if (option->value_name.empty()) {
            if (first_time) {
                checked.arguments.push_back(shown);
            }
            continue;
        }
        std::string value;
        if (equals != std::string_view::npos) {
            value = word.substr(equals + 1);
        } else {
            const bool has_next = i + 1 < words.size();
            const std::string_view next = has_next ? std::string_view(words[i + 1]) : "";
            const bool next_is_option =
                next == "--" || (next.starts_with("--") &&
                                 find_option(options, next.substr(0, next.find('='))) != nullptr);
            if (!has_next || next_is_option) {
                return fault(usage_line(shown, "the value " + option->value_name + " is missing"));
            }
            value = next;
            ++i;
        }
        if (value.empty()) {
            checked.arguments.push_back(shown);
            checked.arguments.emplace_back();
        } else if (shown.starts_with("--")) {
            checked.arguments.push_back(shown + '=');
            checked.arguments.back().append(value);
        } else {
            checked.arguments.push_back(shown);
            checked.arguments.push_back(value);
        }
    }
    for (const OptionShape& option : options) {
        for (const std::string& needed : option.needs) {
            const OptionShape* other = find_option(options, needed);
            if (given.contains(&option) && other != nullptr && !given.contains(other)) {
                return fault(usage_line(option.names.front(), "needs " + other->names.front()));
            }
        }
    }
    return checked;
}

}  // namespace linetrail::host
