// The checks a TOML text passes before the parser sees it.

#include "config/text_guard.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/utf.h"

namespace tindrale::config {

namespace {

// toml++ 3.3's non-ASCII whitespace test reaches an "unreachable" branch (undefined behaviour)
// for these code points; it runs on characters outside strings and comments, and on the first
// characters after a backslash in a multi-line basic string. Valid TOML never has them outside
// strings, so such text is refused before it reaches the parser.
bool breaks_toml_whitespace_test(char32_t c) {
    if (c < 0xA0 || c > 0xFEFF) return false;
    const auto child = (static_cast<std::uint64_t>(c) - 0xA0u) / 0x3FAu;
    if ((std::uint64_t{1} << child) & 0x7FFFFFFFFFFFF75Eull) return false;
    if (c == 0xA0 || c == 0x3000 || c == 0xFEFF) return false;
    return child != 0x05 && child != 0x07;
}

// Whether the character at `i` is one the parser cannot test; steps over it.
bool step_over_non_ascii(std::string_view s, std::size_t& i) {
    const common::Utf8CodePoint cp = common::decode_utf8_at(s, i);
    i += cp.length;
    // A malformed sequence is rejected by the parser before any test.
    return cp.valid && breaks_toml_whitespace_test(cp.value);
}

// A light scan of TOML text that knows strings, comments, headers, dotted keys and brackets,
// enough to bound how deep the parser would nest before it is run.
class NestingScanner {
public:
    explicit NestingScanner(std::string_view s) : s_(s) {}

    // Whether the text holds a character the parser cannot safely look at.
    bool unsafe() const { return unsafe_; }

    std::size_t run() {
        bool line_start = true;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '\n') {
                ++i_;
                if (stack_.empty()) {
                    key_mode_ = true;
                    value_start_ = false;
                    key_dots_ = 0;
                    line_start = true;
                }
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i_;
                continue;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (step_over_non_ascii(s_, i_)) unsafe_ = true;
                line_start = false;
                value_start_ = false;
                continue;
            }
            if (c == '#') {
                skip_to_line_end();
                continue;
            }
            // A quote opens a string only where a key or a value begins; inside a bare value
            // (`x = 5'a'`) the parser reads on over it and tests what follows.
            if ((c == '"' || c == '\'') && (key_mode_ || value_start_)) {
                skip_string(c);
                line_start = false;
                value_start_ = false;
                continue;
            }
            if (line_start && stack_.empty() && key_mode_ && c == '[') {
                scan_header();
                line_start = false;
                continue;
            }
            line_start = false;
            ++i_;
            if (key_mode_) {
                if (c == '.') {
                    ++key_dots_;
                    note();
                } else if (c == '=') {
                    key_mode_ = false;
                    value_start_ = true;
                }
                continue;
            }
            value_start_ = false;
            if (c == '{' || c == '[') {
                stack_.push_back(Frame{c, key_dots_});
                key_mode_ = (c == '{');
                value_start_ = (c == '[');
                note();
            } else if (c == ',' && !stack_.empty() && stack_.back().open == '[') {
                value_start_ = true;
            } else if (c == '}' || c == ']') {
                if (!stack_.empty()) {
                    key_dots_ = stack_.back().saved_dots;
                    stack_.pop_back();
                }
                key_mode_ = false;
            } else if (c == ',' && !stack_.empty() && stack_.back().open == '{') {
                key_dots_ = stack_.back().saved_dots;
                key_mode_ = true;
            }
        }
        return max_header_ + max_body_;
    }

private:
    struct Frame {
        char open;
        std::size_t saved_dots;
    };

    void note() { max_body_ = std::max(max_body_, key_dots_ + stack_.size() + 1); }

    void skip_to_line_end() {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
    }

    void skip_string(char q) {
        const bool multi = s_.substr(i_, 3) == std::string_view(q == '"' ? "\"\"\"" : "'''");
        i_ += multi ? 3 : 1;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (q == '"' && c == '\\') {
                ++i_;
                if (multi) check_after_backslash();
                else ++i_;
                continue;
            }
            if (!multi && c == '\n') return;  // unterminated; the parser rejects it
            if (c == q) {
                if (!multi) {
                    ++i_;
                    return;
                }
                if (s_.substr(i_, 3) == std::string_view(q == '"' ? "\"\"\"" : "'''")) {
                    i_ += 3;
                    // up to two more quotes may close the string's content
                    while (i_ < s_.size() && s_[i_] == q) ++i_;
                    return;
                }
            }
            ++i_;
        }
    }

    // After a backslash in a multi-line basic string the parser tests the following blanks,
    // line breaks and the first other character for whitespace. The escaped character itself
    // is consumed; after a line continuation the next ordinary character is left for the caller
    // (it may close the string).
    void check_after_backslash() {
        bool continuation = false;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++i_;
                continuation = true;
                continue;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (step_over_non_ascii(s_, i_)) unsafe_ = true;
                continuation = true;  // non-ASCII blanks are skipped as well
                continue;
            }
            if (!continuation) ++i_;
            return;
        }
    }

    void scan_header() {
        std::size_t dots = 0;
        ++i_;
        while (i_ < s_.size() && s_[i_] != '\n') {
            const char c = s_[i_];
            if (c == '"' || c == '\'') {
                skip_string(c);
                continue;
            }
            if (c == '#') break;
            if (c == '.') ++dots;
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (step_over_non_ascii(s_, i_)) unsafe_ = true;
                continue;
            }
            ++i_;
        }
        // [[a.b]]: one level per key, one for the array element
        max_header_ = std::max(max_header_, dots + 2);
    }

    std::string_view s_;
    std::size_t i_ = 0;
    bool key_mode_ = true;
    bool value_start_ = false;  // the next character begins a value
    std::size_t key_dots_ = 0;
    std::vector<Frame> stack_;
    std::size_t max_header_ = 0;
    std::size_t max_body_ = 0;
    bool unsafe_ = false;
};

}  // namespace

std::size_t nesting_depth_bound(std::string_view text) { return NestingScanner(text).run(); }

Result<void, ReadError> check_toml_text(std::string_view text) {
    NestingScanner scan(text);
    if (scan.run() > kMaxNestingDepth) {
        ReadError e;
        e.message = fmt::format("document nests deeper than {} levels", kMaxNestingDepth);
        return err(std::move(e));
    }
    if (scan.unsafe()) {
        ReadError e;
        e.message = "unexpected character outside a string";
        return err(std::move(e));
    }
    return {};
}

}  // namespace tindrale::config
