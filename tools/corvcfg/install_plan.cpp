/*
 * Gathers finished files in memory and then writes them to the board, refusing two sources for one
 * target path. write_plan compares what is on disk with the manifest's hashes to decide whether a
 * file may be overwritten, and updates the manifest as it goes. The manifest is read before the
 * first file is written and saved after the last, so both halves must agree on its line format.
 */
#include "tools/corvcfg/install_plan.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <map>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "tools/corvcfg/tool.h"

namespace fs = std::filesystem;

bool InstallPlan::add(std::string path, std::string bytes, const std::string& from, std::string& err)
{
    for (const auto& f : files)
        if (f.path == path) {
            // Both sources are named so the SysOp can see which two collide. The plan keeps the
            // first entry, and the caller gets false.
            err += from + " and " + f.from + " would both be installed as " + path + "\n";
            return false;
        }
    files.push_back({std::move(path), std::move(bytes), from});
    return true;
}

namespace {

// FNV-1a over the bytes: enough to tell a file the SysOp changed from the one
// the tool wrote (nobody is trying to fool it here).
std::uint64_t content_hash(std::string_view bytes)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::map<std::string, std::uint64_t> read_manifest(const std::string& path)
{
    std::map<std::string, std::uint64_t> m;
    std::string text;
    // A manifest that cannot be read counts as empty: with Replace::Untouched, a file on disk that
    // differs from the plan is then kept.
    if (path.empty() || !read_whole_file(path, text))
        return m;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        // Only the first space splits the line, so a path may contain spaces. The hash fills
        // columns 0 to 15, the space is column 16 and the path starts at 17; a line of another
        // shape is skipped.
        std::size_t sp = line.find(' ');
        if (sp == 16)
            m[line.substr(17)] = std::strtoull(line.substr(0, 16).c_str(), nullptr, 16);
    }
    return m;
}

bool write_manifest(const std::string& path, const std::map<std::string, std::uint64_t>& m)
{
    std::string text;
    for (const auto& [file, hash] : m) {
        char buf[20];
        std::snprintf(buf, sizeof buf, "%016llx ", static_cast<unsigned long long>(hash));
        text += buf + file + "\n";
    }
    return write_file_replacing(path, text.data(), text.size());
}

}  // namespace

void print_warnings(const InstallPlan& plan)
{
    for (const auto& w : plan.warnings)
        std::fprintf(stderr, "corvcfg: warning: %s\n", w.c_str());
}

std::string manifest_path(const CONFIGREC& c) { return with_slash(host_path(c.DATADIR.view())) + "installed.lst"; }

bool write_plan(const InstallPlan& plan, std::string& err, Replace replace, const std::string& manifest,
                std::vector<std::string>* kept, bool record_installed)
{
    std::map<std::string, std::uint64_t> installed = read_manifest(manifest);
    for (const auto& f : plan.files) {
        if (replace == Replace::Untouched) {
            std::string there;
            // A file already equal to the plan falls through and is written again, which also gets
            // it recorded if the manifest did not list it.
            if (read_whole_file(f.path, there) && there != f.bytes) {
                auto it = installed.find(f.path);
                if (it == installed.end() || it->second != content_hash(there)) {
                    // The SysOp's own version (changed, or there before the
                    // tool kept a record): it stays.
                    if (kept)
                        kept->push_back(f.path);
                    continue;
                }
            }
        }
        std::error_code ec;
        fs::create_directories(fs::path(f.path).parent_path(), ec);
        if (!write_file_replacing(f.path, f.bytes.data(), f.bytes.size())) {
            err += "cannot write " + f.path + "\n";
            return false;
        }
        if (record_installed)
            installed[f.path] = content_hash(f.bytes);
        else
            installed.erase(f.path);  // compiled by the SysOp: his from now on
    }
    if (!manifest.empty() && !write_manifest(manifest, installed)) {
        err += "cannot write " + manifest + "\n";
        return false;
    }
    return true;
}

std::string plan_summary(const InstallPlan& p)
{
    // Just 1 takes the singular: 0 gives "0 menus", 1 gives "1 menu".
    auto n = [](int k, const char* one, const char* many) { return std::to_string(k) + " " + (k == 1 ? one : many); };
    return n(p.menus, "menu", "menus") + ", " + n(p.screens, "screen", "screens") + ", " +
           n(p.bars, "lightbar file", "lightbar files") + ", " + n(p.includes, "include file", "include files") + ", " +
           n(p.areas, "area list", "area lists");
}

