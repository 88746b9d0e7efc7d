#pragma once
// The ini facility behind the settings file, the graph format file and the program ini file.
//
// A file is a list of sections "[name]" holding "key=value" lines. It is read key by key:
//  - section and key names compare without regard to ASCII case, blanks around them ignored;
//  - a key that is missing reads as the default the reader passes; a key that is present with
//    an empty value reads as "";
//  - blanks and tabs around a value are dropped on reading; the value is otherwise taken
//    exactly as it stands (no quote stripping, no escapes);
//  - when a name occurs twice, the first section of that name and the first key of that name
//    in it are the ones read and written;
//  - lines before the first section, comment lines (";" first) and lines without "=" are
//    kept but hold no keys.
// Writing a key replaces its value where it stands and leaves every other line as it was; a
// new key goes after the last non-blank line of its section, a new section at the end of the
// file after a blank line. Nothing touches the disk until UpdateFile, which writes the whole
// file at once through a temporary file, so a file is never left half-written.
//
// Files are UTF-8; a byte-order mark or Shift_JIS bytes (older files) are accepted on reading
// and the file is written back as UTF-8 without a mark, keeping its CR LF or LF line ends.
//
// Typed values: integers in decimal (a value that is not a whole decimal number within the
// range of int reads as the default); booleans "1"/"0" (read as an integer, any nonzero value
// is true); reals with "." whatever the locale, written with up to 15 significant digits.
//
// Limits: a file above kMaxFileBytes, a line above kMaxLineBytes or a file holding NUL bytes
// is refused on loading with a message; such a file is then never overwritten by UpdateFile.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace curvalon {

// ASCII case-insensitive equality of two names.
bool SameIniName(std::string_view a, std::string_view b);

// Hashing and equality of names without regard to ASCII case.
struct IniNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
};
struct IniNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return SameIniName(a, b); }
};

class TIniFile {
public:
    static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
    static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

    TIniFile() = default;

    // Reads the file into memory, forgetting what was held before. A file that does not exist
    // is an empty ini (true; Exists() false): the first UpdateFile creates it. False with a
    // message in *error when the file cannot be read or is refused (see Limits above).
    bool Load(const std::string& path, std::string* error = nullptr);
    // Parses text already in memory (UTF-8, or bytes for DecodeText); the file name is kept.
    bool LoadFromText(std::string_view bytes, std::string* error = nullptr);
    // Writes the whole content to FileName(). False with a message when the write fails (the
    // previous file stays as it was) or when the file's last Load was refused.
    bool UpdateFile(std::string* error = nullptr) const;

    const std::string& FileName() const { return path_; }
    // Another target: UpdateFile writes there, whatever the last Load found.
    void SetFileName(const std::string& path) {
        path_ = path;
        refused_ = false;
    }
    // The file was found by the last Load.
    bool Exists() const { return existed_; }
    // The content as UpdateFile would write it.
    std::string Text() const;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    double ReadFloat(std::string_view section, std::string_view key, double def) const;

    // Line breaks inside a value are written as blanks: a value is one line of the file.
    // Section and key names must be non-empty single lines; a section name may not hold "]",
    // a key name may not hold "=" nor start with "[" or ";" (std::invalid_argument otherwise).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, long long value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteFloat(std::string_view section, std::string_view key, double value);

    // Key names of a section in file order, each once, spelt as in the file.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Section names in file order, each once.
    std::vector<std::string> ReadSections() const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Remove every section of that name with all its lines.
    void EraseSection(std::string_view section);
    // Remove every line of that key from the section that is read.
    void DeleteKey(std::string_view section, std::string_view key);

private:
    enum class LineKind : std::uint8_t { Other, Key };
    // One line as it stands in the file; for a key line the trimmed name and value are
    // ranges of the text, so an untouched line is written back byte for byte.
    struct Line {
        std::string text;
        std::uint32_t keyBegin = 0, keyEnd = 0, valueBegin = 0, valueEnd = 0;
        LineKind kind = LineKind::Other;
        std::string_view key() const {
            return std::string_view(text).substr(keyBegin, keyEnd - keyBegin);
        }
        std::string_view value() const {
            return std::string_view(text).substr(valueBegin, valueEnd - valueBegin);
        }
    };
    // Position of the first section or key line of each name: files with hundreds of thousands
    // of sections or keys are looked up without a scan. A section of a few keys is scanned.
    using NameIndex = std::unordered_map<std::string, std::uint32_t, IniNameHash, IniNameEqual>;
    static constexpr std::size_t kIndexedLines = 16;
    struct Section {
        bool hasHeader = false;  // false only for the lines before the first section
        std::string header;      // the header line as it stands
        std::string name;        // trimmed name between the brackets
        std::vector<Line> lines;
        std::optional<NameIndex> keys;  // for a section of more than kIndexedLines lines
    };

    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    static const Line* findKey(const Section& s, std::string_view key);
    static void indexKeys(Section& s);
    void indexSections();
    bool fail(std::string* error, const char* what, const std::string& detail = {});

    std::vector<Section> sections_;
    NameIndex sectionIndex_;
    std::string path_;
    bool crlf_ = false;  // the file read had CR LF line ends: keep them
    bool existed_ = false;
    bool refused_ = false;
};

}  // namespace curvalon
