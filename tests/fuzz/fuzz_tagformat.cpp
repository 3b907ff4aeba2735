// The tag format expander on arbitrary formats. Besides not crashing or recursing without end:
// text without "%" comes back unchanged, and no format expands to more than twice its length
// with these values (each item is at least five characters and stands for at most six), so an
// expansion cannot blow up.

#include "tags/tagformat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view format(reinterpret_cast<const char *>(data), size);
    const tagFormat::TagLookup lookup = [](std::string_view code, std::string &value) {
        if (code == "ARTI")
            value = "Artist";
        else if (code == "TITL")
            value = "";
        else if (code == "TRCK")
            value = "3/12";
        else if (code == "ALBM")
            value = "Album";
        else if (code == "DISC" || code == "AART")
            value = "?";
        else
            return false;
        return true;
    };
    const std::string out = tagFormat::expand(format, lookup);
    if (format.find('%') == std::string_view::npos && out != format) {
        std::fprintf(stderr, "text without items changed\n");
        std::abort();
    }
    if (out.size() > 2 * size) {
        std::fprintf(stderr, "%zu bytes expanded to %zu\n", size, out.size());
        std::abort();
    }
    return 0;
}
