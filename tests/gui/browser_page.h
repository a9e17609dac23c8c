/*
 * Finds Chromium on PATH, writes the embedded fonts and a generated page into a temporary folder,
 * runs Chromium headless with --dump-dom, and parses the text the page's script leaves in its pre
 * element. browser_page builds the page, run_and_capture runs the command, and browser_boxes ties
 * them together. It returns an empty map when the output holds no finished block.
 */
#pragma once
// Lays HTML trees out in headless Chromium with the embedded font files and reads back every
// border box (elements marked data-k="key") relative to its tree's root element.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/geometry.h"
#include "test_support/temp_dir.h"

namespace tindrale::gui::test {

inline std::optional<std::filesystem::path> find_chromium() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    // PATH is split on ':' only. The first directory that holds either name as a regular file
    // wins.
    while (std::getline(dirs, dir, ':')) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            std::filesystem::path p = std::filesystem::path(dir) / name;
            // The error_code overload makes an unreadable entry count as no match instead of
            // throwing.
            std::error_code ec;
            if (std::filesystem::is_regular_file(p, ec)) return p;
        }
    }
    return std::nullopt;
}

inline std::string run_and_capture(const std::string& command) {
    std::string out;
    // The command goes through the shell. If it cannot start, the result is an empty string, which
    // browser_boxes reads as no measurements.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // All output is read before pclose, and the exit status is ignored.
    pclose(pipe);
    return out;
}

// The page: @font-face rules for the embedded files, each tree in a case box, and a script that
// writes the boxes once every face has loaded. The body's text is DM Sans 14/18 px, as the
// framework's default text.
inline std::string browser_page(const std::vector<std::string>& trees) {
    std::string out = "<!doctype html><html><head><meta charset=\"utf-8\"><style>";
    for (const auto& f : backends::embedded_fonts()) {
        const std::string_view file = f.file_name;
        const bool mono = file.starts_with("JetBrains");
        // The weight comes from the file name. Medium and SemiBold are tested before Bold because
        // "SemiBold" also contains "Bold".
        const int weight = file.find("Medium") != std::string_view::npos     ? 500
                           : file.find("SemiBold") != std::string_view::npos ? 600
                           : file.find("Bold") != std::string_view::npos     ? 700
                                                                             : 400;
        // src is a bare file name, resolved relative to page.html, so the font files must sit
        // beside the page.
        out += fmt::format("@font-face{{font-family:'{}';font-weight:{};src:url({});}}",
                           mono ? "JetBrains Mono" : "DM Sans", weight, file);
    }
    // box-sizing:border-box makes a div's width and height include its padding and border, as the
    // trees' sizes are given.
    out += "body{margin:0;font-family:'DM Sans';font-size:14px;line-height:18px;}.case{margin-bottom:40px;}"
           "div{box-sizing:border-box;}</style></head><body>";
    for (std::size_t i = 0; i < trees.size(); ++i) {
        out += fmt::format("<div class=\"case\" id=\"case{}\">{}</div>", i, trees[i]);
    }
    // After all eight family and weight loads finish, the script writes a "case N" line per case.
    // It follows each with one "key x y width height" line per data-k element, offset from the
    // case's first element, and ends with "end".
    out +=
        "<pre id=\"out\"></pre><script>"
        "const loads=[];for(const fam of ['DM Sans','JetBrains Mono'])for(const w of [400,500,600,700])"
        "loads.push(document.fonts.load(w+' 16px \\''+fam+'\\''));"
        "Promise.all(loads).then(()=>{let o='';"
        "for(const c of document.querySelectorAll('.case')){const root=c.firstElementChild.getBoundingClientRect();"
        "o+='case '+c.id.substring(4)+'\\n';"
        "for(const e of c.querySelectorAll('[data-k]')){const r=e.getBoundingClientRect();"
        "o+=e.dataset.k+' '+(r.x-root.x)+' '+(r.y-root.y)+' '+r.width+' '+r.height+'\\n';}}"
        "document.getElementById('out').textContent=o+'end\\n';});"
        "</script></body></html>";
    return out;
}

using BrowserBoxes = std::map<int, std::map<std::string, Rect>>;

// Boxes per tree index; empty when Chromium gave no measurements.
inline BrowserBoxes browser_boxes(const std::filesystem::path& chromium, const test_support::TempDir& dir,
                                  const std::vector<std::string>& trees) {
    for (const auto& f : backends::embedded_fonts()) {
        std::ofstream file(dir.path() / std::string(f.file_name), std::ios::binary);
        file.write(reinterpret_cast<const char*>(f.data.data()), static_cast<std::streamsize>(f.data.size()));
    }
    {
        std::ofstream f(dir.path() / "page.html");
        f << browser_page(trees);
    }
    // --virtual-time-budget gives the font loads and promise time to finish before --dump-dom
    // prints the DOM.
    const std::string command = fmt::format(
        "'{}' --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync --virtual-time-budget=10000 --user-data-dir='{}' --dump-dom "
        "'file://{}' 2>/dev/null",
        chromium.string(), (dir.path() / "profile").string(), (dir.path() / "page.html").string());
    const std::string dom = run_and_capture(command);
    BrowserBoxes boxes;
    const auto start = dom.find("<pre id=\"out\">");
    // The search for "end\n" starts at the pre tag, so an earlier match elsewhere in the page
    // cannot be taken.
    const auto end = dom.find("end\n", start == std::string::npos ? 0 : start);
    if (start == std::string::npos || end == std::string::npos) return boxes;
    // 14 is the length of "<pre id=\"out\">", so parsing starts at the first "case" line.
    std::istringstream lines(dom.substr(start + 14, end - start - 14));
    std::string line;
    int current = -1;
    while (std::getline(lines, line)) {
        std::istringstream ls(line);
        std::string k;
        ls >> k;
        if (k == "case") {
            ls >> current;
            // Creates the entry even when a case has no data-k element, so every case counts
            // toward the size the tests compare.
            boxes[current];
            continue;
        }
        Rect r;
        ls >> r.x >> r.y >> r.width >> r.height;
        boxes[current][k] = r;
    }
    return boxes;
}

}  // namespace tindrale::gui::test
