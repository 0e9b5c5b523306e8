#include "ProgramEnvironment.h"

#include "FramePreview.h"
#include "GstVideoSource.h"
#include "HelpFile.h"
#include "SettingsFile.h"

TFormEnvironment ProgramEnvironment(const std::string& executablePath) {
    TFormEnvironment environment;
    // An installed copy keeps its settings, help and default pictures in the
    // user's configuration folder; a portable one beside the executable.
    const TSettingsFiles settings = SettingsFiles(executablePath);
    environment.SettingsPath = settings.Save;
    environment.SettingsReadPath = settings.Read;
    const size_t slash = environment.SettingsPath.find_last_of('/');
    environment.ProgramFolder =
        slash == std::string::npos ? "./" : environment.SettingsPath.substr(0, slash + 1);
    environment.HelpPath = HelpFilePathFor(environment.SettingsPath);
    environment.ListDevices = ListDevices;
    environment.MakeSource = [](const std::vector<TSourceDefinition>& sources) {
        return std::make_unique<TGstVideoSource>(sources);
    };
    environment.MakePreview = [](IVideoSource& source) -> QWidget* {
        auto* preview = new TFramePreview;
        preview->SetSource(dynamic_cast<TGstVideoSource*>(&source));
        return preview;
    };
    return environment;
}
