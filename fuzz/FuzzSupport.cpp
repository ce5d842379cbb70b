/*
 * Cuts a fuzz input into pieces and gives the targets files to work on inside one temporary folder
 * per process. ScratchDir makes that folder on first use and keeps its path in g_scratch, which
 * the exit handler reads to delete it; ClearScratch removes the contents but keeps the folder. The
 * file helpers report no I/O errors: a file that can't be opened reads as an empty string.
 */
#include "fuzz/FuzzSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace fs = std::filesystem;

namespace fuzz {

std::vector<std::string> Parts(const std::uint8_t* data, std::size_t size, std::size_t most)
{
    const std::string all(reinterpret_cast<const char*>(data), size);
    static const std::string kSeparator = "\n==\n";
    std::vector<std::string> parts;
    std::size_t start = 0;
    // With most = 3, "a\n==\nb\n==\nc\n==\nd" is cut twice and gives "a", "b" and "c\n==\nd".
    while (parts.size() + 1 < most) {
        const std::size_t at = all.find(kSeparator, start);
        if (at == std::string::npos)
            break;
        parts.push_back(all.substr(start, at - start));
        start = at + kSeparator.size();
    }
    // Runs even when nothing was cut, so an empty input still gives one empty part.
    parts.push_back(all.substr(start));
    return parts;
}

namespace {
std::string g_scratch;
void RemoveScratch()
{
    std::error_code ec;
    if (!g_scratch.empty())
        fs::remove_all(g_scratch, ec);
}
} // namespace

const std::string& ScratchDir()
{
    if (g_scratch.empty()) {
        std::string t = (fs::temp_directory_path() / "tessora-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so t holds the real folder name afterwards.
        if (!::mkdtemp(t.data()))
            std::abort();
        g_scratch = t + "/";
        std::atexit(RemoveScratch);
    }
    return g_scratch;
}

void ClearScratch()
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ScratchDir(), ec))
        fs::remove_all(e.path(), ec);
}

void WriteFile(const std::string& path, const std::string& data)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(data.data(), std::streamsize(data.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void AgeFile(const std::string& path)
{
    std::error_code ec;
    const auto t = fs::last_write_time(path, ec);
    if (!ec)
        fs::last_write_time(path, t - std::chrono::minutes(1), ec);
}

std::string SourceDir()
{
    if (const char* env = std::getenv("TESSORA_SOURCE_DIR"); env && *env)
        return std::string(env) + "/";
    return std::string(TESSORA_FUZZ_SOURCE_DIR) + "/";
}

} // namespace fuzz
