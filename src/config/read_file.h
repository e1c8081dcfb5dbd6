// Reading a file whole without blocking and within a size limit, as config.ini
// and scene files are read: whatever a path names, only a regular file is
// read at all. The reasons are left to the caller to word.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// The system's text for an errno value, such as "No such file or directory".
std::string errno_text(int err);

// What a path held for open_regular_file or read_regular_file.
struct FileRead {
    enum class State {
        read,         // a regular file, opened (and read)
        missing,      // nothing of that name (ENOENT), or the empty path
        failed,       // open, fstat or read failed with errno `err`
        not_regular,  // a directory, FIFO, device or socket: `mode` says which
        too_large,    // FileLimit::refuse only: more than the limit of bytes
    };
    State state = State::missing;
    int err = 0;
    mode_t mode = 0;     // st_mode, once the file is open
    long long size = 0;  // bytes, as the file was when opened
    long long mtime_ns = 0;  // last modified, ns since the epoch, once the file is open
    bool cut = false;    // FileLimit::keep_head only: text is the first limit bytes of more
};

// What a file longer than the limit gives.
enum class FileLimit {
    keep_head,  // its first bytes, up to the limit, with `cut` set
    refuse,     // nothing: too_large, unread when its size already shows it
};

// Opens path for reading without blocking, so a FIFO or a device cannot hold
// the open, and checks its type before a byte is read: the descriptor of a
// regular file, for the caller to close, or -1 with the reason in `found`.
int open_regular_file(const std::string& path, FileRead& found);

// Whether path names a regular file whose first bytes are `word` followed by
// a space or a tab, as the first line of a scene or a recording begins; never
// blocks on a FIFO or device. `found` says what the path held.
bool file_starts_with_word(const std::string& path, const char* word, FileRead& found);

// The whole of the regular file at path into text, at most `limit` bytes; one
// byte beyond the limit is read to tell a longer file (or one that grew while
// read) from one of exactly the limit. Text is empty unless the state is read.
FileRead read_regular_file(const std::string& path, std::size_t limit, FileLimit longer,
                           std::string& text);
