// The parts of an .xlsx archive read with caps on their unpacked size, and parts as document trees.
#include "data/XlsxParts.h"

#include <algorithm>
#include <cstring>

namespace curvalon::xlsx_detail {

PartResult readPart(Zip& zp, const std::string& name, std::string& out) {
    const zip_int64_t idx = zip_name_locate(zp.z, name.c_str(), 0);
    if (idx < 0) return PartResult::Missing;
    zip_stat_t sb;
    zip_stat_init(&sb);
    if (zip_stat_index(zp.z, static_cast<zip_uint64_t>(idx), 0, &sb) != 0) return PartResult::Broken;
    if ((sb.valid & ZIP_STAT_SIZE) && (sb.size > kMaxXmlPartBytes || zp.unpacked + sb.size > kMaxWorkbookBytes))
        return PartResult::TooLarge;
    zip_file_t* f = zip_fopen_index(zp.z, static_cast<zip_uint64_t>(idx), 0);
    if (!f) return PartResult::Broken;
    out.clear();
    // The recorded size may lie: stop at the cap whatever it says.
    char buf[65536];
    PartResult r = PartResult::Ok;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            r = PartResult::Broken;
            break;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > kMaxXmlPartBytes ||
            zp.unpacked + out.size() + static_cast<std::uint64_t>(n) > kMaxWorkbookBytes) {
            r = PartResult::TooLarge;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    zip_fclose(f);
    zp.unpacked += out.size();
    return r;
}

const char* partMessage(PartResult r) { return r == PartResult::TooLarge ? st::kWorkbookTooLarge : st::kNotWorkbook; }

// Nodes a document tree of the bytes may need at most: one per element, one per text between
// tags, one per attribute.
std::uint64_t treeNodesBound(std::string_view bytes) {
    std::uint64_t nodes = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '<' && (i + 1 == bytes.size() || bytes[i + 1] != '/')) nodes += 2;
        else if (bytes[i] == '=') ++nodes;
    }
    return nodes;
}

// A part as a document tree, for the writer, which edits parts in place. A tree costs some 60
// bytes a node, so a part small on disk but made of millions of tiny elements is refused
// before it is built.
bool loadXml(Zip& zp, const std::string& name, pugi::xml_document& doc, std::string* error, bool optional) {
    std::string bytes;
    const PartResult r = readPart(zp, name, bytes);
    if (r == PartResult::Missing && optional) return true;
    if (r != PartResult::Ok) {
        if (error) *error = partMessage(r);
        return false;
    }
    if (treeNodesBound(bytes) > kMaxTreeNodes) {
        if (error) *error = st::kWorkbookTooComplex;
        return false;
    }
    if (!doc.load_buffer(bytes.data(), bytes.size(), kParse)) {
        if (error) *error = st::kNotWorkbook;
        return false;
    }
    return true;
}

// Local name of an element ("x:sheet" -> "sheet").
std::string_view local(const pugi::xml_node& n) {
    std::string_view s = n.name();
    const auto p = s.find(':');
    return p == std::string_view::npos ? s : s.substr(p + 1);
}
pugi::xml_node child(const pugi::xml_node& n, std::string_view name) {
    for (auto c : n.children())
        if (local(c) == name) return c;
    return {};
}

// A part name relative to the folder of another part.
std::string resolve(const std::string& base, std::string target) {
    if (!target.empty() && target.front() == '/') return target.substr(1);
    std::string dir = base.substr(0, base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1);
    std::vector<std::string> parts;
    std::string all = dir + target, seg;
    for (std::size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == '/') {
            if (seg == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!seg.empty() && seg != ".") {
                parts.push_back(seg);
            }
            seg.clear();
        } else {
            seg += all[i];
        }
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}
std::string relsOf(const std::string& part) {
    const auto p = part.rfind('/');
    return p == std::string::npos ? "_rels/" + part + ".rels"
                                  : part.substr(0, p) + "/_rels/" + part.substr(p + 1) + ".rels";
}

}  // namespace curvalon::xlsx_detail
