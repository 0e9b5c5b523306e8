#pragma once

#include <string>
#include <vector>

#include "WebCamera.h"

// status.json: {"cameras":[{"camera":1,"name":...,"state":...,"lastSnapshot":...,
// "lightLevel":...,"lostReason":...,"alternativeActive":...}],"viewers":N}
// `cameras` holds camera firstCamera, firstCamera + 1, ...
std::string StatusJson(const std::vector<TWebCameraStatus>& cameras, int viewers,
                       int firstCamera = 1);
std::string JsonString(const std::string& text);
// A reason as viewers elsewhere see it: a quoted local file or folder
// ("/home/me/still.jpg", "file:///...") shows as its name only.
std::string PublicReason(const std::string& reason);
