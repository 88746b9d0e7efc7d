#pragma once
// Inside the reading of observations: the state of one extraction, shared by the units that
// prepare blocks of candidates and the one that hands out observations.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/CsvRowReader.h"
#include "data/ReadData.h"

namespace curvalon {

struct TReadData::Extraction {
    bool active = false;
    bool exact = false;       // row by row with the persistent z and C
    TCsvRowReader reader;
    bool streaming = false;
    long long idPresRow = 0;  // lines of the streamed file passed so far
    std::vector<int> readerSlot;      // for each numeric column, its place there (or -1)
    std::vector<double> numbers;      // one streamed row's numbers
    std::vector<int> numericCols;
    std::vector<double> vals;         // one row's values of the numeric columns
    std::vector<std::string> scratch; // texts of a row whose texts are not kept

    // A formula whose program is a single load: its value is copied, not evaluated.
    struct TDirect {
        enum Kind : char { None, LoadX, LoadC, Constant } kind = None;
        std::uint32_t idx = 0;
        double k = 0;
    };
    std::vector<TDirect> vDirect;  // 0 .. Vmax-1
    TDirect yDirect, wDirect;
    std::vector<TDirect> xDirect;  // 1 .. m

    // One block of candidates k0 .. k0 + n - 1. The rows still alive sit side by side in zw
    // and cw (row j is candidate alive[j]; pos[s] is where candidate s sits) for the batch
    // evaluation.
    enum : char { stDropped = 0, stOk = 1, stMasked = 2, stPending = 3 };
    std::size_t B = 256;
    long long k0 = 0;
    std::size_t n = 0;
    bool texts = false;  // the block kept the texts of its rows
    std::vector<std::vector<std::string>> str;
    std::vector<char> state;
    std::vector<std::uint32_t> pos;
    std::vector<std::size_t> alive;
    std::vector<double> zw, cw, tmp, wt;
    std::vector<char> dead;
};

namespace readdata_detail {

inline bool maskedRow(const std::vector<TRowProperty>& mask, long long r) {
    return r >= 0 && static_cast<std::size_t>(r) < mask.size() && mask[static_cast<std::size_t>(r)] == rpMasked;
}

// The value of a formula with a single load for one row.
using TDirect = TReadData::Extraction::TDirect;
inline double directValue(const TDirect& d, const double* zr, const double* cr) {
    return d.kind == TDirect::LoadX ? zr[d.idx] : d.kind == TDirect::LoadC ? cr[d.idx] : d.k;
}

}  // namespace readdata_detail

}  // namespace curvalon
