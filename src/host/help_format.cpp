/*
 * Lays out the help text. CLI11 asks make_group for a group's text, make_option builds one entry
 * from the option's name and value name, and wrap_text supplies the description already indented
 * to the second column.
 */
#include "host/help_format.h"

#include <sstream>

namespace linetrail::host {

std::string wrap_text(const std::string& text, std::size_t indent, std::size_t width) {
    std::istringstream words(text);
    std::string out;
    std::string line;
    for (std::string word; words >> word;) {
        // The 1 is the space before the word. An empty line takes any word, so an over-long one
        // stands alone, unbroken.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out.append(indent, ' ').append(line).push_back('\n');
            line.clear();
        }
        line.append(line.empty() ? "" : " ").append(word);
    }
    if (!line.empty()) {
        out.append(indent, ' ').append(line).push_back('\n');
    }
    return out;
}

std::string HelpFormatter::make_group(std::string group, bool is_positional,
                                      std::vector<const CLI::Option*> options) const {
    // The caller puts a newline between groups and one after the last.
    std::string text = "\n" + group + ":\n";
    for (const CLI::Option* option : options) {
        text.append(make_option(option, is_positional));
    }
    text.pop_back();
    return text;
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    if (option->get_type_size() == 0 || option->get_type_name().empty()) {
        return {};
    }
    return " " + option->get_type_name();
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool is_positional) const {
    const std::string name =
        "  " + make_option_name(option, is_positional) + make_option_opts(option);
    const std::string description = wrap_text(make_option_desc(option), NAME_COLUMN, WIDTH);
    // A 27-character name still leaves one blank before the description; at 28 the description
    // starts on the next line.
    if (name.size() + 1 > NAME_COLUMN || description.empty()) {
        return name + "\n" + description;
    }
    // Drops as many of the 28 leading blanks as the name fills.
    return name + description.substr(name.size());
}

}  // namespace linetrail::host
