// The printf-style formatter with Windows semantics: one engine for narrow and wide formats.
#include "platform/text/format.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/text/utf_codec.h"

namespace platform::text {

namespace {

// Collects the output: stores what fits (keeping room for the terminator) and counts all of it.
template <typename CharT>
class Output {
public:
    // A zero capacity or a null buffer makes both members inert, so (nullptr, 0) only counts.
    Output(CharT* buffer, size_t capacity) : buffer_(capacity > 0 ? buffer : nullptr), capacity_(buffer ? capacity : 0)
    {
    }

    void Put(CharT c)
    {
        // The last slot is kept for the terminator, yet count_ always grows, so Count() is the
        // full length as with snprintf: with capacity 4, "hello" stores "hel" and counts 5.
        if (count_ + 1 < capacity_) buffer_[count_] = c;
        ++count_;
    }

    void Repeat(CharT c, size_t n)
    {
        for (; n > 0 && count_ + 1 < capacity_; --n) buffer_[count_++] = c;
        // Units that did not fit are still counted.
        count_ += n;
    }

    void PutAscii(const char* text, size_t n)
    {
        for (size_t i = 0; i < n; ++i) Put(static_cast<CharT>(static_cast<unsigned char>(text[i])));
    }

    void Terminate(size_t at)
    {
        // An `at` past the buffer puts the terminator in the last slot, ending the text that was
        // stored.
        if (capacity_ > 0) buffer_[at < capacity_ ? at : capacity_ - 1] = 0;
    }

