#pragma once
// A folder of a test's own under the temporary folder (TMPDIR), made with a unique name so two
// checkouts or two test processes never share it, and removed with everything in it when the object
// goes. A test that needs a fresh folder half-way through calls Reset().
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace test_support {

class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "test") {
        std::string pattern = (std::filesystem::temp_directory_path() / ("brick_" + tag + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "cannot make a folder like " << pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string String() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Empties the folder, keeping its name.
    void Reset() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec)) std::filesystem::remove_all(entry.path(), ec);
    }

private:
    std::filesystem::path path_;
};

}  // namespace test_support
