#pragma once

#include <clocale>

// Switches the C library's locale for a scope, and back to C.UTF-8 at its end.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : m_ok(std::setlocale(LC_ALL, name) != nullptr) {}
    ~LocaleScope() { std::setlocale(LC_ALL, "C.UTF-8"); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    // False when the locale is not available here.
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};
