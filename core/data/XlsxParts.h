#pragma once
// Inside the .xlsx reader and writer: the archive with its caps, the streaming of XML parts and
// the workbook's structure, shared by the reading and the writing units.
#include <expat.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "data/ExcelFile.h"
#include "data/SeriesTexts.h"

namespace curvalon::xlsx_detail {

namespace st = series_text;

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kWorksheetType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kWorksheetContent = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr unsigned kParse = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;
constexpr long long kMaxRows = 1048576, kMaxCols = 16384;
// What the XML parser itself may hold while a part streams through it (its buffers, the names
// of elements and attributes it has met, the open elements); a workbook needs a small part of it.
constexpr std::size_t kMaxParserBytes = std::size_t{64} << 20;
// Sheets a workbook may list, and nodes of a part the writer holds as a tree.
constexpr std::size_t kMaxSheets = 65536;
constexpr std::uint64_t kMaxTreeNodes = 16'000'000;
// Texts of one sheet's cells together: shared strings are stored once but may be used by any
// number of cells.
constexpr std::uint64_t kMaxSheetTextBytes = kMaxXmlPartBytes;

// ---- Zip access with caps ---------------------------------------------------------------------------

struct Zip {
    zip_t* z = nullptr;
    std::uint64_t unpacked = 0;  // bytes unpacked so far, all parts together
    ~Zip() {
        if (z) zip_discard(z);
    }
};

enum class PartResult { Ok, Missing, TooLarge, Broken };

const char* partMessage(PartResult r);
PartResult readPart(Zip& zp, const std::string& name, std::string& out);
// A part as a document tree, for the writer, which edits parts in place. A tree costs some 60
// bytes a node, so a part small on disk but made of millions of tiny elements is refused
// before it is built.
bool loadXml(Zip& zp, const std::string& name, pugi::xml_document& doc, std::string* error,
             bool optional = false);
// Local name of an element ("x:sheet" -> "sheet").
std::string_view local(const pugi::xml_node& n);
pugi::xml_node child(const pugi::xml_node& n, std::string_view name);
// A part name relative to the folder of another part.
std::string resolve(const std::string& base, std::string target);
std::string relsOf(const std::string& part);

std::string_view localName(std::string_view s);
// An attribute of a start tag by its name as written, or by its local name (relationship ids
// carry a prefix chosen by the writer); nullptr when absent.
const char* attrOf(const XML_Char** atts, std::string_view name);
const char* attrLocalOf(const XML_Char** atts, std::string_view name);
// An integer the way attribute and element values have always been read here: leading blanks,
// a sign, decimal or 0x hexadecimal digits up to the first other character (0 when there are
// none), saturated at the range of long long.
long long valueLlong(std::string_view s);

// A reader of one part: it sees start tags, end tags and text as they stream past, keeps what
// it needs and nothing else, so millions of elements it does not look at cost time only.
class XmlScan {
public:
    virtual ~XmlScan() = default;
    // depth is 1 for the root element; names are local ("x:sheet" -> "sheet").
    virtual void start(int depth, std::string_view name, const XML_Char** atts) = 0;
    virtual void end(int /*depth*/, std::string_view /*name*/) {}
    // Text directly inside the element at depth, possibly in several pieces.
    virtual void text(int /*depth*/, std::string_view /*s*/) {}

    // Ends the scan: the part cannot be read, for the reason given.
    void stop(const char* message) {
        if (!failure) failure = message;
        XML_StopParser(parser, XML_FALSE);
    }

    XML_Parser parser = nullptr;
    const char* failure = nullptr;
    int depth = 0;
};

// Streams part `name` through the scan as it unpacks, within the caps on unpacked sizes.
bool scanPart(Zip& zp, const std::string& name, XmlScan& scan, std::string* error,
              bool optional = false);

// Text of a string item (si, or is of a cell) as it streams past: its t elements, and the
// first t of each run; phonetic runs left out. Feed it the events below the item, with depth
// relative to the item (1 for its children).
class ItemText {
public:
    std::string text;
    bool keep = true;  // false: only the structure is followed, the text is not needed

    void reset() {
        text.clear();
        inT = false;
        runHadT = false;
    }
    void start(int d, std::string_view name) {
        if (d == 1) {
            inT = name == "t";
            runHadT = false;
            inRun = name == "r";
        } else if (d == 2 && inRun && name == "t" && !runHadT) {
            inT = true;
            runHadT = true;
        }
    }
    void end(int d) {
        if (d <= 2) inT = false;
        if (d == 1) inRun = false;
    }
    void add(int d, std::string_view s) {
        if (inT && keep && (d == 1 || (d == 2 && inRun))) text += s;
    }

private:
    bool inT = false, inRun = false, runHadT = false;
};

struct SheetEntry {
    std::string name, part, rid;
};

struct Book {
    Zip zip;
    std::string workbookPart = "xl/workbook.xml";
    std::string sstPart;               // the shared strings, by relationship or by the usual name
    std::vector<SheetEntry> sheets;    // worksheets only
    bool date1904 = false;
};

bool openBook(Book& b, const std::string& path, int flags, std::string* error);
// "BC12" -> column 54, row 12 (1-based); false when it is not a cell reference in range.
bool parseRef(std::string_view ref, long long& col, long long& row);
std::string colName(long long c);
std::string cellRef(long long c, long long r);
bool isDateFormatCode(std::string_view code);
bool isDateFormatId(long long id);

}  // namespace curvalon::xlsx_detail
