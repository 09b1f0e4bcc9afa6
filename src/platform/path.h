#pragma once

#include <string>

namespace updater::platform {

/// Joins a directory and a file name: a separator is added when the directory
/// does not end with one, and one leading "\", "/" or ":" of the name is
/// dropped. An empty directory gives the name alone.
[[nodiscard]] std::string PathJoin(const std::string& directory,
                                   const std::string& name);

/// The parts of a path. The last "\", "/" or ":" ends the directory part; in
/// the rest, the last "." that is not its first character starts the
/// extension (dot included).
struct FileNameParts {
  std::string directory;  // with its final separator
  std::string name;       // without directory and extension
  std::string extension;  // ".exe", or empty
};
[[nodiscard]] FileNameParts SplitPath(const std::string& path);

/// The path with its extension replaced; a dot is put in front of the new
/// extension when it has none.
[[nodiscard]] std::string ReplaceExtension(const std::string& path,
                                           const std::string& extension);

/// The path separator of this platform.
inline constexpr char kPathSeparator = '/';

/// Whether a character separates path components ("\", "/" or ":").
[[nodiscard]] inline bool IsNameSeparator(char c) {
  return c == '\\' || c == '/' || c == ':';
}

}  // namespace updater::platform
