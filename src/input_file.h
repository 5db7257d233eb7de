// An input that a command reads to its end: a file named on its command line, or standard input
// for "-". Its bytes come through a buffer that keeps the reason of a failed read, so that a read
// error is never taken for the input's end; they are read as text (see AnswerText), in which a
// Ctrl+Z is a character like any other. Platform code in input_file_posix.cpp and _win32.cpp.
#ifndef QUODREL_INPUT_FILE_H
#define QUODREL_INPUT_FILE_H

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

#include "answer_text.h"
#include "output_files/table_file.h"

namespace quodrel {

class InputFile {
 public:
  InputFile() : text_(&bytes_, false), stream_(&text_) {}
  ~InputFile();  // closes a file it opened
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens the file `name` (UTF-8, as the command line holds it), or standard input for "-",
  // which `input_was_closed` says was closed when the program started. Returns false with the
  // reason where it cannot be read: "No such file or directory", "Is a directory", "Bad file
  // descriptor" (standard input closed), on Windows "the name is a device on Windows, not a file".
  bool open(const std::string& name, bool input_was_closed, std::string& reason);

  std::istream& text() { return stream_; }
  const FileIdentity& identity() const { return identity_; }
  // Why a read failed ("Input/output error"), or "" while none has. After a failure the text
  // ends where the failure was.
  const std::string& read_error() const { return bytes_.error; }

 private:
  // The bytes, read as they are asked for.
  struct Bytes : std::streambuf {
    int_type underflow() override;
    std::intptr_t handle = -1;  // a descriptor on POSIX, a HANDLE on Windows
    bool owned = false;         // opened here, closed at the end
    bool ended = false;
    std::string error;
    char buffer[16384];
  };

  Bytes bytes_;
  AnswerText text_;
  std::istream stream_;
  FileIdentity identity_;
};

// What the platform does for InputFile. Each returns false (read_input: -1) with the reason on
// failure. read_input returns the count of bytes read, 0 at the end.
bool open_input_file(const std::string& name, std::intptr_t& handle, std::string& reason);
std::intptr_t standard_input_handle();
long read_input(std::intptr_t handle, char* buffer, std::size_t size, std::string& reason);
void close_input(std::intptr_t handle);

}  // namespace quodrel

#endif
