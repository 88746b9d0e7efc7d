#pragma once
// The two lists of recently used files behind the numbered entries at the end of the data-file
// and settings-file submenus: newest first, at most twenty, names compared exactly.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curvalon {

class TIniFile;

// rkDataFile entries are combined source names (a path, optionally followed by "/Sheet:" and
// a sheet name or "/Burst:" and a burst number); rkParaFile entries are settings-file paths.
enum TRecentKind { rkDataFile, rkParaFile };

class TRecentList {
public:
    static constexpr std::size_t kMaxEntries = 20;

    explicit TRecentList(TRecentKind kind) : kind_(kind) {}

    TRecentKind Kind() const { return kind_; }
    const std::vector<std::string>& Entries() const { return entries_; }
    std::size_t Count() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

    // Puts the name at the top (what opening a data source or reading or saving a settings
    // file does): every other copy of it goes, the rest move down and the twenty-first falls
    // off. False when nothing changed: the name already heads the list, or it is empty.
    bool MoveToTop(const std::string& name);
    // Removes entry i, the later ones moving up; false when there is no such entry.
    bool Remove(std::size_t index);
    void Clear() { entries_.clear(); }
    // The entries as given, cut to kMaxEntries.
    void Assign(std::vector<std::string> entries);

    // The file whose existence decides whether entry i can be opened: the file part of a
    // combined source name, or the settings-file path itself.
    std::string FileOf(std::size_t index) const;
    // Entry i as the menu shows it: the file name without its folder, and for a data source
    // the sheet or burst tag with what follows it ("data.xlsx/Sheet:Sheet1").
    std::string DisplayName(std::size_t index) const;
    // The items that follow the submenu's fixed items: nothing for an empty list, otherwise a
    // separator and one caption per entry, "&0:name", "&1:name", ... (a "&" inside a name is
    // doubled so that it shows as itself and does not become an access key).
    std::vector<std::string> MenuCaptions() const;
    // The list position of the submenu item at itemPos (0-based, counting the fixed items and
    // the separator); nullopt for a fixed item, the separator or a position past the list.
    std::optional<std::size_t> IndexOfMenuItem(std::size_t itemPos, std::size_t fixedItems) const;

    // Reads the count under countKey (cut to 0 .. kMaxEntries; a missing or malformed count
    // is 0), then entryPrefix + "0", "1", ... up to that count, stopping at the first empty
    // value. The list holds what was read.
    void ReadFrom(const TIniFile& ini, std::string_view section, std::string_view countKey,
                  std::string_view entryPrefix);
    // Writes the count and the entries; keys of former, longer lists stay in the file unread.
    void WriteTo(TIniFile& ini, std::string_view section, std::string_view countKey,
                 std::string_view entryPrefix) const;

private:
    TRecentKind kind_;
    std::vector<std::string> entries_;
};

std::string RecentDataDisplayName(std::string_view combined);
std::string RecentParaDisplayName(std::string_view path);

// What choosing a recent entry comes to.
enum class TRecentChoice {
    rcOpen,     // the file exists: the caller opens it
    rcRemoved,  // the file has gone and the user let the entry be removed (rebuild the menu)
    rcKept,     // the file has gone and the user kept the entry
};

// Choosing entry i: when its file is missing, asks ini_text::kRemoveMissingEntry through the
// prompter and removes the entry on Yes. An index past the list is rcKept without a question.
TRecentChoice ChooseRecentEntry(TRecentList& list, std::size_t index);

}  // namespace curvalon
