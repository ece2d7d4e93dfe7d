// A command line read against a table of switches, for the game and the
// lobby alike: each switch names itself, says whether it takes a value, and
// applies that value to the program's options.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace switches {

using Value = std::optional<std::string>;

enum class Takes {
    Nothing,      // --trace; "--trace=x" is no switch we know
    Required,     // --frames N or --frames=N
    InlineValue,  // --host or --host=PORT: "--host 7000" hosts on the default port
};

template <typename Options>
struct Switch {
    const char* name;
    const char* value;  // how --help writes its value, empty for none
    Takes takes;
    const char* help;  // what --help says; '\n' goes on under it
    // What the switch does with its value (none for a switch that takes
    // none, or an inline one given without '='); false with `problem` set
    // (the reason, without the switch's name) when the value will not do.
    bool (*apply)(Options&, const Value& value, std::string& problem);
};

// Why the command line could not be read.
struct Failure {
    enum class Kind { Unknown, MissingValue, Refused };
    Kind kind;
    std::string argument;  // as given
    std::string name;      // the switch, without "=VALUE"
    std::string value;
    std::string problem;  // Refused: the switch's reason
};

template <typename Options>
const Switch<Options>* find(std::span<const Switch<Options>> table, const std::string& name) {
    for (const Switch<Options>& s : table) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

// Applies `args` to `options` in order. An argument that is no switch of
// the table (nor "--NAME=VALUE" of one that takes a value) is skipped when
// `skipUnknown`, else it fails the reading.
template <typename Options>
std::optional<Failure> read(std::span<const Switch<Options>> table, const std::vector<std::string>& args,
                            Options& options, bool skipUnknown) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const size_t eq = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, eq);
        const Switch<Options>* s = find(table, name);
        if (s == nullptr || (s->takes == Takes::Nothing && eq != std::string::npos)) {
            if (skipUnknown) continue;
            return Failure{Failure::Kind::Unknown, arg, name, "", ""};
        }
        Value value;
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (s->takes == Takes::Required) {
            if (i + 1 >= args.size()) return Failure{Failure::Kind::MissingValue, arg, name, "", ""};
            value = args[++i];
        }
        std::string problem;
        if (!s->apply(options, value, problem))
            return Failure{Failure::Kind::Refused, arg, name, value.value_or(""), problem};
    }
    return std::nullopt;
}

// --help's line for one switch: two spaces, the switch and its value, the
// help from `column` on, its further lines indented as far.
std::string helpLine(const char* name, const char* value, bool inlineValue, const char* help, size_t column);

template <typename Options>
std::string helpLines(std::span<const Switch<Options>> table, size_t column) {
    std::string text;
    for (const Switch<Options>& s : table) {
        if (*s.help != '\0') text += helpLine(s.name, s.value, s.takes == Takes::InlineValue, s.help, column);
    }
    return text;
}

}  // namespace switches
