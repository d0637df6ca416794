// Option parsing shared by the benchmark programs: "--name VALUE" or "--name=VALUE", numbers in
// plain decimal with an optional k/M suffix (10k = 10000 pages, 16k = 16384 bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

class CommandLine {
public:
    CommandLine(int argc, char** argv);

    // True when the next argument is `name` (a switch); consumes it.
    bool Switch(const std::string& name);
    // True when the next argument is `name` with a value; consumes both. A missing value fails the line
    // (the name is consumed and true returned, with an empty value).
    bool Option(const std::string& name, std::string& value);
    // True when the next argument is `name` with a count from 1 to `most` (k = 1000) as its value;
    // consumes both and sets `count`. Any other value fails the line: "bad value for NAME: VALUE".
    bool CountOption(const std::string& name, int& count, int most);
    // True when the next argument is `name` with a value; consumes both and sets `count` to it
    // (`thousand` the multiplier of k), or to 0 when it is not a count, for the caller to refuse
    // together with its other checks.
    bool CountOrZeroOption(const std::string& name, std::uint64_t thousand, std::uint64_t& count);
    bool Done() const { return next_ >= args_.size(); }
    // The next argument, consumed.
    std::string Take() { return args_[next_++]; }
    const std::string& Peek() const { return args_[next_]; }
    const std::string& Error() const { return error_; }
    bool Failed() const { return !error_.empty(); }
    void Fail(std::string message);

private:
    std::vector<std::string> args_;
    std::size_t next_ = 0;
    std::string error_;
};

// `thousand` is the multiplier of "k" (1000 for counts, 1024 for bytes); M is its square.
std::optional<std::uint64_t> ParseCount(const std::string& text, std::uint64_t thousand);

}  // namespace bench
