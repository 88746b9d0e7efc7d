/*
 * Maps a TGraphFormat to and from ini sections: a title section, the five axis sections taken in
 * kAxisSections order and matched by position to look.axes, and one "Series N" section per series.
 * Writing loads the existing file first, so keys it does not set survive, then sets every key and
 * saves the whole file through UpdateFile. Reading, from a path or from text already in memory,
 * goes through ReadLook. ReadLook changes a field only when its key is present, parses and passes
 * its range check. Key names and the point/line split must match on both sides, since a key is
 * read back only under the name it was written with.
 */
#include "files/GraphFormatFile.h"

#include <array>
#include <filesystem>

#include "files/IniFile.h"
#include "support/ProgramFolder.h"

namespace curvalon {

namespace {

constexpr const char* kTitle = "Title";
// Position i names the section for look.axes[i] on both reading and writing, and GraphAxisSection
// indexes it by TGraphAxisId, so reordering it changes which axis each section of an existing file
// applies to.
constexpr std::array<const char*, kGraphAxisCount> kAxisSections{"LeftAxis", "RightAxis", "TopAxis", "BottomAxis",
                                                                 "DepthAxis"};
// Values beyond these cannot come from the program; they read as the key's default.
constexpr int kMaxFontSize = 500;
constexpr int kMaxLength = 1000;
constexpr int kMaxWidth = 1000;
constexpr int kMaxMinorTicks = 100;
constexpr int kMaxSymbolSize = 1000;

// Sections are numbered from 1: series index 0 is "Series 1" and index 2 is "Series 3".
std::string SeriesSection(std::size_t i) { return "Series " + std::to_string(i + 1); }

// Each read passes the field's current value as the default, so a missing or unparsable key leaves
// the field as it was.
class TLookReader {
public:
    explicit TLookReader(const TIniFile& ini) : ini_(ini) {}
    void Text(const std::string& sec, const char* key, std::string& v) const { v = ini_.ReadString(sec, key, v); }
    void Int(const std::string& sec, const char* key, int& v) const { v = ini_.ReadInteger(sec, key, v); }
    bool Has(const std::string& sec, const char* key) const { return ini_.ValueExists(sec, key); }
    // The result replaces v only inside [lo, hi], both ends included: with lo 1 and hi 500 a file
    // value of 0 or 501 keeps the old size, while 12 replaces it.
    void Bounded(const std::string& sec, const char* key, int& v, int lo, int hi) const {
        const int r = ini_.ReadInteger(sec, key, v);
        if (r >= lo && r <= hi) v = r;
    }

private:
    const TIniFile& ini_;
};

// The series loop runs over look.series as it already stands: the file never adds or removes
// series, and a "Series N" section beyond that count is ignored. s.points chooses which keys are
// read, so keys written for the other kind of series are not applied.
void ReadLook(const TIniFile& ini, TGraphFormat& look) {
    const TLookReader in(ini);
    in.Text(kTitle, "Font Name", look.title.name);
    in.Bounded(kTitle, "Font Size", look.title.size, 1, kMaxFontSize);
    for (std::size_t i = 0; i < kAxisSections.size(); ++i) {
        const std::string sec = kAxisSections[i];
        TGraphAxis& ax = look.axes[i];
        in.Text(sec, "Title Font Name", ax.title.name);
        in.Bounded(sec, "Title Font Size", ax.title.size, 1, kMaxFontSize);
        in.Int(sec, "Title Font Color", ax.title.color);
        in.Text(sec, "Labels Font Name", ax.labels.name);
        in.Bounded(sec, "Labels Font Size", ax.labels.size, 1, kMaxFontSize);
        in.Int(sec, "Labels Font Color", ax.labels.color);
        in.Bounded(sec, "TickLength", ax.tick.length, 0, kMaxLength);
        in.Bounded(sec, "TickWidth", ax.tick.width, 0, kMaxWidth);
        in.Int(sec, "TickColor", ax.tick.color);
        in.Bounded(sec, "TickInnerLength", ax.innerTick.length, 0, kMaxLength);
        in.Bounded(sec, "TickInnerWidth", ax.innerTick.width, 0, kMaxWidth);
        in.Int(sec, "TickInnerColor", ax.innerTick.color);
        in.Bounded(sec, "MinorTickCount", ax.minorTickCount, 0, kMaxMinorTicks);
        in.Bounded(sec, "MinorTickLength", ax.minorTick.length, 0, kMaxLength);
        in.Bounded(sec, "MinorTickWidth", ax.minorTick.width, 0, kMaxWidth);
        in.Int(sec, "MinorTickColor", ax.minorTick.color);
    }
    for (std::size_t i = 0; i < look.series.size(); ++i) {
        const std::string sec = SeriesSection(i);
        TGraphSeries& s = look.series[i];
        if (s.points) {
            // The range 0 to kPointerStyleCount - 1 keeps the style within the count of pointer
            // styles.
            in.Bounded(sec, "Style", s.pointer.style, 0, kPointerStyleCount - 1);
            in.Bounded(sec, "Size", s.pointer.size, 1, kMaxSymbolSize);
            in.Bounded(sec, "Pen.Width", s.pointer.lineWidth, 0, kMaxWidth);
            in.Int(sec, "Brush.Color", s.pointer.innerColor);
            in.Int(sec, "Pen.Color", s.pointer.lineColor);
        } else {
            in.Bounded(sec, "LinePen.Style", s.line.style, 0, kPenStyleCount - 1);
            // The series colour first: the line pen ends with its own colour.
            if (in.Has(sec, "SeriesColor")) {
                // The Has check keeps a missing SeriesColor from overwriting the line colour with
                // the old series colour. With SeriesColor=255 and no LinePen.Color, both colours
                // become 255; adding LinePen.Color=0 leaves the series at 255 and the line at 0.
                in.Int(sec, "SeriesColor", s.seriesColor);
                s.line.color = s.seriesColor;
            }
            in.Int(sec, "LinePen.Color", s.line.color);
            in.Bounded(sec, "LinePen.Width", s.line.width, 0, kMaxWidth);
        }
    }
}

}  // namespace

// The axis id is cast straight to an index with no range check, so it must be one of the five
// axes.
const char* GraphAxisSection(TGraphAxisId axis) { return kAxisSections[static_cast<std::size_t>(axis)]; }

// A missing file loads as an empty ini and is created by UpdateFile. A refused or unreadable one
// returns false before anything is written. Values are written as held, without the range checks
// that reading applies.
bool WriteGraphFormat(const std::string& path, const TGraphFormat& look, std::string* error) {
    TIniFile ini;
    if (!ini.Load(path, error)) return false;
    ini.WriteString(kTitle, "Font Name", look.title.name);
    ini.WriteInteger(kTitle, "Font Size", look.title.size);
    for (std::size_t i = 0; i < kAxisSections.size(); ++i) {
        const char* sec = kAxisSections[i];
        const TGraphAxis& ax = look.axes[i];
        ini.WriteString(sec, "Title Font Name", ax.title.name);
        ini.WriteInteger(sec, "Title Font Size", ax.title.size);
        ini.WriteInteger(sec, "Title Font Color", ax.title.color);
        ini.WriteString(sec, "Labels Font Name", ax.labels.name);
        ini.WriteInteger(sec, "Labels Font Size", ax.labels.size);
        ini.WriteInteger(sec, "Labels Font Color", ax.labels.color);
        ini.WriteInteger(sec, "TickLength", ax.tick.length);
        ini.WriteInteger(sec, "TickWidth", ax.tick.width);
        ini.WriteInteger(sec, "TickColor", ax.tick.color);
        ini.WriteInteger(sec, "TickInnerLength", ax.innerTick.length);
        ini.WriteInteger(sec, "TickInnerWidth", ax.innerTick.width);
        ini.WriteInteger(sec, "TickInnerColor", ax.innerTick.color);
        ini.WriteInteger(sec, "MinorTickCount", ax.minorTickCount);
        ini.WriteInteger(sec, "MinorTickLength", ax.minorTick.length);
        ini.WriteInteger(sec, "MinorTickWidth", ax.minorTick.width);
        ini.WriteInteger(sec, "MinorTickColor", ax.minorTick.color);
    }
    for (std::size_t i = 0; i < look.series.size(); ++i) {
        const std::string sec = SeriesSection(i);
        const TGraphSeries& s = look.series[i];
        // Keys are only replaced or added, never deleted, so a series that switches between points
        // and line keeps the other kind's old keys in its section.
        if (s.points) {
            ini.WriteInteger(sec, "Style", s.pointer.style);
            ini.WriteInteger(sec, "Size", s.pointer.size);
            ini.WriteInteger(sec, "Pen.Width", s.pointer.lineWidth);
            ini.WriteInteger(sec, "Brush.Color", s.pointer.innerColor);
            ini.WriteInteger(sec, "Pen.Color", s.pointer.lineColor);
        } else {
            ini.WriteInteger(sec, "LinePen.Style", s.line.style);
            ini.WriteInteger(sec, "SeriesColor", s.seriesColor);
            ini.WriteInteger(sec, "LinePen.Color", s.line.color);
            ini.WriteInteger(sec, "LinePen.Width", s.line.width);
        }
    }
    return ini.UpdateFile(error);
}

// A missing file is not an error here: Load gives an empty ini, ReadLook changes nothing and the
// result is true.
bool ReadGraphFormat(const std::string& path, TGraphFormat& look, std::string* error) {
    TIniFile ini;
    if (!ini.Load(path, error)) return false;
    ReadLook(ini, look);
    return true;
}

bool ReadGraphFormatText(std::string_view text, TGraphFormat& look, std::string* error) {
    TIniFile ini;
    if (!ini.LoadFromText(text, error)) return false;
    ReadLook(ini, look);
    return true;
}

// replace_extension swaps the last extension or adds one: "look.txt" and "look" both give
// "look.gft", and "a.b.c" gives "a.b.gft".
std::string WithGraphFormatExtension(const std::string& path) {
    std::filesystem::path p(path);
    p.replace_extension(".gft");
    return p.string();
}

std::string DefaultGraphFormatPath() { return ProgramFilePath("Default.gft"); }

}  // namespace curvalon
