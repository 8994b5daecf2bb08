// DXF files for tests, written from inline text: group pairs one per
// string as "code value", and sections around them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The pairs joined into DXF lines ended by LF: "10 2.5" becomes "10\n2.5\n".
inline std::string pairs(std::initializer_list<const char*> lines) {
    std::string out;
    for (std::string_view line : lines) {
        const auto space = line.find(' ');
        out.append(line.substr(0, space)).append("\n").append(line.substr(space + 1)).append("\n");
    }
    return out;
}

// A section of that name around body.
inline std::string section(const char* name, const std::string& body) {
    return pairs({"0 SECTION"}) + "2\n" + name + "\n" + body + pairs({"0 ENDSEC"});
}
