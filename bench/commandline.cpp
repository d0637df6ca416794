/*
 * Parses the benchmark command lines. CommandLine walks argv from the first argument onward with a
 * cursor; each matcher consumes arguments only when its name matches, so a caller tries them in
 * turn until one takes the next argument. Only the first failure message is kept, so callers can
 * keep calling matchers and still report the earliest problem. ParseCount turns decimal text with
 * an optional k or M suffix into a number and refuses overflow.
 */
#include "bench/commandline.h"

#include <cctype>
#include <limits>

namespace bench {

CommandLine::CommandLine(int argc, char** argv) : args_(argv + 1, argv + argc) {}

bool CommandLine::Switch(const std::string& name)
{
    if (Done() || args_[next_] != name) {
        return false;
    }
    ++next_;
    return true;
}

bool CommandLine::Option(const std::string& name, std::string& value)
{
    if (Done()) {
        return false;
    }
    const std::string& arg = args_[next_];
    // Matches "--pages=5", giving "5". The size test keeps a bare "--pages" out of this branch,
    // and the '=' test rejects "--pagesx".
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        ++next_;
        return true;
    }
    if (arg != name) {
        return false;
    }
    // For example, "--runs" as the last argument fails the line but is still consumed, so parsing
    // moves past it.
    if (next_ + 1 >= args_.size()) {
        // Taken as this option, so that the caller does not read past the last argument.
        Fail(name + " needs a value");
        ++next_;
        value.clear();
        return true;
    }
    value = args_[next_ + 1];
    next_ += 2;
    return true;
}

bool CommandLine::CountOption(const std::string& name, int& count, int most)
{
    std::string value;
    if (!Option(name, value)) {
        return false;
    }
    const auto parsed = ParseCount(value, 1000);
    // Zero is refused here, so the count is always from 1 to `most`.
    if (!parsed || *parsed == 0 || *parsed > static_cast<std::uint64_t>(most)) {
        Fail("bad value for " + name + ": " + value);
    } else {
        count = static_cast<int>(*parsed);
    }
    return true;
}

bool CommandLine::CountOrZeroOption(const std::string& name, std::uint64_t thousand, std::uint64_t& count)
{
    std::string value;
    if (!Option(name, value)) {
        return false;
    }
    // Any text that is not a count becomes 0.
    count = ParseCount(value, thousand).value_or(0);
    return true;
}

void CommandLine::Fail(std::string message)
{
    if (error_.empty()) {
        error_ = std::move(message);
    }
}

std::optional<std::uint64_t> ParseCount(const std::string& text, std::uint64_t thousand)
{
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // The check keeps value * 10 + digit within uint64 before it is computed.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (i == 0) {
        return std::nullopt;
    }
    std::uint64_t multiplier = 1;
    // The suffix must be the last character: "10k" is accepted, while "10kb" and a lowercase "m"
    // are refused.
    if (i + 1 == text.size() && (text[i] == 'k' || text[i] == 'K')) {
        multiplier = thousand;
    } else if (i + 1 == text.size() && text[i] == 'M') {
        multiplier = thousand * thousand;
    } else if (i != text.size()) {
        return std::nullopt;
    }
    // Example: "16k" with a thousand of 1024 gives 16 * 1024 = 16384.
    if (value > std::numeric_limits<std::uint64_t>::max() / multiplier) {
        return std::nullopt;
    }
    return value * multiplier;
}

}  // namespace bench
