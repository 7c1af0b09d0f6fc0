#include "ProgramSearch.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace rovezovav {

namespace {

bool IsExecutableFile(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(file.c_str(), X_OK) == 0;
}

} // namespace

std::string FindProgram(const std::string& name, const std::string& path) {
    if (name.find('/') != std::string::npos)
        return name;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t end = std::min(path.find(':', at), path.size());
        if (end > at) {
            std::string candidate = path.substr(at, end - at);
            if (candidate.back() != '/')
                candidate += '/';
            candidate += name;
            if (IsExecutableFile(candidate))
                return candidate;
        }
        at = end + 1;
    }
    return {};
}

std::string SearchPath() {
    if (const char* path = std::getenv("PATH"))
        return path;
    std::string path(::confstr(_CS_PATH, nullptr, 0), '\0');
    if (path.empty())
        return "/usr/bin:/bin";
    ::confstr(_CS_PATH, path.data(), path.size());
    path.pop_back(); // the terminating NUL
    return path;
}

} // namespace rovezovav
