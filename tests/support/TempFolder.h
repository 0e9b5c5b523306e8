#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its contents.
class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fotello-XXXXXX").string();
        Root_ = mkdtemp(pattern.data());
    }
    ~TTempFolder() {
        std::error_code error;
        std::filesystem::remove_all(Root_, error);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder's path with a trailing "/" (as folder boxes hold it), or a file in it.
    std::string Path(const std::string& name = {}) const { return Root_.string() + "/" + name; }
    // The folder itself, without the trailing separator.
    const std::filesystem::path& Root() const { return Root_; }

private:
    std::filesystem::path Root_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes text or bytes (also a braced list of byte values) as the whole file.
inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
