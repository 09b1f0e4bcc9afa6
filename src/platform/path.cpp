/*
 * Joins and splits paths, treating "\", "/" and ":" alike as separators but joining with the
 * platform's own; ReplaceExtension builds on SplitPath.
 */
#include "platform/path.h"

namespace updater::platform {

std::string PathJoin(const std::string& directory, const std::string& name) {
  std::string tail = name;
  if (!tail.empty() && IsNameSeparator(tail.front())) {
    tail.erase(0, 1);
  }
  if (directory.empty()) {
    return tail;
  }
  std::string out = directory;
  // out.back() cannot be reached with an empty string, since an empty directory returned above.
  if (!IsNameSeparator(out.back())) {
    out += kPathSeparator;
  }
  return out + tail;
}

FileNameParts SplitPath(const std::string& path) {
  FileNameParts parts;
  std::size_t start = 0;
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsNameSeparator(path[i - 1])) {
      start = i;
      break;
    }
  }
  parts.directory = path.substr(0, start);
  std::string file = path.substr(start);
  const std::size_t dot = file.rfind('.');
  // A dot at position 0 is not an extension: ".profile" stays whole as the name.
  if (dot != std::string::npos && dot > 0) {
    parts.name = file.substr(0, dot);
    parts.extension = file.substr(dot);
  } else {
    parts.name = file;
  }
  return parts;
}

std::string ReplaceExtension(const std::string& path,
                             const std::string& extension) {
  const FileNameParts parts = SplitPath(path);
  std::string out = parts.directory + parts.name;
  // An empty extension still adds the dot: "d/a.txt" with "" gives "d/a.".
  if (extension.empty() || extension.front() != '.') {
    out += '.';
  }
  return out + extension;
}

}  // namespace updater::platform
