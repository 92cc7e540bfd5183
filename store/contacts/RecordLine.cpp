#include "store/contacts/RecordLine.h"

#include "platform/foundation/Text.h"

namespace contacts {
namespace {

// A member holding a large whole number that JSON readers turn into a real
// is left out, as reals are.
constexpr std::size_t kMaxIntegerDigits = 18;
constexpr std::size_t kUsualMembers = 12;

class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}

    std::optional<Record> object() {
        skipSpace();
        if (!consume('{'))
            return std::nullopt;
        Record record;
        // Directory records have about ten members: one allocation, not five.
        record.reserve(kUsualMembers);
        skipSpace();
        if (!consume('}')) {
            for (;;) {
                skipSpace();
                std::string key;
                if (!string(key))
                    return std::nullopt;
                skipSpace();
                if (!consume(':'))
                    return std::nullopt;
                skipSpace();
                std::optional<std::string> value;
                if (!member(value))
                    return std::nullopt;
                if (value)
                    record.set(key, std::move(*value));
                skipSpace();
                if (consume(','))
                    continue;
                if (consume('}'))
                    break;
                return std::nullopt;
            }
        }
        skipSpace();
        if (pos_ != text_.size())
            return std::nullopt;
        return record;
    }

  private:
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    bool consume(char c) {
        if (!atEnd() && peek() == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void skipSpace() {
        while (!atEnd()) {
            const char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++pos_;
        }
    }

    // One member value; `out` stays empty for values a record does not keep.
    bool member(std::optional<std::string>& out) {
        if (atEnd())
            return false;
        const char c = peek();
        if (c == '"') {
            std::string value;
            if (!string(value))
                return false;
            out = std::move(value);
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return number(out);
        if (c == 't')
            return literal("true");
        if (c == 'f')
            return literal("false");
        if (c == 'n')
            return literal("null");
        if (c == '{' || c == '[')
            return nested();
        return false;
    }

    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    bool number(std::optional<std::string>& out) {
        const std::size_t start = pos_;
        consume('-');
        if (atEnd())
            return false;
        std::size_t digits = 0;
        if (consume('0')) {
            digits = 1;
        } else {
            while (!atEnd() && peek() >= '0' && peek() <= '9') {
                ++pos_;
                ++digits;
            }
            if (digits == 0)
                return false;
        }
        bool integer = true;
        if (consume('.')) {
            integer = false;
            if (!digitRun())
                return false;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            integer = false;
            ++pos_;
            if (!consume('+'))
                consume('-');
            if (!digitRun())
                return false;
        }
        if (integer && digits <= kMaxIntegerDigits)
            out = std::string(text_.substr(start, pos_ - start));
        return true;
    }

    bool digitRun() {
        const std::size_t start = pos_;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++pos_;
        return pos_ > start;
    }

    // An object or array member: found by its brackets, checked by the
    // standard parser without building it.
    bool nested() {
        const std::size_t start = pos_;
        int depth = 0;
        bool inString = false;
        for (; pos_ < text_.size(); ++pos_) {
            const char c = text_[pos_];
            if (inString) {
                if (c == '\\')
                    ++pos_;
                else if (c == '"')
                    inString = false;
                continue;
            }
            if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) {
                    ++pos_;
                    return foundation::Json::accept(text_.substr(start, pos_ - start));
                }
            }
        }
        return false;
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& out) {
        if (text_.size() - pos_ < 4)
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int v = hexValue(text_[pos_ + i]);
            if (v < 0)
                return false;
            out = out * 16 + static_cast<unsigned>(v);
        }
        pos_ += 4;
        return true;
    }

    bool escape(std::string& out) {
        if (atEnd())
            return false;
        const char c = text_[pos_++];
        switch (c) {
            case '"':
                out += '"';
                return true;
            case '\\':
                out += '\\';
                return true;
            case '/':
                out += '/';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        unsigned unit = 0;
        if (!hex4(unit))
            return false;
        char32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one.
            unsigned low = 0;
            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        foundation::appendUtf8(out, cp);
        return true;
    }

    bool string(std::string& out) {
        if (!consume('"'))
            return false;
        for (;;) {
            // Copy the plain run up to the next quote, backslash or control.
            std::size_t run = pos_;
            while (run < text_.size()) {
                const auto c = static_cast<unsigned char>(text_[run]);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ++run;
            }
            out.append(text_.data() + pos_, run - pos_);
            pos_ = run;
            if (atEnd())
                return false;
            const char c = text_[pos_++];
            if (c == '"')
                return true;
            if (c != '\\' || !escape(out))
                return false;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<Record> parseRecordLine(std::string_view line) {
    if (!foundation::isValidUtf8(line))
        return std::nullopt;
    return detail::parseRecordLineUtf8(line);
}

namespace detail {
std::optional<Record> parseRecordLineUtf8(std::string_view line) {
    return LineReader(line).object();
}
}  // namespace detail

}  // namespace contacts
