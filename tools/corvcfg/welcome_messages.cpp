/*
 * Turns the TOML sources of a directory into the first message files of a board's areas. Each
 * source is parsed and checked message by message; a message that passes becomes a header record
 * and a text record, gathered in memory by area. The finished files go to the plan after the last
 * source, and nothing is written to disk here. A fault is added to err and the work goes on with
 * the next message or source, so a plan made with a non-empty err may lack messages.
 */
#include "tools/corvcfg/welcome_messages.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/records.h"
#include "msgbase/area_record.h"
#include "platform/charset.h"
#include "tools/corvcfg/area_source.h"
#include "tools/corvcfg/install_plan.h"

namespace fs = std::filesystem;

namespace {

std::string at(const std::string& file, const toml::node& n)
{
    return file + ":" + std::to_string(n.source().begin.line) + ": ";
}

// The areas of a conference as the plan will leave them: its planned list,
// else the list the board has.
std::vector<BOARDREC> areas_of(int conf, const std::string& msgdir, const InstallPlan& plan)
{
    const std::string path = msgdir + area_list_name(conf);
    std::vector<BOARDREC> areas;
    // A planned list wins over the one on disk, so messages can go to an area that the same plan
    // creates.
    for (const auto& f : plan.files)
        if (f.path == path) {
            // The division drops an incomplete record at the end, and the copy takes just the
            // bytes the vector has room for.
            areas.resize(f.bytes.size() / sizeof(BOARDREC));
            if (!areas.empty())
                std::memcpy(areas.data(), f.bytes.data(), areas.size() * sizeof(BOARDREC));
            return areas;
        }
    std::string e;
    if (EXIST(path))
        read_area_file(path, areas, e);
    return areas;
}

// The growing files of one area. Each message appends one header and one text, so record k of both
// belongs to the same message, and next_id counts along from 0.
struct Base {
    std::string from;  // the source that made it
    std::string headers, texts;
    std::int32_t next_id = 0;
};

}  // namespace

void plan_welcome_messages(const std::string& dir, const std::string& msgdir, InstallPlan& plan, std::string& err)
{
    std::vector<fs::path> sources;
    std::error_code ec;
    // With ec given, a directory that cannot be opened yields no entries instead of an exception,
    // and nothing is planned.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".toml")
            sources.push_back(e.path());
    // A directory is listed in no fixed order; sorting settles the order of the messages and so
    // their IDs.
    std::sort(sources.begin(), sources.end());

    std::map<std::string, Base> bases;  // by the text file's path
    for (const fs::path& p : sources) {
        const std::string file = p.string();
        std::string text;
        if (!read_whole_file(file, text)) {
            err += file + ": cannot be read\n";
            continue;
        }
        toml::table tbl;
        try {
            tbl = toml::parse(text, std::string_view(file));
        } catch (const toml::parse_error& e) {
            err += file + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description()) + "\n";
            continue;
        }
        const toml::array* messages = tbl["message"].as_array();
        if (!messages) {
            err += file + ": no [[message]] tables\n";
            continue;
        }
        for (const toml::node& node : *messages) {
            const toml::table* m = node.as_table();
            if (!m) {
                err += at(file, node) + "a message is a [[message]] table\n";
                continue;
            }
            // A max of 0 sets no limit. The length is checked after the conversion, when a
            // character is one byte, so an é counts once and not as its two bytes of UTF-8.
            auto text_of = [&](const char* key, std::size_t max, std::string& out) {
                const auto* v = m->get_as<std::string>(key);
                if (!v) {
                    err += at(file, node) + key + " is missing or not a quoted text\n";
                    return false;
                }
                if (!utf8_to_cp437(v->get(), out, false)) {
                    err += at(file, *v) + key + ": a character has no place in code page 437\n";
                    return false;
                }
                if (max && out.size() > max) {
                    err += at(file, *v) + key + " holds at most " + std::to_string(max) + " characters\n";
                    return false;
                }
                return true;
            };
            std::string area, from, to, title, body;
            const auto* conf = m->get_as<std::int64_t>("conference");
            if (!conf || conf->get() < 1 || conf->get() > max_conference) {
                err += at(file, node) + "conference must be a number from 1 to 255\n";
                continue;
            }
            // Stops at the first faulty field, so a message reports one of these at a time.
            if (!text_of("area", 25, area) || !text_of("from", 25, from) || !text_of("to", 25, to) ||
                !text_of("title", 25, title) || !text_of("text", 0, body))
                continue;
            const std::vector<BOARDREC> areas = areas_of(static_cast<int>(conf->get()), msgdir, plan);
            if (std::none_of(areas.begin(), areas.end(), [&](const BOARDREC& a) { return a.AREANAME.view() == area; })) {
                err += at(file, node) + "conference " + std::to_string(conf->get()) + " has no area named '" +
                       cp437_to_utf8(area) + "'\n";
                continue;
            }

            // The text, line by line; a line holds 80 characters.
            auto t = std::make_unique<MSGTXT>();
            std::size_t start = 0;
            int n = 0;
            bool ok = true;
            // The body "a\n\nb\n" gives the lines a, empty and b: after the last line feed start
            // equals the size, so no extra line follows.
            while (start < body.size() && ok) {
                std::size_t nl = body.find('\n', start);
                std::string line = body.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
                start = nl == std::string::npos ? body.size() : nl + 1;
                // Taken off before the length test, so a CR does not count towards the 80.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.size() > 80 || n >= MAXMESSAGESIZE) {
                    err += at(file, node) + "text: a line holds at most 80 characters, a text 201 lines\n";
                    ok = false;
                    break;
                }
                t->TEXT[n++] = line;
            }
            // Blank lines at the end are dropped, though they have counted towards the line limit
            // above.
            while (n > 0 && t->TEXT[n - 1].empty())
                --n;
            if (!ok)
                continue;
            t->NUMLINES = static_cast<std::int16_t>(n);

            const std::string name = area_file_base(area);
            const std::string txt_path = msgdir + name + "." + PADRIGHT(std::to_string(conf->get()), 3, '0');
            // The test below looks at the disk, not at the plan, so further messages for the same
            // new area still get through and follow the first.
            const std::string hdr_path = msgdir + name + ".HDR";
            // An area that has messages keeps them, whatever the sources say.
            if (EXIST(hdr_path) || EXIST(txt_path))
                continue;
            Base& b = bases[txt_path];
            // When several sources feed one area, the last of them is the one named to the plan.
            b.from = file;
            MSGHDR h{};
            h.FROM = from;
            h.SENDTO = to;
            h.TITLE = title;
            h.WHEN = NOW();
            h.ID = b.next_id++;
            b.headers.append(reinterpret_cast<const char*>(&h), sizeof h);
            // The whole record is stored however few lines it uses, so the text records all have
            // one size.
            b.texts.append(reinterpret_cast<const char*>(t.get()), sizeof(MSGTXT));
        }
    }
    for (auto& [txt_path, b] : bases) {
        // Cutting at the last dot takes off the conference suffix and gives the header path tested
        // above.
        const std::string hdr_path = txt_path.substr(0, txt_path.rfind('.')) + ".HDR";
        plan.add(txt_path, std::move(b.texts), b.from, err);
        plan.add(hdr_path, std::move(b.headers), b.from, err);
    }
}
