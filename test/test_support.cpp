/*
 * Implements the shared test helpers: a uniquely named scratch folder under the system temp
 * directory that is deleted with its contents on destruction, whole-file reading and writing,
 * existence checks and folder listing, approved-file lookup and splitting of CR LF summaries.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace quodrel::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // One static generator, seeded once, serves every ScratchDir.
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("quodrel-test-" + std::to_string(random()));
    // On a name collision the loop retries with a new number; after 100 collisions it throws.
    if (fs::create_directory(candidate)) {  // false when it exists already
      root_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no new scratch folder in " + fs::temp_directory_path().string());
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps the destructor from throwing.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

bool file_exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status makes a dangling link count as existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

std::vector<std::string> file_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

std::string tail(const std::string& text, std::size_t length) {
  // min avoids unsigned underflow: tail("abc", 5) gives "abc".
  return text.substr(text.size() - std::min(length, text.size()));
}

std::string approved(const std::string& name) {
  const std::string path = std::string(APPROVED_DIR) + "/" + name;
  EXPECT_TRUE(file_exists(path)) << path;
  return read_file(path);
}

std::vector<std::string> summary_lines(const std::string& summary) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Example: "a\r\nb" yields "a", then "b (cut off)".
  for (std::size_t end; (end = summary.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(summary.substr(at, end - at));
  }
  if (at < summary.size()) lines.push_back(summary.substr(at) + " (cut off)");
  return lines;
}

}  // namespace quodrel::test
