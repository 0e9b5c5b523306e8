/*
 * Copies the user guide that is compiled into the program's Qt resources to a file, and removes
 * that file again only while its bytes still match the built-in copy. Both directions read the
 * guide through BuiltInGuide, so the comparison always uses the same bytes that would be written.
 */
#include "HelpFile.h"

#include <QFile>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "AtomicFile.h"

namespace {
std::optional<QByteArray> BuiltInGuide() {
    QFile guide(QStringLiteral(":/help/fotello.html"));
    // A resource that cannot be opened gives no guide rather than an empty one.
    if (!guide.open(QIODevice::ReadOnly)) return std::nullopt;
    return guide.readAll();
}
}  // namespace

std::string WriteHelpFileIfMissing(const std::string& path) {
    std::error_code error;
    // With the error_code overload, a failed existence check counts as "missing", and writing is
    // then attempted.
    if (std::filesystem::exists(path, error)) return {};
    const std::optional<QByteArray> guide = BuiltInGuide();
    if (!guide) return "The user guide is missing from the program.";
    const QByteArray& bytes = *guide;
    try {
        // ReplaceFileAtomically reports failure by throwing; its message becomes the returned
        // reason.
        ReplaceFileAtomically(path, bytes.constData(), static_cast<size_t>(bytes.size()));
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return {};
}

void RemoveHelpFileIfUnchanged(const std::string& path) {
    std::error_code error;
    // A link or anything but a plain file is the user's.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return;
    const std::optional<QByteArray> guide = BuiltInGuide();
    if (!guide) return;
    const auto size = std::filesystem::file_size(path, error);
    // Comparing sizes first avoids reading a file whose length already shows that it differs.
    if (error || size != static_cast<uintmax_t>(guide->size())) return;
    // By the path's bytes: a folder name that is not UTF-8 stays as it is.
    std::ifstream file(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A read that stopped for any reason other than the end of the file leaves the file where it
    // is.
    if (!file.good() && !file.eof()) return;
    if (text != guide->toStdString()) return;
    // The stream is closed before the file is removed.
    file.close();
    std::filesystem::remove(path, error);
}

std::string HelpFilePathFor(const std::string& settingsPath) {
    return std::filesystem::path(settingsPath).replace_extension(".html").string();
}
