// kvapack: packs a folder into a KVA archive that the Korvo library reads.
#include "tools/kvapack/kva_writer.h"

#include "core/streams/kva_archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------
static const char kUsage[] =
    "usage: kvapack [-v VERSION] [-m stored|packed|auto] [-c CODEPAGE] FOLDER OUTPUT.KVA\n"
    "Packs the files and sub-folders of FOLDER (not FOLDER itself) into a KVA archive\n"
    "scrambled with the Korvo library's own key.\n"
    "  -v VERSION   archive version 1 to 5 (default 5; version 1 cannot pack)\n"
    "  -m MODE      stored: members as they are; packed: every non-empty member LZ-packed;\n"
    "               auto (default): packed only when that makes the member smaller\n"
    "  -c CODEPAGE  code page of the names, written from version 4 (default 932)\n"
    "Name the archive after the folder (img.KVA beside img) so that paths through\n"
    "that folder are read from it. The names inside FOLDER must be ASCII and differ in\n"
    "more than the case of their letters, and the path of each file inside the archive\n"
    "short enough for the library to find (else nothing is written and it ends with 1).\n";

// Unix seconds to a Windows FILETIME (100 ns units since 1601).
static Korvo::KvaFileTime UnixToFileTime(time_t seconds)
{
    uint64_t t = ((uint64_t)seconds + 11644473600ull) * 10000000ull;
    return {(uint32_t)t, (uint32_t)(t >> 32)};
}

static void FillTimes(KvaPackItem &item, const fs::path &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    item.creationTime = UnixToFileTime(st.st_mtime);
    item.lastAccessTime = UnixToFileTime(st.st_atime);
    item.lastWriteTime = UnixToFileTime(st.st_mtime);
}

static std::string UpperCasedAscii(std::string name)
{
    for (char &c : name) {
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    }
    return name;
}

// Why the library could never find a member of this name, or "" when it can. It
// looks a member up by the program's cp932 path (a backslash or a slash between
// folders), with ASCII letters in either case; the name is stored as the host's
// file system gives it, and a UTF-8 name is not what the program's cp932 path holds.
// Files and folders are looked up apart, so only names of one kind collide.
static std::string UnreachableReason(const std::string &key, const std::string &name,
                                     const std::map<std::string, std::string> &earlier)
{
    for (unsigned char c : name) {
        if (c >= 0x80) return "is not an ASCII name: a program's cp932 path does not hold its bytes";
    }
    if (name.find('\\') != std::string::npos) return "holds a '\\', which the library reads as a folder separator";
    auto same = earlier.find(key);
    if (same != earlier.end()) return "differs from " + same->second + " only in the case of its letters";
    return "";
}

// The longest path inside the archive (its folders and name, joined by '\') of a
// member the library can find. It finds a member by its full path (drive, folders,
// the archive's folder, the path inside), built in kKvaPathCapacity bytes: even
// an archive at the root of a drive ("C:\img.KVA") leaves only this much.
static size_t LongestFindablePath(const std::string &archiveStem)
{
    const size_t shortestPlace = std::strlen("C:\\") + archiveStem.size() + 1;
    return Korvo::kKvaPathCapacity - 1 - shortestPlace;
}

// Read the folder (whose path inside the archive is inner, "" for the root) into
// the item; the members the library could not find go to unreachable, one line each.
static void ReadFolder(KvaPackItem &folder, const fs::path &path, const std::string &inner, size_t longest,
                       std::vector<std::string> &unreachable)
{
    std::vector<fs::path> children;
    for (const fs::directory_entry &e : fs::directory_iterator(path)) children.push_back(e.path());
    std::sort(children.begin(), children.end());
    std::map<std::string, std::string> names; // kind and upper-cased name → as written
    for (const fs::path &child : children) {
        KvaPackItem item;
        item.name = child.filename().string();
        std::string key = (fs::is_directory(child) ? "/" : "") + UpperCasedAscii(item.name);
        std::string reason = UnreachableReason(key, item.name, names);
        if (!reason.empty()) unreachable.push_back(child.string() + " " + reason);
        names.emplace(key, item.name);
        FillTimes(item, child);
        const std::string itemInner = inner.empty() ? item.name : inner + "\\" + item.name;
        if (fs::is_directory(child)) {
            item.folder = true;
            ReadFolder(item, child, itemInner, longest, unreachable);
        } else {
            if (itemInner.size() > longest) {
                unreachable.push_back(child.string() + " has a path of " + std::to_string(itemInner.size()) +
                                      " bytes inside the archive: the library finds none longer than " +
                                      std::to_string(longest));
            }
            std::ifstream in(child, std::ios::binary);
            if (!in) throw std::runtime_error("cannot read " + child.string());
            item.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        folder.children.push_back(std::move(item));
    }
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
// Parse the options, read the folder, write the archive.
int main(int argc, char **argv)
{
    KvaPackOptions options;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((arg == "-v" || arg == "-m" || arg == "-c") && i + 1 < argc) {
            std::string value = argv[++i];
            if (arg == "-v") options.version = std::atoi(value.c_str());
            if (arg == "-c") options.codePage = (uint32_t)std::strtoul(value.c_str(), nullptr, 10);
            if (arg == "-m") {
                if (value == "stored") options.packing = KvaPacking::Stored;
                else if (value == "packed") options.packing = KvaPacking::Packed;
                else if (value == "auto") options.packing = KvaPacking::Auto;
                else {
                    std::fprintf(stderr, "kvapack: unknown mode %s\n%s", value.c_str(), kUsage);
                    return 2;
                }
            }
            continue;
        }
        if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "kvapack: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        operands.push_back(arg);
    }
    if (operands.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        if (!fs::is_directory(operands[0])) throw std::runtime_error(operands[0] + " is not a folder");
        KvaPackItem root;
        root.folder = true;
        FillTimes(root, operands[0]);
        std::vector<std::string> unreachable;
        ReadFolder(root, operands[0], "", LongestFindablePath(fs::path(operands[1]).stem().string()), unreachable);
        if (!unreachable.empty()) {
            std::fputs("kvapack: the library could not find these members in the archive; rename them "
                       "(ASCII names that differ in more than the case of their letters) or shorten "
                       "their paths:\n",
                       stderr);
            for (const std::string &line : unreachable) std::fprintf(stderr, "  %s\n", line.c_str());
            std::fprintf(stderr, "kvapack: %s not written\n", operands[1].c_str());
            return 1;
        }
        std::vector<uint8_t> image = BuildKvaArchiveImage(root, options);
        std::ofstream out(operands[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(image.data()), (std::streamsize)image.size());
        if (!out) throw std::runtime_error("cannot write " + operands[1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kvapack: %s\n", e.what());
        return 1;
    }
    return 0;
}
