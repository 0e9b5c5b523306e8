#pragma once

#include <chrono>
#include <memory>
#include <string>

// One written output file as the server hands it out: its exact bytes, the
// content type its first bytes show, an entity tag of its contents and when
// it was written.
struct TWebPicture {
    std::string Bytes;
    std::string ContentType;
    std::string ETag;  // quoted, as the header carries it
    std::chrono::system_clock::time_point Written;
};

std::shared_ptr<const TWebPicture> MakeWebPicture(std::string bytes,
                                                  std::chrono::system_clock::time_point written);
// The content type of a picture file by its signature; application/octet-stream
// for anything else.
std::string PictureContentType(const std::string& bytes);
// Whether an If-None-Match header names this entity tag (or "*").
bool MatchesETag(const std::string& ifNoneMatch, const std::string& etag);
