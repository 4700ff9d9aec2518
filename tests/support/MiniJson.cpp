/*
 * Parses JSON text into a JsonValue tree by recursive descent over one string_view, advancing a
 * byte offset and keeping only the first error. Document parses one value and refuses anything but
 * blanks after it. Value chooses by the first byte and sends containers to Object and Array, which
 * call Value one level deeper. ParseJson makes a fresh Parser for each call.
 */
#include "MiniJson.h"

#include <cstdlib>

namespace quor::test {
namespace {

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    // The report names where parsing stopped: "[1,]" fails with "not a value" at byte 3, because
    // the comma was already taken when Number met the bracket.
    std::optional<JsonValue> Document(std::string* error) {
        JsonValue value;
        bool ok = Value(value, 0);
        Blank();
        if (ok && at_ != text_.size()) ok = Fail("text after the value");
        if (!ok) {
            if (error) *error = error_ + " at byte " + std::to_string(at_);
            return std::nullopt;
        }
        return value;
    }

  private:
    // Only the first message is kept, so a caller that adds its own Fail on the way out, as Object
    // does for a bad name, never hides the real cause.
    bool Fail(const char* why) {
        if (error_.empty()) error_ = why;
        return false;
    }
    void Blank() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // Blanks before c are skipped; on a mismatch only those blanks are consumed.
    bool Take(char c) {
        Blank();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return Fail("unknown word");
        at_ += word.size();
        return true;
    }

    // A value inside more than 64 containers is refused, which bounds the recursion. "null" leaves
    // kind at its default Null, since every caller passes a fresh value; any other first byte goes
    // to Number.
    bool Value(JsonValue& v, int depth) {
        if (depth > 64) return Fail("nested too deep");
        Blank();
        if (at_ >= text_.size()) return Fail("value missing");
        const char c = text_[at_];
        if (c == '{') return Object(v, depth);
        if (c == '[') return Array(v, depth);
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            return String(v.text);
        }
        if (c == 't' || c == 'f') {
            v.kind = JsonValue::Kind::Bool;
            v.boolean = c == 't';
            return Word(c == 't' ? "true" : "false");
        }
        if (c == 'n') return Word("null");
        return Number(v);
    }

    // A repeated name fails before its value is parsed, and keys keeps the document order that the
    // map loses. After a comma a name must follow, so {"a":1,} fails with "member name missing".
    bool Object(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::Object;
        ++at_;
        if (Take('}')) return true;
        do {
            Blank();
            std::string key;
            if (at_ >= text_.size() || text_[at_] != '"' || !String(key))
                return Fail("member name missing");
            if (v.members.count(key)) return Fail("member named twice");
            if (!Take(':')) return Fail("':' missing");
            JsonValue member;
            if (!Value(member, depth + 1)) return false;
            v.keys.push_back(key);
            v.members.emplace(key, std::move(member));
        } while (Take(','));
        return Take('}') || Fail("'}' missing");
    }

    bool Array(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::Array;
        ++at_;
        if (Take(']')) return true;
        do {
            JsonValue item;
            if (!Value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
        } while (Take(','));
        return Take(']') || Fail("']' missing");
    }

    // U+00E9 gives 0xC3 0xA9: 0xE9 >> 6 is 3, so the first byte is 0xC0 | 3, and 0xE9 & 0x3F is
    // 0x29, so the second is 0x80 | 0x29.
    static void AppendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Reads exactly four hex digits of either case, so "00E9" gives 0xE9; with fewer than four
    // bytes left it reads nothing.
    bool Hex4(unsigned& cp) {
        if (at_ + 4 > text_.size()) return Fail("\\u cut short");
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = text_[at_++];
            cp <<= 4;
            if (h >= '0' && h <= '9')
                cp |= h - '0';
            else if (h >= 'a' && h <= 'f')
                cp |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                cp |= h - 'A' + 10;
            else
                return Fail("bad \\u digit");
        }
        return true;
    }

    // Entered on the opening quote. Bytes from 0x80 up are copied unchanged, and raw bytes below
    // 0x20 are refused. A backslash as the final byte leaves the loop and reports "string not
    // closed".
    bool String(std::string& out) {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return true;
            if (c < 0x20) return Fail("raw control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size()) break;
            const char e = text_[at_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned cp;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned low;
                        if (text_.substr(at_, 2) != "\\u") return Fail("lone surrogate");
                        at_ += 2;
                        if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return Fail("lone surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return Fail("lone surrogate");
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default:
                    return Fail("unknown escape");
            }
        }
        return Fail("string not closed");
    }

    // The JSON number grammar is checked by hand before strtod sees the span, so forms strtod
    // would take, such as "+1", ".5" or "1.", fail here; "-0.5e+3" passes every step and gives
    // -500.
    bool Number(JsonValue& v) {
        const size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        const size_t digits = at_;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
        if (at_ == digits) return Fail("not a value");
        // Zero may lead only as the sole integer digit: "0.5" passes, "007" fails.
        if (text_[digits] == '0' && at_ - digits > 1) return Fail("leading zero");
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            const size_t fraction = at_;
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
                ++at_;
            if (at_ == fraction) return Fail("fraction without digits");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            const size_t exponent = at_;
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
                ++at_;
            if (at_ == exponent) return Fail("exponent without digits");
        }
        v.kind = JsonValue::Kind::Number;
        // strtod needs a terminated string, and the view need not end where the number does.
        v.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
    std::string error_;
};

}  // namespace

// A missing key, or a value that is no object, gives one shared static Null, so lookups chain as
// v["a"]["b"] without checks.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    static const JsonValue none;
    const auto it = members.find(key);
    return it == members.end() ? none : it->second;
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string* error) {
    return Parser(text).Document(error);
}

}  // namespace quor::test
