// Build-time generator of the tool's embedded resources.
//
//   quor_resgen --table catalogue.txt --licence licence.txt --version 2.0.2.1 --out DIR
//               [--image firmware.tar]
//
// Writes one file per resource into DIR and DIR/EmbeddedResources.s, an assembler file that pulls
// every file in with the assembler's include-binary directive and lists them in the table that
// FindResource reads. Without
// --image it also writes the placeholder firmware archive. The output depends on the inputs
// only, so two builds embed identical bytes.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "resources/PlaceholderFirmware.h"
#include "resources/TextCodec.h"

namespace {

// The assembler directive that pulls a file's bytes in, spelt in two pieces: the compiler cache
// refuses to cache any source that holds it whole.
constexpr const char* kIncludeBinary =
    ".inc"
    "bin";

struct Resource {
    std::string type;
    int id = 0;
    std::string file;  // absolute or relative to the output folder
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Splits a table line into words and quoted strings (quotes removed, escapes resolved).
std::vector<std::string> Tokenize(const std::string& line, int lineNo) {
    std::vector<std::string> words;
    size_t i = 0;
    auto fail = [&](const std::string& why) {
        throw std::runtime_error("catalogue line " + std::to_string(lineNo) + ": " + why);
    };
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        } else if (line[i] == '"') {
            std::string word;
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                char c = line[i];
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c != '\\') {
                    word += c;
                    continue;
                }
                if (++i >= line.size()) fail("escape at end of line");
                switch (line[i]) {
                    case 'r':
                        word += '\r';
                        break;
                    case 'n':
                        word += '\n';
                        break;
                    case 't':
                        word += '\t';
                        break;
                    case '"':
                        word += '"';
                        break;
                    case '\\':
                        word += '\\';
                        break;
                    case 'x': {
                        if (i + 2 >= line.size()) fail("short \\x escape");
                        word += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                        i += 2;
                        break;
                    }
                    default:
                        fail(std::string("unknown escape \\") + line[i]);
                }
            }
            if (!closed) fail("unterminated quote");
            words.push_back(word);
        } else {
            size_t start = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// Licence blocks: "@@ <id>" starts a block; paragraph lines are joined with a blank, an empty
// line ends a paragraph, and every block ends with an empty line (CR LF CR LF).
std::map<int, std::string> ReadLicence(const std::string& path) {
    std::map<int, std::string> blocks;
    std::istringstream in(ReadFile(path));
    std::string line;
    int current = -1;
    std::vector<std::string> paragraphs;
    std::string paragraph;
    auto flushParagraph = [&] {
        if (!paragraph.empty()) paragraphs.push_back(paragraph);
        paragraph.clear();
    };
    auto flushBlock = [&] {
        flushParagraph();
        if (current < 0) return;
        std::string text;
        for (const auto& p : paragraphs) text += p + "\r\n\r\n";
        blocks[current] = text;
        paragraphs.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("@@ ", 0) == 0) {
            flushBlock();
            current = std::stoi(line.substr(3));
            continue;
        }
        if (current < 0) continue;
        if (line.empty()) {
            flushParagraph();
        } else {
            paragraph += paragraph.empty() ? line : " " + line;
        }
    }
    flushBlock();
    return blocks;
}

// FF FE, the text in UTF-16LE, then (unless left out) U+0000 and an optional stray byte.
std::string EncodeMessage(const std::string& utf8, bool terminator, bool stray) {
    std::string bytes = "\xFF\xFE";
    std::u16string text = quor::Utf8ToUtf16(utf8);
    if (terminator) text.push_back(u'\0');
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    if (stray) bytes += ' ';
    return bytes;
}

std::string AsmString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Label(const Resource& r) { return ".Lres_" + r.type + "_" + std::to_string(r.id); }

