#pragma once
// Texts of the model list, the model choice and the registry of user equations, character for
// character as the user sees them (and as Equation.txt stores them). Tests refer to these names.

namespace curvalon::equ_text {

// Model list and the controls that follow the model choice.
inline constexpr const char* kEntryPrefix = "y = ";
inline constexpr const char* kCatalogueNameSep = "  (";   // before a catalogue model's name
inline constexpr const char* kUserNameSep = "     (";     // before a user equation's name
inline constexpr const char* kNameClose = ")";
inline constexpr const char* kDimLabel = "m =";
inline constexpr const char* kDerivChoiceCaption = "偏微分係数の計算方法";
inline constexpr const char* kDerivApproximate = "近似計算";
inline constexpr const char* kDerivFromFormulas = "偏導関数から計算";
inline constexpr const char* kInitOptimise = "初期値の最適化";
inline constexpr const char* kDefineEquation = "定義式の設定";
inline constexpr const char* kVariableCountDiffers = "説明変数の数が異なります。設定を直して下さい。";
inline constexpr const char* kVariableCountChanged =
    "説明変数の数がデータの読み込み設定時から変更されました。\n設定をやり直して下さい。";

// Registry of user equations (Equation.txt) and the grids of the equation dialog.
inline constexpr const char* kRegistryFileName = "Equation.txt";
inline constexpr const char* kRegistryHeader = "Registrated equations for Curvalon Ver.1";
inline constexpr const char* kDefaultFormulaCell = "y = C0+C1*X1+C2*X1^2+C3*X1^3";
inline constexpr const char* kDefaultName = "３次式";
inline constexpr const char* kDefaultDerivs[] = {"1", "X1", "X1^2", "X1^3"};
inline constexpr const char* kGridNo = "No.";
inline constexpr const char* kGridFormula = "関数式";
inline constexpr const char* kGridName = "関数名";
inline constexpr const char* kNewRow = "新規";
inline constexpr const char* kUndefinedName = "未定義";
inline constexpr const char* kDerivGridHeader = "偏導関数";
inline constexpr const char* kDerivRowLabelHead = "∂y/∂C";       // followed by k
inline constexpr const char* kDerivRowLabelTail = " =        ";
inline constexpr const char* kEnterFormulaHere = "ここに式を入力してください";
// Generated derivative formulas: the equation cannot be read (followed by the engine's
// message), or one coefficient's formula exceeds what a formula may hold (after "∂y/∂C" + k).
inline constexpr const char* kDerivUnreadable = "偏導関数を生成できません。関数式を計算できません：";
inline constexpr const char* kDerivTooLong = " の偏導関数は式が長すぎて生成できません（演算の数が上限を超えます）。";
// Shown when Equation.txt cannot be rewritten (the previous file is kept as it was).
inline constexpr const char* kRegistryWriteFailed = "登録関数ファイル Equation.txt を保存できませんでした。";

}  // namespace curvalon::equ_text
