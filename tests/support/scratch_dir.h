// A fresh temporary directory as the current one, so that the files a
// command writes land where a test can list them and nowhere else. No
// GoogleTest here: the fuzz targets use it too.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class ScratchDirectory {
public:
    // Makes TEMP/PREFIXXXXXXX and enters it; entered() tells whether it could.
    explicit ScratchDirectory(const std::string& prefix)
    {
        std::error_code failed;
        previous_ = std::filesystem::current_path(failed);
        std::string pattern = (std::filesystem::temp_directory_path(failed) / (prefix + "XXXXXX")).string();
        if (failed || !mkdtemp(pattern.data()))
            return;
        path_ = pattern;
        std::filesystem::current_path(path_, failed);
        if (failed)
            leave();
    }

    // Also at exit, so nothing here may throw.
    ~ScratchDirectory() { leave(); }

    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    bool entered() const { return !path_.empty(); }

private:
    void leave()
    {
        if (path_.empty())
            return;
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }

    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// What the current directory holds, by name.
inline std::vector<std::filesystem::path> current_directory_entries()
{
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

inline std::vector<std::string> current_directory_names()
{
    std::vector<std::string> names;
    for (const std::filesystem::path& entry : current_directory_entries())
        names.push_back(entry.filename().string());
    return names;
}

inline void empty_current_directory()
{
    for (const std::filesystem::path& entry : current_directory_entries())
        std::filesystem::remove_all(entry);
}