    size_t Count() const { return count_; }

private:
    CharT* buffer_;
    size_t capacity_;
    size_t count_ = 0;
};

// The arguments, wrapped so that the engine can take them by reference.
struct Arguments {
    // Wrapping the list lets each helper take it by reference and advance it with va_arg, so every
    // reader moves the same list forward.
    va_list list;
};

enum class Size { Default, Char, Short, Long, LongLong, Pointer, LongDouble, Narrow, Wide };

// Holds one conversion's flags, width, precision and size as FormatConversion parsed them, for the
// formatters to read.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    size_t width = 0;
    int precision = -1;  // -1: none
    Size size = Size::Default;
};

// Pads the field around a body of bodyLength units that emit() writes.
template <typename CharT, typename Emit>
void PadField(Output<CharT>& out, const Spec& spec, size_t bodyLength, Emit&& emit)
{
    // Padding here is blanks only; the integer and float formatters work any zero padding into the
    // body before calling this.
    const size_t pad = spec.width > bodyLength ? spec.width - bodyLength : 0;
    if (!spec.left) out.Repeat(static_cast<CharT>(' '), pad);
    emit();
    if (spec.left) out.Repeat(static_cast<CharT>(' '), pad);
}

template <typename CharT>
void FormatInteger(Output<CharT>& out, const Spec& spec, std::uint64_t magnitude, bool negative, bool isSigned,
                   char conversion)
{
    // Only o, x and X change the base; d and u are decimal.
    const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    const char* digitSet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // 24 places cover the 22 octal digits of the largest 64-bit value.
    char digits[24];
    size_t digitCount = 0;
    // A zero printed with precision 0 has no digits at all, as in "%.0d".
    if (!(magnitude == 0 && spec.precision == 0)) {
        char reversed[24];
        do {
            reversed[digitCount++] = digitSet[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
        for (size_t i = 0; i < digitCount; ++i) digits[i] = reversed[digitCount - 1 - i];
    }
    size_t precisionZeros = spec.precision > 0 && static_cast<size_t>(spec.precision) > digitCount
                                ? static_cast<size_t>(spec.precision) - digitCount
                                : 0;

    char prefix[3] = {};
    size_t prefixLength = 0;
    if (negative) {
        prefix[prefixLength++] = '-';
    } else if (isSigned && spec.plus) {
        prefix[prefixLength++] = '+';
    } else if (isSigned && spec.space) {
        prefix[prefixLength++] = ' ';
    }
    // The "0x" or "0X" prefix is left off when the value is zero.
    if (spec.alternate && base == 16 && digitCount > 0 && !(digitCount == 1 && digits[0] == '0')) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = conversion;
    }
    // An octal alternate form begins with a zero.
    if (spec.alternate && base == 8 && precisionZeros == 0 && (digitCount == 0 || digits[0] != '0')) precisionZeros = 1;

    const size_t bodyLength = prefixLength + precisionZeros + digitCount;
    // The zero flag counts only without "-" and without a precision: "%05d" of -42 has the body
    // "-42" and gets two zeros, giving "-0042".
    if (spec.zero && !spec.left && spec.precision < 0 && spec.width > bodyLength) {
        // Zero padding goes between the sign or prefix and the digits.
        precisionZeros += spec.width - bodyLength;
    }
    PadField(out, spec, prefixLength + precisionZeros + digitCount, [&] {
        out.PutAscii(prefix, prefixLength);
        out.Repeat(static_cast<CharT>('0'), precisionZeros);
        out.PutAscii(digits, digitCount);
    });
}

template <typename CharT>
void FormatPointer(Output<CharT>& out, const Spec& spec, const void* pointer)
{
    char digits[17];
    // The output is always sixteen upper-case hex digits without "0x"; width pads with blanks, and
    // the zero flag has no effect.
    std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    PadField(out, spec, 16, [&] { out.PutAscii(digits, 16); });
}

template <typename CharT>
void FormatFloat(Output<CharT>& out, const Spec& spec, Arguments& args, char conversion)
{
    char format[16];
    size_t length = 0;
    format[length++] = '%';
    if (spec.plus) format[length++] = '+';
    if (spec.space) format[length++] = ' ';
    if (spec.alternate) format[length++] = '#';
    // The built format is at most "%+ #.*L" plus a conversion, eight characters, which fits in the
    // 16. Width is left out because PadField applies it.
    format[length++] = '.';
    format[length++] = '*';
    const bool longDouble = spec.size == Size::LongDouble;
    if (longDouble) format[length++] = 'L';
    format[length++] = conversion;
    format[length] = 0;

    // A negative precision leaves the C library's default (six digits, exact for "%a").
    const int precision = spec.precision;
    // A double argument is widened to long double for storage and narrowed back when printed, so
    // its value is unchanged.
    long double value = longDouble ? va_arg(args.list, long double) : va_arg(args.list, double);
    const auto print = [&](char* target, size_t size) {
        return longDouble ? std::snprintf(target, size, format, precision, value)
                          : std::snprintf(target, size, format, precision, static_cast<double>(value));
    };
    char small[128];
    std::vector<char> large;
    const char* text = small;
    // The text is printed once into the stack buffer. When snprintf reports a longer text, it is
    // printed again into a buffer of that length plus the terminator.
    int textLength = print(small, sizeof small);
    // A failing snprintf gives an empty body rather than a negative length.
    if (textLength < 0) textLength = 0;
    if (static_cast<size_t>(textLength) >= sizeof small) {
        large.resize(static_cast<size_t>(textLength) + 1);
        print(large.data(), large.size());
        text = large.data();
    }

    // Zero padding goes after the sign (and after "0x" of "%a"); infinities and NaNs pad with blanks.
    size_t lead = 0;
    // A sign, or the blank of the space flag, stays in front of the zeros.
    if (text[0] == '-' || text[0] == '+' || text[0] == ' ') lead = 1;
    if ((conversion == 'a' || conversion == 'A') && text[lead] == '0' && (text[lead + 1] == 'x' || text[lead + 1] == 'X'))
        lead += 2;
    const size_t bodyLength = static_cast<size_t>(textLength);
    size_t zeros = 0;
    // "%08.2f" of -1.5 prints "-1.50", five characters, and gets three zeros after the sign:
    // "-0001.50".
    if (spec.zero && !spec.left && std::isfinite(value) && spec.width > bodyLength) zeros = spec.width - bodyLength;
    PadField(out, spec, bodyLength + zeros, [&] {
        out.PutAscii(text, lead);
        out.Repeat(static_cast<CharT>('0'), zeros);
        out.PutAscii(text + lead, bodyLength - lead);
    });
}

// Writes a string argument of either width into the output's width. A precision bounds the units
// read from the argument; a character that it cuts in half is left out.
template <typename CharT, typename SourceT>
void FormatString(Output<CharT>& out, const Spec& spec, const SourceT* text)
{
    // A null string prints "(null)" in the argument's width and then takes the same path as any
    // other string.
    static constexpr SourceT kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (!text) text = kNull;
    size_t length = 0;
    if (spec.precision >= 0) {
        while (length < static_cast<size_t>(spec.precision) && text[length] != 0) ++length;
    } else {
        while (text[length] != 0) ++length;
    }
    // This is true only when the count reached the precision, the one case in which the precision
    // may have cut a sequence.
    const bool cutByPrecision = spec.precision >= 0 && length == static_cast<size_t>(spec.precision);

    if constexpr (std::is_same_v<CharT, SourceT>) {
        PadField(out, spec, length, [&] {
            for (size_t i = 0; i < length; ++i) out.Put(text[i]);
        });
    } else {
        // Across widths the text goes through the codec twice: once to count the output units for
        // the padding, and once to write them.
        const auto transcode = [&](auto&& sink) {
            for (size_t pos = 0; pos < length;) {
                char32_t cp = codec::Decode(text, length, pos);
                // A truncated sequence that the precision made is dropped; any other invalid or
                // truncated input becomes the replacement character.
                if (cp == codec::kTruncated && cutByPrecision) break;
                if (cp == codec::kInvalid || cp == codec::kTruncated) cp = codec::kReplacement;
                CharT units[4];
                const size_t count = codec::Encode(cp, units);
                for (size_t i = 0; i < count; ++i) sink(units[i]);
            }
        };
        size_t outputLength = 0;
        transcode([&](CharT) { ++outputLength; });
        PadField(out, spec, outputLength, [&] { transcode([&](CharT c) { out.Put(c); }); });
    }
}

template <typename CharT>
void FormatCharacter(Output<CharT>& out, const Spec& spec, bool wideArgument, int argument)
{
    CharT units[4];
    size_t count = 1;
    // When the argument's width matches the output's, the int is cut to one unit with no check.
    if (wideArgument == std::is_same_v<CharT, char16_t>) {
        units[0] = static_cast<CharT>(argument);
    } else {
        // Across widths the character is converted; a lone byte past ASCII or a lone surrogate has no
        // meaning of its own.
        char32_t cp = wideArgument ? static_cast<char16_t>(argument) : static_cast<unsigned char>(argument);
        if ((!wideArgument && cp >= 0x80) || codec::IsHighSurrogate(cp) || codec::IsLowSurrogate(cp))
            cp = codec::kReplacement;
        // Encode may give more than one unit, so count and the padding follow what it returns.
        count = codec::Encode(cp, units);
    }
    PadField(out, spec, count, [&] {
        for (size_t i = 0; i < count; ++i) out.Put(units[i]);
    });
}

// Reads a decimal count of a width or precision; false on overflow.
template <typename CharT>
bool ReadCount(const CharT*& p, size_t& value)
{
    value = 0;
    // No digits gives 0, and '0' never starts a width because the flag loop has already taken it.
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<size_t>(*p - '0');
        // A value past INT_MAX makes the whole format invalid rather than wrapping.
        if (value > INT_MAX) return false;
    }
    return true;
}

template <typename CharT>
void ParseSize(const CharT*& p, Size& size)
{
    switch (*p) {
    case 'h':
        ++p;
        if (*p == 'h') {
            ++p;
            size = Size::Char;
        } else {
            size = Size::Short;
        }
        return;
    case 'l':
        ++p;
        if (*p == 'l') {
            ++p;
            size = Size::LongLong;
        } else {
            size = Size::Long;
        }
        return;
    case 'w':
        ++p;
        size = Size::Wide;
        return;
    case 'L':
        ++p;
        size = Size::LongDouble;
        return;
    case 'z':
    case 't':
        ++p;
        size = Size::Pointer;
        return;
    case 'j':
        ++p;
        size = Size::LongLong;
        return;
    case 'I':
        ++p;
        // "I" alone means pointer-sized, while "I32" and "I64" also consume their digits.
        if (p[0] == '6' && p[1] == '4') {
            p += 2;
            size = Size::LongLong;
        } else if (p[0] == '3' && p[1] == '2') {
            p += 2;
            size = Size::Long;
        } else {
            size = Size::Pointer;
        }
        return;
    // Without a size letter, nothing is consumed and the size stays Default.
    default:
        return;
    }
}

std::int64_t ReadSigned(Arguments& args, Size size)
{
    switch (size) {
    case Size::Char:
        // Small types arrive promoted to int and are cut back, so "%hhd" of 300 prints 44.
        return static_cast<signed char>(va_arg(args.list, int));
    case Size::Short:
        return static_cast<short>(va_arg(args.list, int));
    case Size::LongLong:
    // "L" with an integer conversion reads a long long.
    case Size::LongDouble:
        return va_arg(args.list, long long);
    case Size::Pointer:
        return va_arg(args.list, std::intptr_t);
    default:
        // Default and Long (including "I32") read an int.
        return va_arg(args.list, int);
    }
}

std::uint64_t ReadUnsigned(Arguments& args, Size size)
{
    switch (size) {
    case Size::Char:
        // The same promotion applies here, so "%hhu" of 257 prints 1.
        return static_cast<unsigned char>(va_arg(args.list, unsigned int));
    case Size::Short:
        return static_cast<unsigned short>(va_arg(args.list, unsigned int));
    case Size::LongLong:
    case Size::LongDouble:
        return va_arg(args.list, unsigned long long);
    case Size::Pointer:
        return va_arg(args.list, std::uintptr_t);
    default:
        return va_arg(args.list, unsigned int);
    }
}

// Formats one conversion (p points after the "%"); false for an invalid or refused one.
template <typename CharT>
bool FormatConversion(Output<CharT>& out, const CharT*& p, Arguments& args)
{
    constexpr bool wideFormat = std::is_same_v<CharT, char16_t>;
    Spec spec;
    // Flags may repeat and come in any order; the loop ends at the first other character.
    for (;; ++p) {
        if (*p == '-') {
            spec.left = true;
        } else if (*p == '+') {
            spec.plus = true;
        } else if (*p == ' ') {
            spec.space = true;
        } else if (*p == '#') {
            spec.alternate = true;
        } else if (*p == '0') {
            spec.zero = true;
        } else {
            break;
        }
    }
    if (*p == '*') {
        ++p;
        const int width = va_arg(args.list, int);
        if (width < 0) spec.left = true;
        // A negative "*" width left-justifies and uses its magnitude; negating after the cast to
        // size_t keeps INT_MIN from overflowing.
        spec.width = width < 0 ? -static_cast<size_t>(width) : static_cast<size_t>(width);
    } else if (!ReadCount(p, spec.width)) {
        return false;
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            const int precision = va_arg(args.list, int);
            // A negative "*" precision counts as none, and a "." with no digits gives precision 0.
            spec.precision = precision < 0 ? -1 : precision;
        } else {
            size_t precision = 0;
            if (!ReadCount(p, precision)) return false;
            spec.precision = static_cast<int>(precision);
        }
    }
    ParseSize(p, spec.size);

