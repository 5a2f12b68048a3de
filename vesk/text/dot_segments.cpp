#include "vesk/text/dot_segments.hpp"

#include <vector>

namespace vesk {

std::string remove_dot_segments(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    // Segments are the maximal runs without '/'; empty runs give no segment. The kept segments
    // form a stack: a ".." removes the directory before it.
    std::vector<std::string_view> kept;
    for (std::size_t pos = 0; pos < path.size();) {
        const std::size_t slash = path.find('/', pos);
        const std::size_t stop = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view segment = path.substr(pos, stop - pos);
        pos = stop + 1;
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            if (kept.empty()) {
                // Nothing to climb out of: above the root it goes, a relative path keeps it.
                if (!absolute) {
                    kept.push_back(segment);
                }
                continue;
            }
            if (kept.back() != "..") {
                kept.pop_back();
                continue;
            }
            // A kept ".." is no directory to remove: this one stays too.
        }
        kept.push_back(segment);
    }

    std::string joined;
    joined.reserve(path.size() + 1);
    for (const std::string_view segment : kept) {
        joined.append(segment);
        joined.push_back('/');
    }
    // The final '/' stays where the result or the input names a directory.
    const bool keep_slash = joined.empty() || joined == "../" || joined.ends_with("/../") ||
                            path.ends_with('/') || path.ends_with("/..") || path.ends_with("/.");
    if (!keep_slash) {
        joined.pop_back();
    }
    if (absolute) {
        joined.insert(joined.begin(), '/');
    }
    return joined;
}

}  // namespace vesk
