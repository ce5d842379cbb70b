/*
 * Runs the poppler tools as child processes and parses what they print. Output collects a child's
 * standard output through a pipe; PdfWords turns the bounding-box HTML into words in millimetres,
 * PdfPages picks out the page count, and FindWords filters a list already read. A tool that cannot
 * be started yields empty text, hence no words or a count of -1.
 */
#include "platform/testing/PdfText.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

namespace plat::test {

namespace {

// The program's standard output; run without a shell, so the path is one
// argument whatever it holds.
std::string Output(const std::vector<std::string>& argv)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    // While the parent keeps a write end open, read would never see the end of the output.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reading comes before waitpid, as a child facing a full pipe would otherwise never finish.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return out;
}

} // namespace

std::vector<PdfWord> PdfWords(const std::string& pdf)
{
    const std::string html = Output({"pdftotext", "-bbox", pdf, "-"});
    static const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    // PDF points are 1/72 inch: 612 points give 215.9 mm.
    const double mm = 25.4 / 72.0;
    std::vector<PdfWord> words;
    int page = 0;
    size_t at = 0;
    while (at < html.size()) {
        size_t end = html.find('\n', at);
        if (end == std::string::npos)
            end = html.size();
        const std::string line = html.substr(at, end - at);
        at = end + 1;
        // Words carry no page of their own, so they take the count of page tags seen so far.
        if (line.find("<page ") != std::string::npos)
            ++page;
        std::smatch m;
        if (std::regex_search(line, m, word))
            words.push_back({page, m[5].str(), std::atof(m[1].str().c_str()) * mm, std::atof(m[2].str().c_str()) * mm,
                             std::atof(m[3].str().c_str()) * mm, std::atof(m[4].str().c_str()) * mm});
    }
    return words;
}

int PdfPages(const std::string& pdf)
{
    const std::string info = Output({"pdfinfo", pdf});
    const size_t at = info.find("Pages:");
    // Skips the six characters of "Pages:"; atoi passes over the blanks that follow.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::vector<PdfWord> FindWords(const std::vector<PdfWord>& words, const std::string& text, int page)
{
    std::vector<PdfWord> out;
    for (const PdfWord& w : words)
        if (w.text == text && (page == 0 || w.page == page))
            out.push_back(w);
    return out;
}

} // namespace plat::test