    const CharT conversion = *p;
    // A format that ends inside a conversion is invalid.
    if (conversion == 0) return false;
    ++p;
    switch (conversion) {
    case 'd':
    case 'i': {
        const std::int64_t value = ReadSigned(args, spec.size);
        // Negating in unsigned arithmetic gives the magnitude even for INT64_MIN.
        const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        FormatInteger(out, spec, magnitude, value < 0, true, 'd');
        return true;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        // Unsigned conversions never print a sign, so the plus and space flags do nothing for
        // them.
        FormatInteger(out, spec, ReadUnsigned(args, spec.size), false, false, static_cast<char>(conversion));
        return true;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        FormatFloat(out, spec, args, static_cast<char>(conversion));
        return true;
    case 'p':
        FormatPointer(out, spec, va_arg(args.list, const void*));
        return true;
    case 's':
    case 'S': {
        // "%s" is the format's own width, "%S" the other one; "h" and "l"/"w" name the width.
        bool wide = (conversion == 's') == wideFormat;
        if (spec.size == Size::Short) wide = false;
        if (spec.size == Size::Long || spec.size == Size::Wide) wide = true;
        if (wide) {
            FormatString(out, spec, va_arg(args.list, const char16_t*));
        } else {
            FormatString(out, spec, va_arg(args.list, const char*));
        }
        return true;
    }
    case 'c':
    case 'C': {
        bool wide = (conversion == 'c') == wideFormat;
        if (spec.size == Size::Short) wide = false;
        if (spec.size == Size::Long || spec.size == Size::Wide) wide = true;
        // A character argument arrives promoted to int.
        FormatCharacter(out, spec, wide, va_arg(args.list, int));
        return true;
    }
    case '%':
        // "%%" ignores any flags or width.
        out.Put(static_cast<CharT>('%'));
        return true;
    // Any other letter, including an unknown one, also fails the whole call.
    default:
        // "%n" writes through an argument pointer, which a format from data must never do.
        return false;
    }
}

template <typename CharT>
int Format(CharT* buffer, size_t capacity, const CharT* format, va_list list)
{
    Output<CharT> out(buffer, capacity);
    // A null format writes an empty string and fails.
    if (!format) {
        out.Terminate(0);
        return -1;
    }
    Arguments args;
    // Working on a copy leaves the caller's list untouched, so FormatToString can pass the same
    // list to a second call.
    va_copy(args.list, list);
    bool valid = true;
    // The loop stops at the first refused conversion.
    for (const CharT* p = format; *p != 0 && valid;) {
        if (*p != '%') {
            out.Put(*p++);
        } else {
            ++p;
            valid = FormatConversion(out, p, args);
        }
    }
    va_end(args.list);
    if (!valid || out.Count() > static_cast<size_t>(INT_MAX)) {
        // On failure, whatever was stored is cut to an empty string. A total past INT_MAX also
        // fails, because the count could not be returned as an int.
        out.Terminate(0);
        return -1;
    }
    out.Terminate(out.Count());
    // The full length is returned even when the buffer held only part of it.
    return static_cast<int>(out.Count());
}

template <typename CharT>
std::basic_string<CharT> FormatToString(const CharT* format, va_list list)
{
    va_list counting;
    va_copy(counting, list);
    // The first pass only measures; an empty or failed result gives an empty string.
    const int length = Format<CharT>(nullptr, 0, format, counting);
    va_end(counting);
    if (length <= 0) return {};
    std::basic_string<CharT> result(static_cast<size_t>(length), CharT());
    // The capacity is the length plus one for the terminator, which lands in the string's own
    // terminating slot.
    Format(result.data(), result.size() + 1, format, list);
    return result;
}

}  // namespace

