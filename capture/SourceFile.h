#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

// Which file a name held when it was looked at: a file replaced under the
// same name, or written anew in place, looks different.
struct TFileLook {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    bool operator==(const TFileLook& other) const;
};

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

    // What the name of the file last opened (or tried) holds now: nothing
    // when it gives no file (gone, or out of reach).
    std::optional<TFileLook> LookAtName() const;
    // How the opened file looked when it was opened.
    const TFileLook& Opened() const { return Opened_; }

  private:
    int Descriptor_ = -1;
    std::string Path_;
    TFileLook Opened_;
};
