#include "HelpFile.h"

#include <QFile>
#include <filesystem>
#include <system_error>

#include "AtomicFile.h"

std::string WriteHelpFileIfMissing(const std::string& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return {};
    QFile guide(QStringLiteral(":/help/fotello.html"));
    if (!guide.open(QIODevice::ReadOnly)) return "The user guide is missing from the program.";
    const QByteArray bytes = guide.readAll();
    try {
        ReplaceFileAtomically(path, bytes.constData(), static_cast<size_t>(bytes.size()));
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return {};
}

std::string HelpFilePathFor(const std::string& settingsPath) {
    return std::filesystem::path(settingsPath).replace_extension(".html").string();
}