int FormatWide(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args)
{
    return Format(buffer, capacity, format, args);
}

int FormatNarrow(char* buffer, size_t capacity, const char* format, va_list args)
{
    return Format(buffer, capacity, format, args);
}

std::u16string FormatWideStringV(const WCHAR* format, va_list args) { return FormatToString(format, args); }

std::u16string FormatWideString(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string result = FormatToString(format, args);
    va_end(args);
    return result;
}

std::string FormatNarrowStringV(const char* format, va_list args) { return FormatToString(format, args); }

std::string FormatNarrowString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = FormatToString(format, args);
    va_end(args);
    return result;
}

}  // namespace platform::text

namespace {

// The C runtime's bounded form: at most count units (besides the terminator) and within the
// buffer; -1 when the output was cut or the format is invalid.
template <typename CharT>
int FormatBounded(CharT* buffer, size_t sizeOfBuffer, size_t count, const CharT* format, va_list args)
{
    // A missing buffer or a zero size fails before anything is written.
    if (!buffer || sizeOfBuffer == 0) return -1;
    // The output may hold at most `limit` units. With sizeOfBuffer 8 and count 3, "hello" stores
    // "hel", and the call returns -1 with that text terminated in the buffer.
    const size_t limit = count < sizeOfBuffer - 1 ? count : sizeOfBuffer - 1;
    const int length = platform::text::Format(buffer, limit + 1, format, args);
    if (length < 0 || static_cast<size_t>(length) > limit) return -1;
    return length;
}

}  // namespace

