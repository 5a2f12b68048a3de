#include "vesk/platform/path.hpp"

#include <direct.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include "vesk/platform/win32/utf16.hpp"

namespace vesk::platform {

namespace {

struct c_free {
    void operator()(wchar_t* p) const noexcept { std::free(p); }
};

}  // namespace

// The system's own rules: drive letters, a drive's own current directory ("C:file"), the
// current drive's root ("\file"), UNC names ("\\server\share\..." keeps its share as the root).
std::string full_path(const std::string& path) {
    const std::optional<std::wstring> wide = win32::to_utf16(path);
    if (!wide || wide->empty()) {
        return {};
    }
    // With no buffer, _wfullpath allocates one of the length needed.
    const std::unique_ptr<wchar_t, c_free> absolute(_wfullpath(nullptr, wide->c_str(), 0));
    if (!absolute) {
        return {};
    }
    return win32::to_utf8(absolute.get());
}

bool change_directory(const std::string& path) {
    const std::optional<std::wstring> wide = win32::to_utf16_path(path);
    if (!wide) {
        return false;
    }
    return _wchdir(wide->c_str()) == 0;
}

}  // namespace vesk::platform
