#pragma once
// Sets an environment variable (a UTF-8 value) for the life of the object and puts back what was
// there before. Windows: through the wide C library, which also sets it for the Win32 calls.

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
#ifdef _WIN32
        if (const wchar_t* old = _wgetenv(Wide(name_).c_str())) old_ = old;
        _wputenv_s(Wide(name_).c_str(), Wide(value).c_str());
#else
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
#endif
    }
    ~ScopedEnvironment() {
#ifdef _WIN32
        _wputenv_s(Wide(name_).c_str(), old_ ? old_->c_str() : L"");
#else
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
#endif
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
#ifdef _WIN32
    static std::wstring Wide(const std::string& utf8) {
        std::wstring wide(utf8.size(), L'\0');
        const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                               wide.data(), static_cast<int>(wide.size()));
        wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
        return wide;
    }
    std::optional<std::wstring> old_;
#else
    std::optional<std::string> old_;
#endif
};
