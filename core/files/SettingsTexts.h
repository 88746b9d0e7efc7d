#pragma once
// Every text of the settings file (.crft / .rft) that a user sees, character for character.
// Tests refer to these names, never to copies of the texts.
#include <cstddef>
#include <string>
#include <string_view>

namespace curvalon::settings_text {

// First section of the file and the version written.
inline constexpr const char* kHeaderSection = "Curvalon parameter file (rft file)";
inline constexpr const char* kVersion = "1.0";

// Extensions.
inline constexpr const char* kExtension = ".crft";
inline constexpr const char* kOldExtension = ".rft";

// The settings open and save dialogs.
inline constexpr const char* kDialogFilter = "読込み設定ファイル(*.crft;*.rft)|*.CRFT;*.RFT";
inline constexpr const char* kDialogFileName = "Default.rft";

// The data file named in the file is not found: "データファイル" + name + the tail; then the
// data-file open dialog with the filter "データファイル|" + name.
inline constexpr const char* kDataFileMissingHead = "データファイル";
inline constexpr const char* kDataFileMissingTail = "が見つかりません。\nファイルを指定して下さい。";
inline std::string DataFileMissing(std::string_view name) {
    return std::string(kDataFileMissingHead) + std::string(name) + kDataFileMissingTail;
}
inline constexpr const char* kDataFileFilterHead = "データファイル|";

// An old file (no version, no variable definitions): "ファイル" + name + the tail.
inline constexpr const char* kOldFileHead = "ファイル";
inline constexpr const char* kOldFileTail =
    "は旧式の読込み設定ファイルです。\nデータファイルを指定して、読み込みを続けますか。";
inline std::string OldFileQuestion(std::string_view name) {
    return std::string(kOldFileHead) + std::string(name) + kOldFileTail;
}
// Whether a question is the old-file question, whatever file it names.
inline bool IsOldFileQuestion(std::string_view q) {
    const std::string_view head = kOldFileHead, tail = kOldFileTail;
    return q.size() >= head.size() + tail.size() && q.substr(0, head.size()) == head &&
           q.substr(q.size() - tail.size()) == tail;
}

// New save into an existing file.
inline constexpr const char* kOverwrite = "同名のファイルが存在します。\n上書き保存してよろしいですか。";

// The memo of a file that has none.
inline constexpr const char* kMemoPlaceholder = "ここにメモを記入することができます。";

// The equation dialog's confirmation of a formula that the file brings.
inline constexpr const char* kEnterFormula = "式を入力して下さい。";
inline constexpr const char* kNoCoefficient = "係数がない式です。係数のある式を設定して下さい。";

// Reports of values that cannot be used. Each names the section and key, and the value as it
// stands in the file, so that the user can find it.
inline std::string Where(std::string_view section, std::string_view key) {
    return "[" + std::string(section) + "] " + std::string(key);
}
inline std::string NotAnInteger(std::string_view section, std::string_view key, std::string_view value) {
    return "設定ファイルの " + Where(section, key) + " の値「" + std::string(value) +
           "」は整数ではありません。\n読み込みを中止します。";
}
inline std::string OutOfRange(std::string_view section, std::string_view key, std::string_view value,
                              long long lo, long long hi) {
    return "設定ファイルの " + Where(section, key) + " の値「" + std::string(value) + "」は " +
           std::to_string(lo) + " から " + std::to_string(hi) + " の範囲にありません。\n読み込みを中止します。";
}
inline std::string TooManyIds(std::string_view key) {
    return "設定ファイルの [Data Mask] " + std::string(key) +
           " にマスクデータの数を超える ID があります。\n読み込みを中止します。";
}
inline std::string MaskIdsMissing(long long expected, long long found) {
    return "設定ファイルのマスクデータが " + std::to_string(expected) + " 個のはずですが、" +
           std::to_string(found) + " 個しかありません。\n見つかった分だけマスクします。";
}
inline std::string TooManyIdKeys(long long limit) {
    return "設定ファイルの [Data Mask] の Data ID が " + std::to_string(limit) + " 個を超えています。\n最初の " +
           std::to_string(limit) + " 個だけを読み込みます。";
}
inline std::string MemoLinesMissing(long long expected, long long found) {
    return "設定ファイルのメモが " + std::to_string(expected) + " 行のはずですが、" + std::to_string(found) +
           " 行しかありません。\n見つかった行だけを読み込みます。";
}
inline std::string MemoTooLong(long long lines, long long limit) {
    return "メモが " + std::to_string(lines) + " 行あります。設定ファイルに保存できるのは " +
           std::to_string(limit) + " 行までです。";
}
inline std::string MemoCut(long long lines, long long limit) {
    return "設定ファイルのメモが " + std::to_string(lines) + " 行あります。最初の " + std::to_string(limit) +
           " 行だけを読み込みます。";
}
inline std::string TooManyInitialValues(long long count, long long limit) {
    return "設定ファイルの初期値が " + std::to_string(count) + " 個あります。初期値の表には " +
           std::to_string(limit) + " 行しかないため、残りは読み込みません。";
}
inline std::string TooManyMasks(long long count, long long limit) {
    return "マスクデータが " + std::to_string(count) + " 個あります。設定ファイルに保存できるのは " +
           std::to_string(limit) + " 個までです。";
}
inline std::string RegistryFull(std::size_t limit) {
    return "登録関数が上限の " + std::to_string(limit) + " 個に達しているため、設定ファイルの式を登録できません。";
}
// The file could not be read or written (the reason of the ini facility follows).
inline constexpr const char* kReadFailed = "設定ファイルを読み込めませんでした。\n";
inline constexpr const char* kWriteFailed = "設定ファイルを保存できませんでした。\n";
inline constexpr const char* kNoSuchFile = "ファイルがありません: ";

}  // namespace curvalon::settings_text
