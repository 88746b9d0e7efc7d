#pragma once
// Every text of the ini facility, the program ini file and the recent-file menus that a user
// sees. Tests refer to these names, never to copies of the texts.
namespace curvalon::ini_text {

// Choosing a recent entry whose file has gone.
inline constexpr const char* kRemoveMissingEntry =
    "指定されたファイルが見つかりません。メニューから削除しますか。";

// Recent-file menus: the separator before the entries, and the parts of an entry's caption
// ("&" + number + ":" + display name; the digit is the access key up to 9).
inline constexpr const char* kMenuSeparator = "-";
inline constexpr const char* kEntryPrefix = "&";
inline constexpr const char* kEntryNumberEnd = ":";

// Our own texts for files the ini facility will not take; each is followed by the path.
inline constexpr const char* kCannotRead = "設定ファイルを読み込めません: ";
inline constexpr const char* kTooLarge = "設定ファイルが大きすぎます (上限 16 MB): ";
inline constexpr const char* kLineTooLong = "設定ファイルに長すぎる行があります (上限 1 MB): ";
inline constexpr const char* kNotText = "設定ファイルがテキストファイルではありません: ";
inline constexpr const char* kNotOverwritten =
    "読み込めなかった設定ファイルには書き込みません: ";
inline constexpr const char* kNoFileName = "設定ファイルの名前がありません。";

}  // namespace curvalon::ini_text
