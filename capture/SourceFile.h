#pragma once

#include <string>

// The file of a file:// source, opened and checked to be a regular file
// before a pipeline reads it. The pipeline reads the opened file itself
// (through /proc/self/fd), so a named pipe never blocks the user interface
// in open(), a device is never streamed, and a path swapped after the check
// cannot reach the pipeline. Keep it open while the pipeline runs.
class TSourceFile {
  public:
    TSourceFile() = default;
    TSourceFile(const TSourceFile&) = delete;
    TSourceFile& operator=(const TSourceFile&) = delete;
    ~TSourceFile() { Close(); }

    // Opens the file a file:// URI names; false with the reason in `error`.
    bool Open(const std::string& uri, std::string& error);
    void Close();
    // The URI that reads the opened file; empty while none is open.
    std::string ReadingUri() const;

  private:
    int Descriptor_ = -1;
};
