// Package relationships: the _rels parts of an OPC package and the part names their targets
// resolve to.

#include "office/document/internal.h"

#include <algorithm>
#include <cstring>

namespace tabvance::office::detail {

namespace {

// Turns each %hh escape into its byte, so "a%20b" becomes "a b"; a '%' not followed by two hex
// digits is kept as it stands.
std::string percentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The name after its first colon, so any prefix is ignored: "r:Relationship" gives "Relationship".
std::string_view localName(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

} // namespace

// Empty for an empty target or one holding "://". Drops any '#' fragment, makes backslashes
// slashes, then takes a leading '/' from the package root and anything else from the source part's
// folder. Segments are normalised: "." and empty ones drop, ".." removes the one before (none at
// the root). Example: "word/document.xml" with "../media/a%20b.png" gives "word/../media/a b.png",
// then "media/a b.png".
std::string resolveTarget(const std::string& sourcePart, const std::string& target) {
    if (target.empty() || target.find("://") != std::string::npos)
        return {};
    std::string t = percentDecode(target);
    if (const auto hash = t.find('#'); hash != std::string::npos)
        t.erase(hash);
    std::replace(t.begin(), t.end(), '\\', '/');
    std::string combined;
    if (!t.empty() && t.front() == '/') {
        combined = t.substr(1);
    } else {
        const auto slash = sourcePart.rfind('/');
        combined = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + t;
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The <= lets the last segment, even an empty one after a trailing slash, be looked at.
    while (start <= combined.size()) {
        auto end = combined.find('/', start);
        if (end == std::string::npos)
            end = combined.size();
        const std::string seg = combined.substr(start, end - start);
        if (seg == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty())
            out += '/';
        out += s;
    }
    return out;
}

// The rels part sits in a _rels folder beside the source: "word/document.xml" reads
// "word/_rels/document.xml.rels", and the empty name reads the package's "_rels/.rels". Without
// that part the list is empty.
std::vector<Relationship> readRelationships(Package& pkg, const std::string& sourcePart) {
    std::string relsName;
    const auto slash = sourcePart.rfind('/');
    if (sourcePart.empty())
        relsName = "_rels/.rels";
    else if (slash == std::string::npos)
        relsName = "_rels/" + sourcePart + ".rels";
    else
        relsName = sourcePart.substr(0, slash + 1) + "_rels/" + sourcePart.substr(slash + 1) + ".rels";
    std::vector<Relationship> rels;
    if (!pkg.has(relsName))
        return rels;
    const auto xml = parsePart(pkg, relsName, Whitespace::KeepSingle);
    for (pugi::xml_node n = xml->root().first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || localName(n.name()) != "Relationship")
            continue;
        Relationship r;
        r.id = n.attribute("Id").value();
        std::string type = n.attribute("Type").value();
        const auto cut = type.rfind('/');
        // Only the last segment of the Type URI is kept.
        r.type = cut == std::string::npos ? type : type.substr(cut + 1);
        r.external = std::string_view(n.attribute("TargetMode").value()) == "External";
        // External targets are kept verbatim; internal ones become part names.
        r.target = r.external ? std::string(n.attribute("Target").value())
                              : resolveTarget(sourcePart, n.attribute("Target").value());
        rels.push_back(std::move(r));
    }
    return rels;
}

} // namespace tabvance::office::detail