// A null buffer with zero capacity only counts, so this returns the length without the terminator,
// or -1.
int _vscwprintf(const WCHAR* format, va_list args) { return platform::text::FormatWide(nullptr, 0, format, args); }

int _scwprintf(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = _vscwprintf(format, args);
    va_end(args);
    return result;
}

int _vscprintf(const char* format, va_list args) { return platform::text::FormatNarrow(nullptr, 0, format, args); }

int _scprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = _vscprintf(format, args);
    va_end(args);
    return result;
}

int _vsnwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, va_list args)
{
    return FormatBounded(buffer, sizeOfBuffer, count, format, args);
}

int vswprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, va_list args)
{
    return FormatBounded(buffer, sizeOfBuffer, _TRUNCATE, format, args);
}

int swprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vswprintf_s(buffer, sizeOfBuffer, format, args);
    va_end(args);
    return result;
}

int _snwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = _vsnwprintf_s(buffer, sizeOfBuffer, count, format, args);
    va_end(args);
    return result;
}

int vsprintf_s(char* buffer, size_t sizeOfBuffer, const char* format, va_list args)
{
    return FormatBounded(buffer, sizeOfBuffer, _TRUNCATE, format, args);
}

int sprintf_s(char* buffer, size_t sizeOfBuffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vsprintf_s(buffer, sizeOfBuffer, format, args);
    va_end(args);
    return result;
}
