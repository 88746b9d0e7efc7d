/*
 * Keeps a recent-file list as a vector of names, newest first and cut to kMaxEntries, turns it
 * into submenu captions and maps menu positions back to list indexes. Data-source entries may
 * carry a /Sheet: or /Burst: tag after the path. Display names keep that tag but drop the folder,
 * while FileOf uses only the file part for the existence check. ReadFrom and WriteTo store the
 * list as a count key followed by numbered entry keys. ChooseRecentEntry joins the list to the
 * prompter: an existing file is opened, and a missing one is removed only when the user agrees.
 */
#include "files/RecentFiles.h"

#include <algorithm>
#include <filesystem>

#include "data/CellText.h"
#include "files/IniFile.h"
#include "files/IniTexts.h"
#include "support/Prompter.h"

namespace curvalon {

namespace {

constexpr std::string_view kSheetTag = "/Sheet:";
constexpr std::string_view kBurstTag = "/Burst:";

// Where the tag of a combined name starts, by the same rule that splits it.
std::size_t tagPosition(std::string_view combined) {
    // /Sheet: is looked for first, so a name that holds both tags splits at /Sheet:.
    std::size_t p = combined.find(kSheetTag);
    if (p == std::string_view::npos) p = combined.find(kBurstTag);
    return p;
}

std::string doubledAmpersands(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Each "&" is emitted twice, so "A&B" becomes "A&&B".
        if (c == '&') out += '&';
        out += c;
    }
    return out;
}

}  // namespace

std::string RecentDataDisplayName(std::string_view combined) {
    const std::size_t p = tagPosition(combined);
    if (p == std::string_view::npos) return FileNameOnly(combined);
    // "C:/dir/data.xlsx/Sheet:S1" becomes "data.xlsx/Sheet:S1": only the part before the tag loses
    // its folder.
    return FileNameOnly(combined.substr(0, p)) + std::string(combined.substr(p));
}

std::string RecentParaDisplayName(std::string_view path) { return FileNameOnly(path); }

bool TRecentList::MoveToTop(const std::string& name) {
    // An empty entry would end the list when it is read back.
    if (name.empty()) return false;
    if (!entries_.empty() && entries_.front() == name) return false;
    // All copies are erased before the insert, so the list never holds a name twice.
    std::erase(entries_, name);
    entries_.insert(entries_.begin(), name);
    // The cut comes after the insert, so the oldest entry is the one that falls off.
    if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
    return true;
}

bool TRecentList::Remove(std::size_t index) {
    if (index >= entries_.size()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void TRecentList::Assign(std::vector<std::string> entries) {
    if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
    entries_ = std::move(entries);
}

std::string TRecentList::FileOf(std::size_t index) const {
    const std::string& e = entries_.at(index);
    return kind_ == rkDataFile ? SplitCombinedFileName(e).file : e;
}

std::string TRecentList::DisplayName(std::size_t index) const {
    const std::string& e = entries_.at(index);
    return kind_ == rkDataFile ? RecentDataDisplayName(e) : RecentParaDisplayName(e);
}

std::vector<std::string> TRecentList::MenuCaptions() const {
    std::vector<std::string> items;
    if (entries_.empty()) return items;
    items.reserve(entries_.size() + 1);
    items.emplace_back(ini_text::kMenuSeparator);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::string caption = ini_text::kEntryPrefix;
        // Numbering starts at 0, so twenty entries give "&0:" to "&19:".
        caption += std::to_string(i);
        caption += ini_text::kEntryNumberEnd;
        caption += doubledAmpersands(DisplayName(i));
        items.push_back(std::move(caption));
    }
    return items;
}

std::optional<std::size_t> TRecentList::IndexOfMenuItem(std::size_t itemPos,
                                                        std::size_t fixedItems) const {
    // With three fixed items, positions 0 to 2 are fixed, 3 is the separator and 4 is entry 0.
    if (itemPos <= fixedItems) return std::nullopt;  // fixed items and the separator
    const std::size_t i = itemPos - fixedItems - 1;
    if (i >= entries_.size()) return std::nullopt;
    return i;
}

void TRecentList::ReadFrom(const TIniFile& ini, std::string_view section,
                           std::string_view countKey, std::string_view entryPrefix) {
    const int stored = ini.ReadInteger(section, countKey, 0);
    // A stored count of 0 or below gives 0, and 50 gives 20.
    const std::size_t count =
        stored <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(stored), kMaxEntries);
    entries_.clear();
    const std::string prefix(entryPrefix);
    for (std::size_t i = 0; i < count; ++i) {
        std::string e = ini.ReadString(section, prefix + std::to_string(i), "");
        // An empty value ends the list, and later keys are not read even when the count names
        // them.
        if (e.empty()) break;
        entries_.push_back(std::move(e));
    }
}

void TRecentList::WriteTo(TIniFile& ini, std::string_view section, std::string_view countKey,
                          std::string_view entryPrefix) const {
    ini.WriteInteger(section, countKey, static_cast<long long>(entries_.size()));
    const std::string prefix(entryPrefix);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        ini.WriteString(section, prefix + std::to_string(i), entries_[i]);
}

TRecentChoice ChooseRecentEntry(TRecentList& list, std::size_t index) {
    if (index >= list.Count()) return TRecentChoice::rcKept;
    std::error_code ec;
    // The error_code overload keeps this from throwing; an error counts as a missing file.
    if (std::filesystem::is_regular_file(list.FileOf(index), ec)) return TRecentChoice::rcOpen;
    if (!prompter().question(ini_text::kRemoveMissingEntry)) return TRecentChoice::rcKept;
    list.Remove(index);
    return TRecentChoice::rcRemoved;
}

}  // namespace curvalon
