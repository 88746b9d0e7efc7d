/*
 * Splits one line at a separator character and returns the requested field with every double quote
 * removed.
 */
#include "support/CsvText.h"

namespace curvalon {

std::string GetSepStr(std::string_view line, int id, char sep) {
    std::string_view rest = line;
    std::string_view field;
    for (int i = 0;;) {
        const std::size_t p = rest.find(sep);
        if (p == std::string_view::npos) {
            // No separator is left, so the rest is the last field. Example: "a,b,c" with id 3
            // passes two separators and takes "c".
            if (i + 1 == id) field = rest;
            break;
        }
        if (++i == id) {
            field = rest.substr(0, p);
            break;
        }
        rest.remove_prefix(p + 1);
    }
    std::string out;
    out.reserve(field.size());
    for (char c : field)
        if (c != '"') out += c;
    return out;
}

std::string GetCSVStr(std::string_view line, int id) { return GetSepStr(line, id, ','); }

std::string GetTabStr(std::string_view line, int id) { return GetSepStr(line, id, '\t'); }

}  // namespace curvalon
