#pragma once
// A formula as an expression tree: read from the engine's compiled form (so that it is what the
// engine evaluates, with the language's own grouping), and written back as formula text that
// the engine reduces to the same tree.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace curvalon {

class FormulaEngine;

enum class TNodeKind { nkNum, nkPi, nkX, nkC, nkNeg, nkAdd, nkSub, nkMul, nkDiv, nkPow, nkFunc, nkMin, nkMax };

struct TFormulaNode;
using TNodeP = std::shared_ptr<const TFormulaNode>;

struct TFormulaNode {
    TNodeKind kind;
    double value = 0;        // nkNum: a number >= 0 (a sign is an nkNeg above it)
    int index = 0;           // nkX, nkC: the variable's index; nkFunc: the function number
    std::vector<TNodeP> arg;  // operands: one (nkNeg, nkFunc), two, or the MIN/MAX arguments
    // Filled in by the Make functions from the operands, so that a tree whose subtrees are
    // shared is measured without walking it out. Both count the tree written out in full and
    // stop growing at kTreeSizeCap.
    std::uint64_t length =
        0;  // characters of its text without brackets (WriteFormula gives at least these)
    std::uint64_t operands =
        0;                    // operand slots its text takes (names, numbers, PI, one per MIN/MAX)
    int cmin = 0, cmax = -1;  // smallest and largest coefficient index in it (cmin > cmax: none)
};

inline constexpr std::uint64_t kTreeSizeCap = std::uint64_t{1} << 40;

TNodeP MakeNum(double v);  // v >= 0
TNodeP MakePi();
TNodeP MakeX(int k);
TNodeP MakeC(int k);
TNodeP MakeNode(TNodeKind kind, std::vector<TNodeP> arg, int index = 0);

// Nodes made on this thread so far: the work of a derivation, counted.
std::uint64_t FormulaNodesMade();

// Structural equality (numbers compared by value).
bool SameTree(const TNodeP& a, const TNodeP& b);
// Whether coefficient Ck occurs in the tree.
bool UsesCoef(const TNodeP& t, int k);
// Whether a tree written out is beyond what the engine reads: more than kFormulaMaxLength
// characters or kFormulaMaxOperands operands. Decided from the sizes kept in the nodes.
bool TooLongToWrite(const TNodeP& t);

// The tree of a normalised formula as the engine evaluates it with nx X values and ncoef C
// values. Null when the text cannot be evaluated; `why` then has the engine's message.
TNodeP ReadFormulaTree(FormulaEngine& engine, const std::string& formula, std::size_t nx, std::size_t ncoef,
                       std::string* why = nullptr);

// Formula text for a tree, in normalised form, with no more brackets than the language needs
// to give the same tree back: unary minus only at the start or after "(", powers of a bracket
// or function with a bracketed negative exponent, products that the language would regroup
// put in brackets. Numbers are written in the shortest form that reads back to the same value,
// never with a negative exponent ("1E-3" is no number of the language).
std::string WriteFormula(const TNodeP& t);

// Text of a number >= 0 as above.
std::string NumberText(double v);

}  // namespace curvalon
