#pragma once
// A temporary folder of one test's own: made fresh under a unique name (mkdtemp) and removed
// with the object, so two runs of the suite at once on one machine never delete each other's
// files. Fixtures hold one as a member; it lives from before SetUp to after TearDown.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace hf::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "hf_test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
        _path = pattern;
        // mkdtemp makes it private; a test that runs the game as another user must reach inside.
        std::error_code ec;
        std::filesystem::permissions(_path,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec,
                                     ec);
    }
    ~TempDir() {
        std::error_code ec;
        // A test may leave a folder unreadable or unwritable; the clean-up must still go through.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 _path, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return _path / p; }

private:
    std::filesystem::path _path;
};

}  // namespace hf::test
