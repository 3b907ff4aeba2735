#include "tags/tagformat.h"

#include <vector>

namespace {

// Formats come from our own code; the cap only keeps a hostile one from exhausting the stack.
constexpr int maxNesting = 64;

bool isCodeChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A recursive-descent expander. Inside a function's argument list, "," ends an argument and ")"
// ends the list; at the top level both are literal.
class expander
{
public:
    expander(std::string_view format, const tagFormat::TagLookup &lookup)
        : text(format)
        , lookup(lookup)
    {}

    std::string sequence(bool inArguments)
    {
        std::string out;
        while (pos < text.size()) {
            const char c = text[pos];
            if (inArguments && (c == ',' || c == ')'))
                break;
            if (c == '%')
                item(out);
            else {
                out += c;
                ++pos;
            }
        }
        return out;
    }

private:
    // pos is at a "%".
    void item(std::string &out)
    {
        const size_t start = pos++;
        if (pos < text.size() && (text[pos] == '%' || text[pos] == '(' || text[pos] == ')' || text[pos] == ',')) {
            out += text[pos++];
            return;
        }
        size_t end = pos;
        while (end < text.size() && isCodeChar(text[end]))
            ++end;
        const std::string_view code = text.substr(pos, end - pos);

        const bool isFunction = code == "UTF8" || code == "IFV1" || code == "IFV2";
        if (isFunction && end < text.size() && text[end] == '(' && depth < maxNesting) {
            pos = end + 1;
            ++depth;
            const std::vector<std::string> args = arguments();
            --depth;
            const auto arg = [&args](size_t i) { return i < args.size() ? args[i] : std::string(); };
            if (code == "UTF8")
                out += arg(0);
            else if (code == "IFV1")
                out += arg(0).empty() ? std::string() : arg(1);
            else
                out += arg(0).empty() ? arg(2) : arg(1);
            return;
        }

        std::string value;
        if (!code.empty() && lookup(code, value)) {
            out += value;
            pos = end;
            return;
        }
        // Not an item: the "%" is literal, the text after it is read as usual.
        out += text[start];
    }

    // pos is just after "(". Reads up to and past the matching ")" (or to the end of an
    // unterminated list).
    std::vector<std::string> arguments()
    {
        std::vector<std::string> args;
        for (;;) {
            args.push_back(sequence(true));
            if (pos >= text.size())
                break;
            if (text[pos++] == ')')
                break;
        }
        return args;
    }

    std::string_view text;
    const tagFormat::TagLookup &lookup;
    size_t pos = 0;
    int depth = 0;
};

} // namespace

std::string tagFormat::expand(std::string_view format, const TagLookup &lookup)
{
    return expander(format, lookup).sequence(false);
}
