#pragma once

#include <span>
#include <string>

#include "CameraChannel.h"
#include "GeneralSettings.h"

// Every stored setting is one row of one table. Loading, saving and the
// binding of the main window's controls all iterate it, so adding a setting
// is adding a row.

enum class TSettingType { Integer, Boolean, Text, Colour };

struct TSettingRow {
    // Section of the settings file; nullptr for the camera's own section
    // ("Camera1" or "Camera2").
    const char* Section;
    // Key of camera 1 or of the general settings; camera 2 appends its key
    // suffix ("Interval" -> "Interval1").
    const char* Key;
    TSettingType Type;
    // The row holds a field of a camera channel, once per camera.
    bool PerCamera;
    // A per-camera row that camera 2 does not have.
    bool CameraOneOnly;
    // Default of an Integer, Boolean (0/1) or Colour row.
    long long DefaultNumber;
    // Default of a Text row; nullptr stands for the program folder followed by
    // the camera's default file name.
    const char* DefaultText;
    // Range of an Integer or Boolean row, for the controls that edit it.
    int Minimum;
    int Maximum;
    // Object names of the main window's controls for camera 1 and camera 2
    // (a general row has only the first); nullptr where no single control
    // edits the value.
    const char* Controls[2];

    // The field: numbers for Integer, Boolean and Colour rows, text for Text
    // rows. Setters keep a value within the field's range. A general row
    // ignores the channel, a per-camera row the general settings.
    long long (*GetNumber)(const TCameraChannel&, const TGeneralSettings&);
    void (*SetNumber)(TCameraChannel&, TGeneralSettings&, long long);
    std::string (*GetText)(const TCameraChannel&, const TGeneralSettings&);
    void (*SetText)(TCameraChannel&, TGeneralSettings&, const std::string&);
};

// The rows in the order of a new settings file: camera keys (AutoSelectDevice
// last), then the Fotello section, the Archiver section, the Publish section
// and the MQTT section.
std::span<const TSettingRow> SettingsTable();

// Whether camera `camera` (0 or 1) has this per-camera row.
bool RowAppliesToCamera(const TSettingRow& row, int camera);
std::string SettingSection(const TSettingRow& row, int camera);
std::string SettingKey(const TSettingRow& row, int camera);
const char* SettingControl(const TSettingRow& row, int camera);
std::string DefaultText(const TSettingRow& row, int camera, const std::string& programFolder);
// A row that a file holds only once it is set or already there (publishing, MQTT),
// so that saving keeps the layout of files that know nothing of it.
bool WrittenOnlyWhenSet(const TSettingRow& row);
// Whether the row's field holds its default (a row whose default depends on
// the program folder never does).
bool HoldsDefault(const TSettingRow& row, const TCameraChannel& channel, const TGeneralSettings& general);

// Calls visit(row, camera) for every stored value in the order of a new
// file; per-camera rows come once per camera that has them, general rows
// once with camera 0.
template <class Visit>
void ForEachSetting(Visit&& visit) {
    for (const TSettingRow& row : SettingsTable()) {
        if (!row.PerCamera) {
            visit(row, 0);
            continue;
        }
        for (int camera = 0; camera < 2; ++camera) {
            if (RowAppliesToCamera(row, camera)) visit(row, camera);
        }
    }
}