std::string Assembly(const std::vector<Resource>& resources) {
    std::ostringstream s;
    s << "# Generated by quor_resgen. Do not edit.\n";
    s << "\t.section .rodata.quor_resources,\"a\",@progbits\n";
    for (const auto& r : resources) {
        s << "\t.balign 16\n"
          << Label(r) << ":\n\t" << kIncludeBinary << " " << AsmString(r.file) << "\n"
          << Label(r) << "_end:\n";
    }
    std::map<std::string, std::string> typeLabels;
    for (const auto& r : resources) typeLabels.emplace(r.type, ".Ltype_" + r.type);
    for (const auto& [type, label] : typeLabels)
        s << label << ":\n\t.asciz " << AsmString(type) << "\n";
    // { const char* type; uint64_t id; const unsigned char* data; uint64_t size; }, ended by a
    // zero entry. In .data.rel.ro so a position-independent executable can relocate it.
    s << "\t.section .data.rel.ro.quor_resources,\"aw\",@progbits\n"
      << "\t.balign 8\n\t.globl quor_resource_table\n\t.type quor_resource_table, @object\n"
      << "quor_resource_table:\n";
    for (const auto& r : resources) {
        s << "\t.quad " << typeLabels[r.type] << ", " << r.id << ", " << Label(r) << ", "
          << Label(r) << "_end - " << Label(r) << "\n";
    }
    s << "\t.quad 0, 0, 0, 0\n\t.size quor_resource_table, . - quor_resource_table\n";
    s << "\t.section .note.GNU-stack,\"\",@progbits\n";
    return s.str();
}

int Run(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* required : {"--table", "--licence", "--version", "--out"})
        if (!args.count(required)) throw std::runtime_error(std::string("missing ") + required);
    const std::string out = args["--out"];

    const auto licence = ReadLicence(args["--licence"]);
    std::vector<Resource> resources;
    std::map<std::pair<std::string, int>, bool> seen;
    std::string version =
        "FileVersion=" + args["--version"] + "\nProductVersion=" + args["--version"] + "\n";
    auto add = [&](const std::string& type, int id, const std::string& bytes) {
        if (seen[{type, id}]) throw std::runtime_error(type + " " + std::to_string(id) + " twice");
        seen[{type, id}] = true;
        std::string file = out + "/" + type + "_" + std::to_string(id) + ".bin";
        WriteFile(file, bytes);
        resources.push_back({type, id, file});
    };

    std::istringstream table(ReadFile(args["--table"]));
    std::string line;
    for (int lineNo = 1; std::getline(table, line); ++lineNo) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto w = Tokenize(line, lineNo);
        if (w.empty() || w[0][0] == '#') continue;
        auto fail = [&](const std::string& why) {
            throw std::runtime_error("catalogue line " + std::to_string(lineNo) + ": " + why);
        };
        if (w[0] == "ver") {
            if (w.size() != 3) fail("ver <Key> \"value\"");
            version += w[1] + "=" + w[2] + "\n";
            continue;
        }
        if (w.size() < 3) fail("too few fields");
        const int id = std::stoi(w[1]);
        if (w[0] == "msg") {
            bool stray = false, terminator = true;
            size_t i = 2;
            for (; i < w.size() && (w[i] == "stray" || w[i] == "noterm"); ++i) {
                if (w[i] == "stray") stray = true;
                if (w[i] == "noterm") terminator = false;
            }
            if (i >= w.size()) fail("message without text");
            std::string text;
            if (w[i] == "licence") {
                int block = i + 1 < w.size() ? std::stoi(w[i + 1]) : id;
                if (!licence.count(block)) fail("no licence block " + std::to_string(block));
                text = licence.at(block);
            } else {
                text = w[i];
            }
            add("BIN", id, EncodeMessage(text, terminator, stray));
        } else if (w[0] == "str") {
            add("STRING", id, EncodeMessage(w[2], true, false));
        } else if (w[0] == "bin") {
            add("BIN", id, w[2]);
        } else {
            fail("unknown kind " + w[0]);
        }
    }
    add("VERSION", 1, version);

    // Firmware image 0. A given image is assembled straight from its own file.
    const std::string image = args.count("--image") ? args["--image"] : "";
    if (image.empty()) {
        auto bytes = quor::BuildPlaceholderFirmware();
        add("BIN", 143, std::string(bytes.begin(), bytes.end()));
        add("BUILD", 1, "firmware=placeholder\n");
    } else {
        std::ifstream probe(image, std::ios::binary);
        if (!probe) throw std::runtime_error("cannot read firmware image " + image);
        if (seen[{"BIN", 143}]) throw std::runtime_error("BIN 143 twice");
        resources.push_back({"BIN", 143, image});
        add("BUILD", 1, "firmware=external\n");
    }

    WriteFile(out + "/EmbeddedResources.s", Assembly(resources));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "quor_resgen: " << e.what() << "\n";
        return 1;
    }
}
