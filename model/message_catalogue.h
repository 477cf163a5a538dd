#pragma once
// The lookup of the two consoles' message catalogues: entries "key,text" (a key of "M" and
// four digits), ended by an empty entry. Header only: a catalogue is constant data and needs
// nothing else of the library.

#include <cstring>
#include <span>
#include <string_view>

namespace model {

// The text after the first comma of the entry whose whole key is `key` ("M400" does not find
// M4000, nor an empty key anything); "???" when there is none. Never null, never to be freed.
inline const char* FindCatalogueText(std::span<const char* const> table, std::string_view key) {
    for (const char* entry : table) {
        const char* comma = std::strchr(entry, ',');
        if (!comma) continue;
        if (std::string_view(entry, static_cast<size_t>(comma - entry)) == key) return comma + 1;
    }
    return "???";
}

}  // namespace model
