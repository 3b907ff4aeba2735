#pragma once

#include <functional>
#include <string>
#include <string_view>

// The tag format language behind TAGS_Read. A format is literal text with these items in it:
//   %CODE          the value of a four-letter tag code (%TRCK, %ARTI, %TITL, %ALBM, %DISC, %AART)
//   %UTF8(x)       x as UTF-8 (every value already is UTF-8, so this is x)
//   %IFV1(x,a)     a when x is not empty, otherwise nothing
//   %IFV2(x,a,b)   a when x is not empty, otherwise b
//   %% %( %) %,    a literal "%", "(", ")" or ","
// Commas and closing parentheses separate arguments only inside a function; elsewhere, like
// brackets and every other character, they are literal text. A "%" that starts no known item is
// literal text too.
class tagFormat
{
public:
    // Returns the value of a tag code such as "ARTI", or nothing when the code is unknown.
    using TagLookup = std::function<bool(std::string_view code, std::string &value)>;

    static std::string expand(std::string_view format, const TagLookup &lookup);
};
